/*
 * Keeps registrations in a map by id and logs each request before acting on it, so refused ones
 * show up too.
 */
#include "platform/fake/FakeHotKey.h"

#include <utility>

namespace padex::platform {

bool FakeHotKey::registerKey(int id, uint8_t virtualKey) {
    calls_.push_back("register(" + std::to_string(id) + "," + std::to_string(virtualKey) + ")");
    if (refuse_) {
        problem_ = "held by another client";
        return false;
    }
    registered_[id] = virtualKey;
    problem_.clear();
    return true;
}

void FakeHotKey::unregisterKey(int id) {
    calls_.push_back("unregister(" + std::to_string(id) + ")");
    registered_.erase(id);
}

void FakeHotKey::press(uint8_t virtualKey) {
    // Collected before emitting: a directly connected slot may unregister an id, which would
    // invalidate an iterator into registered_.
    std::vector<int> ids;
    for (const auto& [id, vk] : registered_)
        if (vk == virtualKey) ids.push_back(id);
    for (int id : ids) emit pressed(id, virtualKey);
}

}  // namespace padex::platform
