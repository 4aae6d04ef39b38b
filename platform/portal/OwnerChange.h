#pragma once
// What a change of the desktop portal's bus owner means for the remote-desktop session.
#include <QString>

namespace padex::platform::portal {

enum class OwnerChange {
    Ignore,  // nothing changed for us: our portal is still the one that owns the name
    Reopen,  // the session being made is half made with a portal that is gone: make it again
    Drop,    // the portal that held our session is gone: drop it, open anew at the next action
};

struct OwnerSeen {
    bool opening = false;  // a session is being made
    QString ownerAtOpen;   // the name's owner when that began; empty if none
    bool haveSession = false;
    QString sessionOwner;  // the portal that made the session
};

// The bus reports owner changes late: a portal that restarted just before a session began
// to be made may be reported back while it is made. An owner named that was the owner at the
// start already changed nothing, and neither does one that is our session's own portal.
inline OwnerChange ClassifyOwnerChange(const OwnerSeen& seen, const QString& newOwner) {
    if (!newOwner.isEmpty()) {
        if (seen.haveSession && newOwner == seen.sessionOwner) return OwnerChange::Ignore;
        if (seen.opening && newOwner == seen.ownerAtOpen) return OwnerChange::Ignore;
    }
    return seen.opening ? OwnerChange::Reopen : OwnerChange::Drop;
}

}  // namespace padex::platform::portal
