// Our layout tables against wine's keyboard mapping on the same X layouts. The references were
// recorded under wine (tools/windows/wine-keymap.sh: an X server set with setxkbmap, and each
// virtual key's scan code and each character's key as wine's user32 gives them there); here
// an Xvfb server is set to the same layout and our tables are made from its map. Wine is a
// reference, not the truth: it guesses the Windows layout from the keysyms and names some keys
// otherwise than Windows does. Every difference is listed below with who is right, so that a
// change on either side shows.
#include <gtest/gtest.h>

#include <X11/XKBlib.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "XvfbServer.h"
#include "platform/x11/KeyLayout.h"
#include "platform/x11/KeyLayoutXkb.h"

namespace padex::platform::x11 {
namespace {

// A key wine names otherwise than we do, by its scan code (0: wine gives the key none).
struct KeyNamedOtherwise {
    const char* layout;
    unsigned scan;
    uint8_t wine, ours;
};
// Wine's names where Windows' own layouts name the key as we do (on the German layout "ü" is
// VK_OEM_1 and "ß" VK_OEM_4): wine names the punctuation keys of its German, Swiss and British
// layouts by the US keyboard's places, and finds no place for the German dead acute key.
// On French, Swedish, Russian and Japanese wine names them as Windows and we do.
const KeyNamedOtherwise kKeysNamedOtherwise[] = {
    {"gb", 0x28, 0xDE, 0xC0},  // ' @
    {"gb", 0x29, 0xC0, 0xDF},  // ` ¬
    {"gb", 0x2B, 0xDC, 0xDE},  // # ~
    {"gb", 0x56, 0xE2, 0xDC},  // \ |
    {"de", 0x0C, 0xBD, 0xDB},  // ß
    {"de", 0x0D, 0x00, 0xDD},  // dead ´
    {"de", 0x1A, 0xDB, 0xBA},  // ü
    {"de", 0x1B, 0xDD, 0xBB},  // +
    {"de", 0x27, 0xBA, 0xC0},  // ö
    {"de", 0x29, 0xC0, 0xDC},  // dead ^
    {"de", 0x2B, 0xDC, 0xBF},  // #
    {"de", 0x35, 0xBF, 0xBD},  // -
    {"ch", 0x0C, 0xBD, 0xDB},  // '
    {"ch", 0x0D, 0xBB, 0xDD},  // dead ^
    {"ch", 0x1A, 0xDB, 0xBA},  // ü
    {"ch", 0x1B, 0xDD, 0xC0},  // dead ¨
    {"ch", 0x27, 0xBA, 0xDE},  // ö
    {"ch", 0x28, 0xDE, 0xDC},  // ä
    {"ch", 0x29, 0xC0, 0xBF},  // §
    {"ch", 0x2B, 0xDC, 0xDF},  // $
    {"ch", 0x35, 0xBF, 0xBD},  // -
    // The 102nd key of the Russian map (/ |): wine places it nowhere, Windows names it
    // VK_OEM_102.
    {"ru", 0x56, 0x00, 0xE2},
};

constexpr int kAnyKey = -2;  // in a character's entry: found on some key
// A character wine finds elsewhere than we do, beyond the keys named otherwise (nullptr:
// on every layout), for the characters first to last.
struct FoundOtherwise {
    const char* layout;
    char32_t first, last;
    int wine, ours;
};
const FoundOtherwise kFoundOtherwise[] = {
    // Wine 8 on an X server finds no key for ( and ), which every layout types (Windows:
    // Shift and 9 and 0 on the US layout, as tests/platform/vkkeyscan-us.txt holds; Shift and
    // 8 and 9 on the German one).
    {nullptr, '(', ')', -1, kAnyKey},
    // xkb's US map has a 102nd key typing < > that a US keyboard lacks; Windows' US layout
    // finds < on Shift and the comma key (tests/platform/vkkeyscan-us.txt), as we do.
    {"us", '<', '<', 0xE2, 0x1BC},
    {"cn", '<', '<', 0xE2, 0x1BC},
    // The same on the Japanese map, where wine gives that key a code of its own.
    {"jp", '<', '<', 0xE1, 0x1BC},
    // The characters of the Russian 102nd key, which wine gives a code of its own.
    {"ru", '/', '/', 0xE1, 0xE2},
    {"ru", '|', '|', 0x1E1, 0x1E2},
    // Wine 8 finds no Cyrillic letter on the Russian layout (its lookup goes through a code
    // page); we find each on its key.
    {"ru", 0x401, 0x451, -1, kAnyKey},
    // A character the Russian layout does not type, for which wine answers a key of its own.
    {"ru", 0xA7, 0xA7, 0x22C, -1},
};

// Where we find no key, wine looks the character up in its layout's code page, where a
// character outside it has become "?": it answers the key of "?" (Cyrillic on the Latin
// layouts, £ or ß on the Russian one). That is no key of the character: accepted everywhere.
bool WineAnswersQuestionMark(int wine, int ours, int questionMark) {
    return ours == -1 && wine == questionMark;
}

// What wine recorded on one layout.
struct WineFacts {
    std::map<unsigned, uint8_t> virtualKeyOfScan;  // its virtual key of each real key
    std::map<char32_t, int> lookup;                // VkKeyScanW; -1 for none
};

// The scan codes of real keys: the main block, and the Japanese ro and yen keys. Wine gives a
// key it finds in none of its tables a made-up code from 0x60 up, which names no key.
bool RealScan(unsigned scan) {
    return (scan >= 0x01 && scan <= 0x58) || scan == 0x73 || scan == 0x7D;
}

unsigned ScanOfKeycode(unsigned keycode) {
    const unsigned evdev = keycode - 8;
    if (evdev >= 0x01 && evdev <= 0x58) return evdev;
    if (evdev == 89) return 0x73;   // ro
    if (evdev == 124) return 0x7D;  // yen
    return 0;
}

// The virtual keys that differ between layouts: the typing block's.
bool InTypingBlock(uint8_t vk) {
    return (vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z') || (vk >= 0xBA && vk <= 0xC0) ||
           (vk >= 0xDB && vk <= 0xDF) || vk == 0xE2;
}

WineFacts ReadWineFacts(const std::string& file) {
    WineFacts facts;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string kind;
        unsigned a = 0, b = 0;
        fields >> kind >> std::hex >> a >> b;
        if (kind == "vk" && RealScan(b) && InTypingBlock(uint8_t(a)))
            facts.virtualKeyOfScan[b] = uint8_t(a);
        else if (kind == "ch")
            facts.lookup[char32_t(a)] = b == 0xFFFF ? -1 : int(b);
    }
    return facts;
}

bool Applies(const char* entryLayout, const std::string& layout) {
    return entryLayout == nullptr || layout == entryLayout;
}

TEST(WineKeymap, OurTablesMatchWineOrDifferAsListed) {
    if (!test::XvfbServer::installed() || std::system("command -v setxkbmap >/dev/null") != 0)
        GTEST_SKIP() << "Xvfb or setxkbmap is not installed";
    test::XvfbServer server;
    ASSERT_TRUE(server.start()) << server.error();
    Display* display = XOpenDisplay(server.display().c_str());
    ASSERT_NE(display, nullptr);
    std::vector<int> keyEntryUsed(std::size(kKeysNamedOtherwise));
    std::vector<int> charEntryUsed(std::size(kFoundOtherwise));
    for (const std::string layout : {"us", "gb", "de", "fr", "se", "ch", "ru", "jp", "cn"}) {
        SCOPED_TRACE(layout);
        const WineFacts wine = ReadWineFacts(PADEX_WINE_KEYMAP_DIR "/" + layout + ".txt");
        ASSERT_GE(wine.lookup.size(), 95u);
        const std::string set = "setxkbmap -display " + server.display() + " -layout " + layout;
        ASSERT_EQ(std::system(set.c_str()), 0);
        XkbDescPtr map = XkbGetMap(display, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd);
        ASSERT_NE(map, nullptr);
        const std::vector<KeyLevels> keys = KeyLevelsOf(map, 0);
        XkbFreeKeyboard(map, 0, True);
        const VirtualKeyLayout ours = AssignVirtualKeys(keys);

        // Key by key: wine's name of each real key against ours, unless listed.
        std::map<unsigned, uint8_t> ourKeys;
        for (size_t i = 0; i < keys.size(); ++i)
            if (const unsigned scan = ScanOfKeycode(keys[i].keycode);
                scan != 0 && InTypingBlock(ours.virtualKeyOf[i]))
                ourKeys[scan] = ours.virtualKeyOf[i];
        std::map<unsigned, uint8_t> everyKey = ourKeys;
        for (const auto& [scan, vk] : wine.virtualKeyOfScan) everyKey.emplace(scan, 0);
        std::map<uint8_t, uint8_t> wineToOurs;  // of the keys named otherwise
        for (const auto& [scan, unused] : everyKey) {
            const uint8_t o = ourKeys.count(scan) ? ourKeys.at(scan) : 0;
            const uint8_t w =
                wine.virtualKeyOfScan.count(scan) ? wine.virtualKeyOfScan.at(scan) : 0;
            if (o == w) continue;
            bool listed = false;
            for (size_t e = 0; e < std::size(kKeysNamedOtherwise); ++e) {
                const KeyNamedOtherwise& k = kKeysNamedOtherwise[e];
                if (layout == k.layout && k.scan == scan && k.wine == w && k.ours == o) {
                    listed = true;
                    ++keyEntryUsed[e];
                    if (w != 0) wineToOurs[w] = o;
                }
            }
            EXPECT_TRUE(listed) << std::hex << "key " << scan << ": wine " << int(w) << ", ours "
                                << int(o);
        }

        // Character by character: wine's key (by our name for it) against ours, unless listed.
        for (const auto& [c, w] : wine.lookup) {
            const int o = VkKeyScanOfKeysym(keys, ours, xkb_utf32_to_keysym(c));
            int expected = w;
            if (w != -1 && wineToOurs.count(uint8_t(w & 0xFF)))
                expected = (w & 0xFF00) | wineToOurs.at(uint8_t(w & 0xFF));
            if (o == expected || WineAnswersQuestionMark(w, o, wine.lookup.at('?'))) continue;
            bool listed = false;
            for (size_t e = 0; e < std::size(kFoundOtherwise); ++e) {
                const FoundOtherwise& f = kFoundOtherwise[e];
                if (Applies(f.layout, layout) && c >= f.first && c <= f.last && f.wine == w &&
                    (f.ours == o || (f.ours == kAnyKey && o != -1))) {
                    listed = true;
                    ++charEntryUsed[e];
                }
            }
            EXPECT_TRUE(listed) << std::hex << "U+" << unsigned(c) << ": wine " << w << ", ours "
                                << o;
        }
    }
    XCloseDisplay(display);
    // Every listed difference is still one: an entry that no longer holds is to go.
    for (size_t e = 0; e < std::size(kKeysNamedOtherwise); ++e)
        EXPECT_GT(keyEntryUsed[e], 0)
            << kKeysNamedOtherwise[e].layout << " key " << std::hex << kKeysNamedOtherwise[e].scan;
    for (size_t e = 0; e < std::size(kFoundOtherwise); ++e)
        EXPECT_GT(charEntryUsed[e], 0) << "character entry " << e;
}

}  // namespace
}  // namespace padex::platform::x11
