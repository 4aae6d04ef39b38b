/*
 * Defines the logging categories once, so that every user of the header's declarations links.
 */
#include "base/Diagnostics.h"

namespace padex {

Q_LOGGING_CATEGORY(lcDevice, "padex.device")
Q_LOGGING_CATEGORY(lcScript, "padex.script")

}  // namespace padex
