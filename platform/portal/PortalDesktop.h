#pragma once
// The Wayland desktop: keys and clicks through the remote-desktop portal
// (org.freedesktop.portal.RemoteDesktop) over the session bus. One portal session serves the
// whole process; it is opened at the first key or click, never before, so an owner who uses
// no PC operation never sees a consent dialog.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "base/ActivityLogSink.h"
#include "platform/Desktop.h"

namespace padex::platform::portal {

// Where a backend writes the lines it has later (a device the owner refused), from any
// thread; null for nowhere. It must outlive the backend.
using Notice = ActivityLogSink*;

// Whether the session bus offers the portal; problem says why not. Opens no portal session.
bool PortalAvailable(std::string* problem);

// How long the first action of a session waits for the owner to answer the desktop's consent
// dialog (GNOME asks at each session); a dialog still open then stays open, and every action
// until it is answered is logged as not performed.
inline constexpr std::chrono::milliseconds kConsentWait{15000};
// A dialog left unanswered this long is given up: the session is closed (a dialog still open
// goes with it) and the next action asks again. A dialog can end without an answer (GNOME's,
// shared with no screen picked), and would otherwise refuse every action for good.
inline constexpr std::chrono::milliseconds kOwnerAnswerLimit{120000};

// Why an action is refused while the owner has not answered the consent dialog.
std::string AwaitingOwnerReason();

std::unique_ptr<Desktop> CreatePortalDesktop(
    Notice notice, std::chrono::milliseconds consentWait = kConsentWait,
    std::chrono::milliseconds ownerAnswerLimit = kOwnerAnswerLimit);

}  // namespace padex::platform::portal
