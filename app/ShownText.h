#pragma once
// How much of one line the window shows. Laying out a line costs the window time in its
// length at every change near it (the memo re-wraps it, the list measures it whenever its
// page is shown), so a line of megabytes would freeze it. The model behind each control keeps
// the whole text; the control shows its head and says how much it leaves out.
#include <QString>
#include <string_view>

namespace padex::app {

inline constexpr qsizetype kMaxShownChars = 4096;

// The line itself when it has at most kMaxShownChars characters; otherwise its first
// kMaxShownChars and a mark giving the number of characters left out.
QString ShownLine(const QString& line);

// The same for GBK bytes; only the head is decoded, and the mark counts bytes.
QString ShownGbkLine(std::string_view bytes);

}  // namespace padex::app
