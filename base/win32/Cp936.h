#pragma once
// Code page 936 (GBK) to and from UTF-16 through the system's own tables, by the same rules
// as the iconv conversion of the Linux build, whatever the ANSI code page of the machine is.
// Needs no Qt, so it is built and tested on its own.
#include <string>
#include <string_view>

namespace padex::win32 {

// One U+FFFD for each byte that does not start a GBK character, and the byte after it is
// read afresh: "\x81\x20" is U+FFFD and a blank. The code page's user-defined and unassigned
// slots (the Private Use Area) count as undecodable, as iconv has no character for them.
std::wstring Cp936ToWide(std::string_view bytes);

// A character without a GBK form becomes one "?", a surrogate pair included. No best-fit
// substitutes ("ä" is "?", not "a").
std::string WideToCp936(std::wstring_view text);

}  // namespace padex::win32
