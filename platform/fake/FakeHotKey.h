#pragma once
// A hot key for tests: it grabs nothing, records what it was asked, can be told to refuse,
// and presses a registered key on demand.
#include <map>
#include <string>
#include <vector>

#include "platform/HotKey.h"

namespace padex::platform {

class FakeHotKey final : public HotKey {
    Q_OBJECT
public:
    using HotKey::HotKey;

    bool registerKey(int id, uint8_t virtualKey) override;
    void unregisterKey(int id) override;
    std::string problem() const override { return problem_; }

    // The next registrations fail as when another client holds the key.
    void setRefuse(bool refuse) { refuse_ = refuse; }
    // Raises pressed for every registration of this key, as the system would.
    void press(uint8_t virtualKey);

    const std::map<int, uint8_t>& registered() const { return registered_; }
    // "register(45347,120)", "unregister(45347)", in order.
    const std::vector<std::string>& calls() const { return calls_; }

private:
    bool refuse_ = false;
    std::string problem_;
    std::map<int, uint8_t> registered_;
    std::vector<std::string> calls_;
};

}  // namespace padex::platform
