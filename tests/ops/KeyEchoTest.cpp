// The key echo: the names of virtual keys, the virtual keys of window-system key events, and
// the order and once-only rule of what a character logs.
#include <gtest/gtest.h>
#include <Qt>

#include "ops/KeyEcho.h"

using namespace padex::ops;

namespace {

// One lookup: the virtual key code, the two modifier states and the expected name. An empty text
// means the code has no name.
struct NameCase {
    int code;
    bool shift, caps;
    const char* text;  // UTF-8
};

// Caps Lock affects letters only: 53 with Caps Lock stays "5", and 50 with both modifiers is "@"
// just as with Shift alone. Keypad digits count up from 96 and ignore Shift, so 105 is "9". Left
// and right Win, Ctrl and Alt differ only in the case of their names. The nameless codes at the
// end include the neighbours of the named ranges, such as 185 and 193 around 186 to 192, to catch
// a range that is one too wide.
TEST(VirtualKeyText, NamesEveryKindOfKey) {
    const NameCase cases[] = {
        // letters: upper case when exactly one of Shift and Caps Lock is on
        {65, false, false, "a"},
        {65, false, true, "A"},
        {65, true, false, "A"},
        {65, true, true, "a"},
        {90, false, false, "z"},
        // digits and their Shift symbols
        {48, false, false, "0"},
        {48, true, false, ")"},
        {49, true, false, "!"},
        {50, true, true, "@"},
        {57, true, false, "("},
        {53, false, true, "5"},
        // punctuation; the period key has no Shift symbol of its own
        {186, false, false, ";"},
        {186, true, false, ":"},
        {187, true, false, "+"},
        {188, true, false, "<"},
        {189, true, false, "_"},
        {190, false, false, "."},
        {190, true, false, "."},
        {191, true, false, "?"},
        {192, false, false, "`"},
        {192, true, false, "~"},
        {219, true, false, "{"},
        {220, false, false, "\\"},
        {220, true, false, "|"},
        {221, false, false, "]"},
        {222, false, false, "'"},
        {222, true, false, "\""},
        // named keys, Shift and Caps Lock make no difference
        {8, false, false, "[Backspace]"},
        {9, true, false, "[Tab]"},
        {12, false, false, "[Clear]"},
        {13, false, false, "[Enter]\n"},
        {19, false, false, "[Pause]"},
        {20, false, true, "[Caps Lock]"},
        {27, false, false, "[Esc]"},
        {32, true, false, " "},
        {33, false, false, "[PgUp]"},
        {34, false, false, "[PgDown]"},
        {35, false, false, "[End]"},
        {36, false, false, "[Home]"},
        {37, false, false, "[←]"},
        {38, false, false, "[↑]"},
        {39, false, false, "[→]"},
        {40, false, false, "[↓]"},
        {41, false, false, "[Select]"},
        {42, false, false, "[Print]"},
        {43, false, false, "[Execute]"},
        {44, false, false, "[PrScrn]"},
        {45, false, false, "[Insert]"},
        {46, false, false, "[Delete]"},
        {91, false, false, "[Win]"},
        {92, false, false, "[WIN]"},
        {93, false, false, "右键"},
        {96, false, false, "0"},
        {105, true, false, "9"},
        {106, false, false, "*"},
        {107, false, false, "+"},
        {109, false, false, "-"},
        {110, false, false, "."},
        {111, false, false, "/"},
        {112, false, false, "[F1]"},
        {121, false, false, "[F10]"},
        {123, true, false, "[F12]"},
        {144, false, false, "[NumLock]"},
        {145, false, false, "[Scroll Lock]"},
        {162, false, false, "[Ctrl]"},
        {163, false, false, "[CTRL]"},
        {164, false, false, "[Alt]"},
        {165, false, false, "[ALT]"},
        // codes without a name, the Shift keys among them
        {16, true, false, ""},
        {160, true, false, ""},
        {161, false, false, ""},
        {17, false, false, ""},
        {18, false, false, ""},
        {108, false, false, ""},
        {124, false, false, ""},
        {47, false, false, ""},
        {58, false, false, ""},
        {64, false, false, ""},
        {94, false, false, ""},
        {185, false, false, ""},
        {193, false, false, ""},
        {223, false, false, ""},
        {255, false, false, ""},
    };
    // The names include arrows and Chinese characters, so the expected text has to be decoded as
    // UTF-8 before the comparison.
    for (const NameCase& c : cases)
        EXPECT_EQ(VirtualKeyText(c.code, c.shift, c.caps), QString::fromUtf8(c.text))
            << "code " << c.code << " shift " << c.shift << " caps " << c.caps;
}

// One key event and the virtual keys it must give. The vectors are compared whole, so the order of
// the codes matters as well, and an empty one means the event maps to no key.
struct StrokeCase {
    const char* what;
    KeyStroke key;
    std::vector<uint8_t> keys;
};

// A native key decides when there is one; a native value of 0 falls back to the Qt key and the
// keypad flag, which is why Qt::Key_Minus gives 109 on the keypad and 189 elsewhere. Modifiers
// give their general code followed by the sided one, and the Qt fallback takes the left side for
// Shift. AltGr counts as left Ctrl plus right Alt, four codes in all.
TEST(VirtualKeysOf, ReadsKeysymsWindowsKeysAndQtKeys) {
    using enum NativeKeys;
    // The last member of a Windows row is the scan code; the other rows leave it out. For Ctrl and
    // Alt the right-hand key has 0x100 added, as in 0x138 against 0x38, while the two Shift keys
    // have separate codes, 0x2a and 0x36. On the X side a keypad digit is 96 plus its value, so 7
    // gives 103, but without Num Lock the same key gives 36, the code of Home.
    const StrokeCase cases[] = {
        // X keysyms: the shifted symbol names its key, sides and keypad come from the keysym
        {"a", {Qt::Key_A, false, Xkb, 'a'}, {65}},
        {"A with Shift", {Qt::Key_A, false, Xkb, 'A'}, {65}},
        {"! is the 1 key", {Qt::Key_Exclam, false, Xkb, '!'}, {49}},
        {") is the 0 key", {Qt::Key_ParenRight, false, Xkb, ')'}, {48}},
        {"> is the period key", {Qt::Key_Greater, false, Xkb, '>'}, {190}},
        {"\" is the quote key", {Qt::Key_QuoteDbl, false, Xkb, '"'}, {222}},
        {"space", {Qt::Key_Space, false, Xkb, ' '}, {32}},
        {"left Shift", {Qt::Key_Shift, false, Xkb, 0xffe1}, {16, 160}},
        {"right Shift", {Qt::Key_Shift, false, Xkb, 0xffe2}, {16, 161}},
        {"right Ctrl", {Qt::Key_Control, false, Xkb, 0xffe4}, {17, 163}},
        {"right Alt", {Qt::Key_Alt, false, Xkb, 0xffea}, {18, 165}},
        {"AltGr", {Qt::Key_AltGr, false, Xkb, 0xfe03}, {17, 18, 162, 165}},
        {"left Super", {Qt::Key_Super_L, false, Xkb, 0xffeb}, {91}},
        {"Return", {Qt::Key_Return, false, Xkb, 0xff0d}, {13}},
        {"keypad Enter", {Qt::Key_Enter, true, Xkb, 0xff8d}, {13}},
        {"keypad 7", {Qt::Key_7, true, Xkb, 0xffb7}, {103}},
        {"keypad 7 without Num Lock", {Qt::Key_Home, true, Xkb, 0xff95}, {36}},
        {"keypad /", {Qt::Key_Slash, true, Xkb, 0xffaf}, {111}},
        {"Left arrow", {Qt::Key_Left, false, Xkb, 0xff51}, {37}},
        {"Next", {Qt::Key_PageDown, false, Xkb, 0xff56}, {34}},
        {"F12", {Qt::Key_F12, false, Xkb, 0xffc9}, {123}},
        {"Shift+Tab", {Qt::Key_Backtab, false, Xkb, 0xfe20}, {9}},
        {"Caps Lock", {Qt::Key_CapsLock, false, Xkb, 0xffe5}, {20}},
        {"a symbol of another layout", {0xe9, false, Xkb, 0xe9}, {}},
        // Windows: the virtual key itself, sides from the scan code
        {"Windows a", {Qt::Key_A, false, Windows, 65, 0x1e}, {65}},
        {"Windows left Shift", {Qt::Key_Shift, false, Windows, 16, 0x2a}, {16, 160}},
        {"Windows right Shift", {Qt::Key_Shift, false, Windows, 16, 0x36}, {16, 161}},
        {"Windows right Ctrl", {Qt::Key_Control, false, Windows, 17, 0x11d}, {17, 163}},
        {"Windows left Alt", {Qt::Key_Alt, false, Windows, 18, 0x38}, {18, 164}},
        {"Windows right Alt", {Qt::Key_Alt, false, Windows, 18, 0x138}, {18, 165}},
        {"Windows OEM key", {Qt::Key_Semicolon, false, Windows, 186, 0x27}, {186}},
        // no native key (synthetic events): the Qt key
        {"Qt 5", {Qt::Key_5, false, Xkb, 0}, {53}},
        {"Qt @", {Qt::Key_At, false, Xkb, 0}, {50}},
        {"Qt keypad 3", {Qt::Key_3, true, Xkb, 0}, {99}},
        {"Qt keypad -", {Qt::Key_Minus, true, Xkb, 0}, {109}},
        {"Qt -", {Qt::Key_Minus, false, Xkb, 0}, {189}},
        {"Qt Shift", {Qt::Key_Shift, false, Xkb, 0}, {16, 160}},
        {"Qt Escape", {Qt::Key_Escape, false, Windows, 0}, {27}},
        {"Qt Delete", {Qt::Key_Delete, false, Xkb, 0}, {46}},
        {"Qt F1", {Qt::Key_F1, false, Xkb, 0}, {112}},
        {"Qt unknown", {Qt::Key_VolumeUp, false, Xkb, 0}, {}},
    };
    for (const StrokeCase& c : cases) EXPECT_EQ(VirtualKeysOf(c.key), c.keys) << c.what;
}

// A press records codes only. Shift and Caps Lock are given to take() and apply to everything
// waiting, so code 49 becomes "!" through the first argument and 65 becomes "A" through the
// second.
TEST(KeyEcho, LogsEachPressOnceInCodeOrderAtTheNextCharacter) {
    KeyEcho echo;
    echo.press({16, 160});  // left Shift
    echo.press({39});       // an arrow
    echo.press({49});       // then the 1 key: "!"
    echo.press({16, 160});  // Shift again before the character: still once
    // Sorted by code, not by time: 16, 39, 49, 160. The arrow was pressed after Shift, yet it
    // comes before code 160. Codes without a name still take a place, which is why the Shift pair
    // leaves an empty text at each end.
    EXPECT_EQ(echo.take(true, false), (std::vector<QString>{"", "[→]", "!", ""}));
    EXPECT_TRUE(echo.take(false, false).empty());  // nothing twice

    // Taking the texts empties the echo but does not close it: later presses are collected for the
    // next character.
    echo.press({65});
    EXPECT_EQ(echo.take(false, true), (std::vector<QString>{"A"}));
}

// What is waiting is bounded by the number of codes, not of presses: 10000 rounds of 256 codes
// still leave one text for each logged code.
TEST(KeyEcho, HoldsEveryCodeOnceHoweverManyPresses) {
    // A flood of presses of every code, as held keys repeat: one text per code.
    KeyEcho echo;
    std::vector<uint8_t> all;
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would never
    // end.
    for (int c = 0; c < 256; ++c) all.push_back(uint8_t(c));
    for (int i = 0; i < 10000; ++i) echo.press(all);
    const std::vector<QString> texts = echo.take(false, false);
    // Codes 0 to 7 are not logged, so 256 - 8 = 248 remain, nameless ones included. The check ends
    // the test on a mismatch, since front() on an empty vector is undefined.
    ASSERT_EQ(texts.size(), 248u);  // codes 8 to 255
    // Code 8 is the lowest one logged, so its name has to come first.
    EXPECT_EQ(texts.front(), "[Backspace]");
    EXPECT_TRUE(echo.take(false, false).empty());
}

}  // namespace
