#pragma once
// The board's node opened by the system's own calls: one handle, read on the reader thread
// and written on the writer thread with an OVERLAPPED each. A read waits until the reader is
// woken; a write the board does not take within kWriteTimeoutMs is cancelled (and the
// cancellation waited for) so the next one starts clean; the close cancels both at once.
#include <memory>

#include "device/HidapiDevice.h"

namespace padex::device {

inline constexpr unsigned kWriteTimeoutMs = 1000;

// The node of entry opened read-write; null (and a warning) when it cannot be.
std::unique_ptr<HidapiLink> OpenWin32Board(const HidapiEntry& entry);

}  // namespace padex::device
