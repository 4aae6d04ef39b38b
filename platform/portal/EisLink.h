#pragma once
// Keys and clicks over an EIS connection (libei), which the remote-desktop portal hands out
// from its version 2 on (ConnectToEIS): the events go down one socket, instead of one D-Bus
// call each. Lives on the portal session's thread.
#include <memory>
#include <string>

struct ei;

namespace padex::platform::portal {

class EisLink {
public:
    // Takes the socket the portal handed out and waits up to timeoutMs until the desktop has
    // given a keyboard or a pointer to emulate. Null (and *problem) when it gives neither.
    static std::unique_ptr<EisLink> Connect(int fd, int timeoutMs, std::string* problem);
    ~EisLink();
    EisLink(const EisLink&) = delete;
    EisLink& operator=(const EisLink&) = delete;

    bool hasKeyboard() const;
    bool hasPointer() const;  // absolute moves and buttons
    // False once the desktop has ended the connection; nothing is then sent.
    bool connected() const { return ei_ != nullptr; }
    // Reads what the desktop sent meanwhile (devices paused or gone, the connection's end)
    // without waiting: called before each event, so none goes to a link already ended.
    void poll() { pump(0); }

    void key(int evdevCode, bool down);
    // x,y in physical pixels of the desktop, as a run clicks them; false, and nothing sent,
    // where no region of the desktop's pointer devices holds the point.
    bool moveTo(int x, int y);
    void leftButton(bool down);
    // Waits up to timeoutMs until the desktop has taken every event sent so far.
    bool sync(int timeoutMs);

private:
    struct State;
    explicit EisLink(struct ei* ei);
    // Reads what the desktop sent, waiting up to timeoutMs for something to arrive.
    void pump(int timeoutMs);
    bool handleEvents();
    void end();

    struct ei* ei_;
    std::unique_ptr<State> state_;
};

}  // namespace padex::platform::portal
