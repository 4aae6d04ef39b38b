#include "ops/KeyEcho.h"

#include <Qt>
#include <algorithm>
#include <array>
#include <utility>

namespace padex::ops {
namespace {

// Generic and sided codes of the three modifiers.
constexpr uint8_t kShift = 16, kControl = 17, kMenu = 18;
constexpr uint8_t kLShift = 160, kRShift = 161, kLControl = 162, kRControl = 163, kLMenu = 164,
                  kRMenu = 165;

QString Punctuation(int code, bool shift) {
    // Without Shift, with Shift. The period key names "." either way.
    static const std::array<std::pair<int, const char*>, 11> kKeys{{{186, ";:"},
                                                                    {187, "=+"},
                                                                    {188, ",<"},
                                                                    {189, "-_"},
                                                                    {190, ".."},
                                                                    {191, "/?"},
                                                                    {192, "`~"},
                                                                    {219, "[{"},
                                                                    {220, "\\|"},
                                                                    {221, "]}"},
                                                                    {222, "'\""}}};
    for (const auto& [c, texts] : kKeys)
        if (c == code) return QString(QLatin1Char(texts[shift ? 1 : 0]));
    return {};
}

const char* NamedKey(int code) {
    switch (code) {
        case 8:
            return "[Backspace]";
        case 9:
            return "[Tab]";
        case 12:
            return "[Clear]";
        case 13:
            return "[Enter]\n";
        case 19:
            return "[Pause]";
        case 20:
            return "[Caps Lock]";
        case 27:
            return "[Esc]";
        case 32:
            return " ";
        case 33:
            return "[PgUp]";
        case 34:
            return "[PgDown]";
        case 35:
            return "[End]";
        case 36:
            return "[Home]";
        case 37:
            return "[←]";
        case 38:
            return "[↑]";
        case 39:
            return "[→]";
        case 40:
            return "[↓]";
        case 41:
            return "[Select]";
        case 42:
            return "[Print]";
        case 43:
            return "[Execute]";
        case 44:
            return "[PrScrn]";
        case 45:
            return "[Insert]";
        case 46:
            return "[Delete]";
        case 91:
            return "[Win]";
        case 92:
            return "[WIN]";
        case 93:
            return "右键";
        case 106:
            return "*";
        case 107:
            return "+";
        case 109:
            return "-";
        case 110:
            return ".";
        case 111:
            return "/";
        case 144:
            return "[NumLock]";
        case 145:
            return "[Scroll Lock]";
        case 162:
            return "[Ctrl]";
        case 163:
            return "[CTRL]";
        case 164:
            return "[Alt]";
        case 165:
            return "[ALT]";
        default:
            return nullptr;
    }
}

// The key of a US keyboard that types the character (either case, shifted or not): the
// characters of Qt::Key codes and of Latin-1 keysyms alike. 0 for none.
uint8_t KeyOfCharacter(uint32_t c) {
    if (c >= 'a' && c <= 'z') return uint8_t(c - 'a' + 'A');
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ') return uint8_t(c);
    static constexpr std::string_view kShiftedDigits = ")!@#$%^&*(";
    if (const size_t i = kShiftedDigits.find(char(c)); c < 0x80 && i != std::string_view::npos)
        return uint8_t('0' + i);
    static const std::array<std::pair<std::string_view, uint8_t>, 11> kPunctuation{{{";:", 186},
                                                                                    {"=+", 187},
                                                                                    {",<", 188},
                                                                                    {"-_", 189},
                                                                                    {".>", 190},
                                                                                    {"/?", 191},
                                                                                    {"`~", 192},
                                                                                    {"[{", 219},
                                                                                    {"\\|", 220},
                                                                                    {"]}", 221},
                                                                                    {"'\"", 222}}};
    for (const auto& [chars, vk] : kPunctuation)
        if (c < 0x80 && chars.find(char(c)) != std::string_view::npos) return vk;
    return 0;
}

std::vector<uint8_t> Keys(std::initializer_list<uint8_t> keys) {
    std::vector<uint8_t> out(keys);
    std::sort(out.begin(), out.end());
    return out;
}

// Keysyms whose key the character table cannot tell: sides of modifiers, the keypad, the
// named keys. Empty when the keysym is not one of them.
std::vector<uint8_t> KeysOfKeysym(uint32_t keysym) {
    if (keysym >= 0xffb0 && keysym <= 0xffb9) return {uint8_t(96 + keysym - 0xffb0)};   // KP_0..9
    if (keysym >= 0xffaa && keysym <= 0xffaf) return {uint8_t(106 + keysym - 0xffaa)};  // KP ops
    if (keysym >= 0xffbe && keysym <= 0xffd5) return {uint8_t(112 + keysym - 0xffbe)};  // F1..24
    // Home Left Up Right Down Prior Next End, and the same on the keypad without Num Lock.
    static constexpr uint8_t kNav[] = {36, 37, 38, 39, 40, 33, 34, 35};
    if (keysym >= 0xff50 && keysym <= 0xff57) return {kNav[keysym - 0xff50]};
    if (keysym >= 0xff95 && keysym <= 0xff9c) return {kNav[keysym - 0xff95]};
    switch (keysym) {
        case 0xffe1:
            return Keys({kShift, kLShift});
        case 0xffe2:
            return Keys({kShift, kRShift});
        case 0xffe3:
            return Keys({kControl, kLControl});
        case 0xffe4:
            return Keys({kControl, kRControl});
        case 0xffe9:  // Alt_L
        case 0xffe7:
            return Keys({kMenu, kLMenu});  // Meta_L: Alt with Shift held
        case 0xffea:
        case 0xffe8:
            return Keys({kMenu, kRMenu});
        case 0xfe03:
            return Keys({kControl, kMenu, kLControl, kRMenu});  // AltGr, as Windows
        case 0xffeb:
            return {91};  // Super_L
        case 0xffec:
            return {92};
        case 0xff67:
            return {93};  // Menu
        case 0xffe5:
            return {20};  // Caps_Lock
        case 0xff7f:
            return {144};  // Num_Lock
        case 0xff14:
            return {145};  // Scroll_Lock
        case 0xff13:
            return {19};  // Pause
        case 0xff61:
            return {44};  // Print
        case 0xff62:
            return {43};  // Execute
        case 0xff60:
            return {41};  // Select
        case 0xff63:
        case 0xff9e:
            return {45};  // Insert, KP_Insert
        case 0xffff:
        case 0xff9f:
            return {46};  // Delete, KP_Delete
        case 0xff08:
            return {8};
        case 0xff09:
        case 0xfe20:
            return {9};  // Tab, ISO_Left_Tab (Shift+Tab)
        case 0xff0b:
        case 0xff58:
        case 0xff9d:
            return {12};  // Clear, Begin, KP_Begin
        case 0xff0d:
        case 0xff8d:
            return {13};  // Return, KP_Enter
        case 0xff1b:
            return {27};
        case 0xff80:
            return {32};  // KP_Space
        case 0xffac:
            return {108};  // KP_Separator
        default:
            return {};
    }
}

std::vector<uint8_t> KeysOfWindowsKey(uint32_t vk, uint32_t scanCode) {
    const bool extended = scanCode & 0x100;
    switch (vk) {
        case kShift:
            return Keys({kShift, (scanCode & 0xff) == 0x36 ? kRShift : kLShift});
        case kControl:
            return Keys({kControl, extended ? kRControl : kLControl});
        case kMenu:
            return Keys({kMenu, extended ? kRMenu : kLMenu});
        default:
            return {uint8_t(vk)};
    }
}

std::vector<uint8_t> KeysOfQtKey(int key, bool keypad) {
    if (keypad) {
        if (key >= Qt::Key_0 && key <= Qt::Key_9) return {uint8_t(96 + key - Qt::Key_0)};
        switch (key) {
            case Qt::Key_Asterisk:
                return {106};
            case Qt::Key_Plus:
                return {107};
            case Qt::Key_Minus:
                return {109};
            case Qt::Key_Period:
            case Qt::Key_Comma:
                return {110};
            case Qt::Key_Slash:
                return {111};
            default:
                break;
        }
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return {uint8_t(112 + key - Qt::Key_F1)};
    switch (key) {
        case Qt::Key_Backspace:
            return {8};
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            return {9};
        case Qt::Key_Clear:
            return {12};
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return {13};
        case Qt::Key_Pause:
            return {19};
        case Qt::Key_CapsLock:
            return {20};
        case Qt::Key_Escape:
            return {27};
        case Qt::Key_PageUp:
            return {33};
        case Qt::Key_PageDown:
            return {34};
        case Qt::Key_End:
            return {35};
        case Qt::Key_Home:
            return {36};
        case Qt::Key_Left:
            return {37};
        case Qt::Key_Up:
            return {38};
        case Qt::Key_Right:
            return {39};
        case Qt::Key_Down:
            return {40};
        case Qt::Key_Select:
            return {41};
        case Qt::Key_Execute:
            return {43};
        case Qt::Key_Print:
            return {44};
        case Qt::Key_Insert:
            return {45};
        case Qt::Key_Delete:
            return {46};
        case Qt::Key_Meta:
        case Qt::Key_Super_L:
            return {91};
        case Qt::Key_Super_R:
            return {92};
        case Qt::Key_Menu:
            return {93};
        case Qt::Key_NumLock:
            return {144};
        case Qt::Key_ScrollLock:
            return {145};
        // A key event without its native side: the left one.
        case Qt::Key_Shift:
            return Keys({kShift, kLShift});
        case Qt::Key_Control:
            return Keys({kControl, kLControl});
        case Qt::Key_Alt:
            return Keys({kMenu, kLMenu});
        case Qt::Key_AltGr:
            return Keys({kControl, kMenu, kLControl, kRMenu});
        default:
            break;
    }
    if (key > 0 && key < 0x80) {
        if (const uint8_t vk = KeyOfCharacter(uint32_t(key))) return {vk};
    }
    return {};
}

}  // namespace

QString VirtualKeyText(int code, bool shift, bool capsLock) {
    if (const QString p = Punctuation(code, shift); !p.isEmpty()) return p;
    if (const char* name = NamedKey(code)) return QString::fromUtf8(name);
    if (code >= 96 && code <= 105) return QString(QLatin1Char(char('0' + code - 96)));
    if (code >= 112 && code <= 123) return QStringLiteral("[F%1]").arg(code - 111);
    if (code >= '0' && code <= '9')
        return QString(QLatin1Char(shift ? ")!@#$%^&*("[code - '0'] : char(code)));
    if (code >= 'A' && code <= 'Z')
        return QString(QLatin1Char(char(shift != capsLock ? code : code - 'A' + 'a')));
    return {};
}

std::vector<uint8_t> VirtualKeysOf(const KeyStroke& key) {
    if (key.native == NativeKeys::Windows && key.nativeVirtualKey > 0 && key.nativeVirtualKey < 255)
        return KeysOfWindowsKey(key.nativeVirtualKey, key.nativeScanCode);
    if (key.native == NativeKeys::Xkb && key.nativeVirtualKey != 0) {
        std::vector<uint8_t> keys = KeysOfKeysym(key.nativeVirtualKey);
        if (!keys.empty()) return keys;
        // Latin-1 keysyms are the characters themselves.
        if (key.nativeVirtualKey < 0x80)
            if (const uint8_t vk = KeyOfCharacter(key.nativeVirtualKey)) return {vk};
    }
    return KeysOfQtKey(key.qtKey, key.keypad);
}

bool CapsLockOn(uint32_t nativeModifiers, NativeKeys native) {
    // XKB's Lock modifier; the Windows key mapper's CapsLock bit.
    return nativeModifiers & (native == NativeKeys::Xkb ? 0x2u : 0x100u);
}

void KeyEcho::press(const std::vector<uint8_t>& keys) {
    for (const uint8_t k : keys) pressed_.set(k);
}

std::vector<QString> KeyEcho::take(bool shift, bool capsLock) {
    std::vector<QString> texts;
    for (int code = 8; code < 256; ++code)
        if (pressed_.test(size_t(code))) texts.push_back(VirtualKeyText(code, shift, capsLock));
    pressed_.reset();
    return texts;
}

}  // namespace padex::ops
