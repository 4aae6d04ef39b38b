#pragma once
// The hot key on X11: XGrabKey on the root window over a private connection whose events a
// socket notifier reads on the GUI thread. Xlib's headers stay inside the .cpp.
#include <map>
#include <memory>
#include <string>

#include "platform/HotKey.h"

class QSocketNotifier;

namespace padex::platform::x11 {

class X11HotKey final : public HotKey {
    Q_OBJECT
public:
    // Opens the display named by DISPLAY; without one every registration fails.
    explicit X11HotKey(QObject* parent = nullptr);
    ~X11HotKey() override;

    bool registerKey(int id, uint8_t virtualKey) override;
    void unregisterKey(int id) override;
    std::string problem() const override { return problem_; }

private:
    struct Grab {
        uint8_t virtualKey;
        unsigned keycode;
        unsigned numLock;  // the Num Lock modifier when grabbed: the mapping may change
    };
    void readEvents();
    void ungrab(const Grab& grab);
    unsigned numLockMask() const;

    struct DisplayHandle;
    std::unique_ptr<DisplayHandle> display_;
    QSocketNotifier* notifier_ = nullptr;
    std::map<int, Grab> grabs_;
    std::string problem_;
};

}  // namespace padex::platform::x11
