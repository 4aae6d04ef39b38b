#pragma once
// The keyboard layout GNOME types with now. A Wayland client learns the active layout (XKB
// group) only from the keyboard's modifiers event, which the compositor sends to the window
// with the keyboard focus alone, and a board's trigger comes while another window has it.
// GNOME Shell keeps the owner's input sources in the settings every program of the session
// reads: "sources" in the order of the keyboard map's layouts, "mru-sources" with the active
// one first.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace padex::platform::portal {

// The (type, id) pairs of a settings value in GVariant text form, "[('xkb', 'us'), ('xkb',
// 'de')]"; empty for anything else.
std::vector<std::pair<std::string, std::string>> ParseInputSources(std::string_view text);

// The layout index in the compositor's keyboard map of the active source: its place among the
// sources, within the group of four GNOME Shell puts in one map (XKB holds four layouts at
// most). nullopt when the active source is not among them.
std::optional<unsigned> ActiveGnomeLayout(std::string_view sources, std::string_view mruSources);

// Reads both settings with the gsettings tool; nullopt where it or the schema is missing.
std::optional<unsigned> ReadActiveGnomeLayout();

}  // namespace padex::platform::portal
