/*
 * Turns key strokes into virtual-key codes and such codes into readable text. VirtualKeysOf asks
 * the platform about the native fields of a stroke and falls back on Qt's key code. KeyEcho
 * gathers codes through press until take words them with VirtualKeyText and starts afresh. That
 * gathered set is the one piece of state here, so Shift and Caps Lock count as they stand at take,
 * not as they stood at each press.
 */
#include "ops/KeyEcho.h"

#include <Qt>
#include <algorithm>
#include <array>
#include <initializer_list>
#include <utility>

#include "base/VirtualKeys.h"

namespace padex::ops {
namespace {

QString Punctuation(int code, bool shift) {
    // Without Shift, with Shift: what the key types on a US keyboard, except that the period
    // key names "." either way.
    if (code == vk::kOemPeriod) return QStringLiteral(".");
    // Entry 0 of texts is the plain character, entry 1 the one with Shift.
    for (const auto& [key, texts] : vk::kUsOemCharacters)
        if (key == code) return QString(QLatin1Char(texts[shift ? 1 : 0]));
    // Empty means "not a punctuation key"; VirtualKeyText relies on that to go on to its other
    // groups.
    return {};
}

// The names of the keys that type no character of their own, or another than their code's.
constexpr std::pair<uint8_t, const char*> kNamedKeys[] = {
    {vk::kBack, "[Backspace]"},
    {vk::kTab, "[Tab]"},
    {vk::kClear, "[Clear]"},
    {vk::kReturn, "[Enter]\n"},
    {vk::kPause, "[Pause]"},
    {vk::kCapital, "[Caps Lock]"},
    {vk::kEscape, "[Esc]"},
    {vk::kSpace, " "},
    {vk::kPrior, "[PgUp]"},
    {vk::kNext, "[PgDown]"},
    {vk::kEnd, "[End]"},
    {vk::kHome, "[Home]"},
    {vk::kLeft, "[←]"},
    {vk::kUp, "[↑]"},
    {vk::kRight, "[→]"},
    {vk::kDown, "[↓]"},
    {vk::kSelect, "[Select]"},
    {vk::kPrint, "[Print]"},
    {vk::kExecute, "[Execute]"},
    {vk::kSnapshot, "[PrScrn]"},
    {vk::kInsert, "[Insert]"},
    {vk::kDelete, "[Delete]"},
    {vk::kLWin, "[Win]"},
    {vk::kRWin, "[WIN]"},
    {vk::kApps, "右键"},
    {vk::kMultiply, "*"},
    {vk::kAdd, "+"},
    {vk::kSubtract, "-"},
    {vk::kDecimal, "."},
    {vk::kDivide, "/"},
    {vk::kNumLock, "[NumLock]"},
    {vk::kScroll, "[Scroll Lock]"},
    {vk::kLControl, "[Ctrl]"},
    {vk::kRControl, "[CTRL]"},
    {vk::kLMenu, "[Alt]"},
    {vk::kRMenu, "[ALT]"},
};

const char* NamedKey(int code) {
    for (const auto& [key, name] : kNamedKeys)
        if (key == code) return name;
    return nullptr;
}

// Ascending order, whatever order the caller lists the codes in.
std::vector<uint8_t> Keys(std::initializer_list<uint8_t> keys) {
    std::vector<uint8_t> out(keys);
    std::sort(out.begin(), out.end());
    return out;
}

// Qt's keys of one virtual key each, off the keypad.
constexpr std::pair<int, uint8_t> kQtNamedKeys[] = {
    {Qt::Key_Backspace, vk::kBack},  {Qt::Key_Tab, vk::kTab},
    {Qt::Key_Backtab, vk::kTab},     {Qt::Key_Clear, vk::kClear},
    {Qt::Key_Return, vk::kReturn},   {Qt::Key_Enter, vk::kReturn},
    {Qt::Key_Pause, vk::kPause},     {Qt::Key_CapsLock, vk::kCapital},
    {Qt::Key_Escape, vk::kEscape},   {Qt::Key_PageUp, vk::kPrior},
    {Qt::Key_PageDown, vk::kNext},   {Qt::Key_End, vk::kEnd},
    {Qt::Key_Home, vk::kHome},       {Qt::Key_Left, vk::kLeft},
    {Qt::Key_Up, vk::kUp},           {Qt::Key_Right, vk::kRight},
    {Qt::Key_Down, vk::kDown},       {Qt::Key_Select, vk::kSelect},
    {Qt::Key_Execute, vk::kExecute}, {Qt::Key_Print, vk::kSnapshot},
    {Qt::Key_Insert, vk::kInsert},   {Qt::Key_Delete, vk::kDelete},
    {Qt::Key_Meta, vk::kLWin},       {Qt::Key_Super_L, vk::kLWin},
    {Qt::Key_Super_R, vk::kRWin},    {Qt::Key_Menu, vk::kApps},
    {Qt::Key_NumLock, vk::kNumLock}, {Qt::Key_ScrollLock, vk::kScroll},
};

// The keys of a Qt key code, for events whose native fields tell nothing (synthetic ones).
std::vector<uint8_t> KeysOfQtKey(int key, bool keypad) {
    // Qt gives a keypad digit or operator the same code as its main-row twin, so the flag must be
    // looked at first: Key_5 becomes Numpad(5) here, but the main-row 5 further down. Keypad keys
    // not listed, such as Enter, fall through to the common table.
    if (keypad) {
        if (key >= Qt::Key_0 && key <= Qt::Key_9) return {vk::Numpad(key - Qt::Key_0)};
        switch (key) {
            case Qt::Key_Asterisk:
                return {vk::kMultiply};
            case Qt::Key_Plus:
                return {vk::kAdd};
            case Qt::Key_Minus:
                return {vk::kSubtract};
            case Qt::Key_Period:
            case Qt::Key_Comma:
                return {vk::kDecimal};
            case Qt::Key_Slash:
                return {vk::kDivide};
            default:
                break;
        }
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return {vk::F(key - Qt::Key_F1 + 1)};
    for (const auto& [qtKey, code] : kQtNamedKeys)
        if (qtKey == key) return {code};
    // A key event without its native side: the left one.
    switch (key) {
        case Qt::Key_Shift:
            return Keys({vk::kShift, vk::kLShift});
        case Qt::Key_Control:
            return Keys({vk::kControl, vk::kLControl});
        case Qt::Key_Alt:
            return Keys({vk::kMenu, vk::kLMenu});
        // AltGr counts as Ctrl plus the right Alt, each with its general and its sided code.
        case Qt::Key_AltGr:
            return Keys({vk::kControl, vk::kMenu, vk::kLControl, vk::kRMenu});
        default:
            break;
    }
    // Qt's codes of printable ASCII are the characters themselves.
    if (key > 0 && key < 0x80) {
        // A zero answer means no key has this character, and the result stays empty.
        if (const uint8_t code = vk::UsKeyOfCharacter(uint32_t(key))) return {code};
    }
    return {};
}

}  // namespace

QString VirtualKeyText(int code, bool shift, bool capsLock) {
    if (const QString p = Punctuation(code, shift); !p.isEmpty()) return p;
    // The arrows and 右键 are not Latin-1, so the names are decoded as UTF-8.
    if (const char* name = NamedKey(code)) return QString::fromUtf8(name);
    if (code >= vk::kNumpad0 && code <= vk::kNumpad9)
        return QString(QLatin1Char(char('0' + code - vk::kNumpad0)));
    if (code >= vk::kF1 && code <= vk::kF12) return QStringLiteral("[F%1]").arg(code - vk::kF1 + 1);
    // Digit codes are their own ASCII characters; with Shift, code 0x32 takes entry 2 of the
    // shifted row. Caps Lock plays no part.
    if (code >= vk::k0 && code <= vk::k9)
        return QString(
            QLatin1Char(shift ? vk::kUsShiftedDigits[size_t(code - vk::k0)] : char(code)));
    // Shift and Caps Lock cancel each other. Letter codes are the capitals, so 65 with neither or
    // both gives 65 - 65 + 97 = 97, "a".
    if (code >= vk::kA && code <= vk::kZ)
        return QString(QLatin1Char(char(shift != capsLock ? code : code - 'A' + 'a')));
    return {};
}

std::vector<uint8_t> VirtualKeysOf(const KeyStroke& key) {
    std::vector<uint8_t> keys =
        platform::VirtualKeysOfNativeKey(key.native, key.nativeVirtualKey, key.nativeScanCode);
    if (!keys.empty()) return keys;
    return KeysOfQtKey(key.qtKey, key.keypad);
}

// A key pressed several times before the next take counts once.
void KeyEcho::press(const std::vector<uint8_t>& keys) {
    for (const uint8_t k : keys) pressed_.set(k);
}

// Texts come in code order, not in the order of pressing. A code without a text still adds an
// empty string: general Ctrl with left Ctrl gives "" and then "[Ctrl]".
std::vector<QString> KeyEcho::take(bool shift, bool capsLock) {
    std::vector<QString> texts;
    // The counter is an int because a uint8_t would wrap before 256. Codes below 8 yield no text,
    // yet the reset clears them too.
    for (int code = 8; code < 256; ++code)
        if (pressed_.test(size_t(code))) texts.push_back(VirtualKeyText(code, shift, capsLock));
    pressed_.reset();
    return texts;
}

}  // namespace padex::ops
