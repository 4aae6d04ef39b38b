#pragma once
// The owner's input held back while a script runs, as if the window were busy: clicks and
// keys wait and reach the window, in their order, once the script is done (or when a
// script's sleep or message box serves the window). Everything else goes on: painting, the
// board's replies, the window manager's close.
#include <QObject>
#include <QPointer>
#include <deque>
#include <memory>

class QEvent;

namespace padex::app {

class InputHold : public QObject {
public:
    // What a flood of input may leave waiting; beyond it input is dropped.
    static constexpr size_t kMaxHeld = 4096;

    explicit InputHold(QObject* parent = nullptr);
    ~InputHold() override;

    void hold();     // nests
    void release();  // the outermost release lets the held input go, after the current event
    // While a pass is open (nests), input flows; what was held is delivered first.
    void beginPass();
    void endPass();
    size_t held() const { return held_.size(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void deliver();

    int holds_ = 0;
    int passes_ = 0;
    bool delivering_ = false;
    struct Held {
        QPointer<QObject> target;
        std::unique_ptr<QEvent> event;
    };
    std::deque<Held> held_;
};

}  // namespace padex::app
