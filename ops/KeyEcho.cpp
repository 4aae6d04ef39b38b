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
    for (const auto& [key, texts] : vk::kUsOemCharacters)
        if (key == code) return QString(QLatin1Char(texts[shift ? 1 : 0]));
    return {};
}

const char* NamedKey(int code) {
    switch (code) {
        case vk::kBack:
            return "[Backspace]";
        case vk::kTab:
            return "[Tab]";
        case vk::kClear:
            return "[Clear]";
        case vk::kReturn:
            return "[Enter]\n";
        case vk::kPause:
            return "[Pause]";
        case vk::kCapital:
            return "[Caps Lock]";
        case vk::kEscape:
            return "[Esc]";
        case vk::kSpace:
            return " ";
        case vk::kPrior:
            return "[PgUp]";
        case vk::kNext:
            return "[PgDown]";
        case vk::kEnd:
            return "[End]";
        case vk::kHome:
            return "[Home]";
        case vk::kLeft:
            return "[←]";
        case vk::kUp:
            return "[↑]";
        case vk::kRight:
            return "[→]";
        case vk::kDown:
            return "[↓]";
        case vk::kSelect:
            return "[Select]";
        case vk::kPrint:
            return "[Print]";
        case vk::kExecute:
            return "[Execute]";
        case vk::kSnapshot:
            return "[PrScrn]";
        case vk::kInsert:
            return "[Insert]";
        case vk::kDelete:
            return "[Delete]";
        case vk::kLWin:
            return "[Win]";
        case vk::kRWin:
            return "[WIN]";
        case vk::kApps:
            return "右键";
        case vk::kMultiply:
            return "*";
        case vk::kAdd:
            return "+";
        case vk::kSubtract:
            return "-";
        case vk::kDecimal:
            return ".";
        case vk::kDivide:
            return "/";
        case vk::kNumLock:
            return "[NumLock]";
        case vk::kScroll:
            return "[Scroll Lock]";
        case vk::kLControl:
            return "[Ctrl]";
        case vk::kRControl:
            return "[CTRL]";
        case vk::kLMenu:
            return "[Alt]";
        case vk::kRMenu:
            return "[ALT]";
        default:
            return nullptr;
    }
}

std::vector<uint8_t> Keys(std::initializer_list<uint8_t> keys) {
    std::vector<uint8_t> out(keys);
    std::sort(out.begin(), out.end());
    return out;
}

// The keys of a Qt key code, for events whose native fields tell nothing (synthetic ones).
std::vector<uint8_t> KeysOfQtKey(int key, bool keypad) {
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
    switch (key) {
        case Qt::Key_Backspace:
            return {vk::kBack};
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            return {vk::kTab};
        case Qt::Key_Clear:
            return {vk::kClear};
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return {vk::kReturn};
        case Qt::Key_Pause:
            return {vk::kPause};
        case Qt::Key_CapsLock:
            return {vk::kCapital};
        case Qt::Key_Escape:
            return {vk::kEscape};
        case Qt::Key_PageUp:
            return {vk::kPrior};
        case Qt::Key_PageDown:
            return {vk::kNext};
        case Qt::Key_End:
            return {vk::kEnd};
        case Qt::Key_Home:
            return {vk::kHome};
        case Qt::Key_Left:
            return {vk::kLeft};
        case Qt::Key_Up:
            return {vk::kUp};
        case Qt::Key_Right:
            return {vk::kRight};
        case Qt::Key_Down:
            return {vk::kDown};
        case Qt::Key_Select:
            return {vk::kSelect};
        case Qt::Key_Execute:
            return {vk::kExecute};
        case Qt::Key_Print:
            return {vk::kSnapshot};
        case Qt::Key_Insert:
            return {vk::kInsert};
        case Qt::Key_Delete:
            return {vk::kDelete};
        case Qt::Key_Meta:
        case Qt::Key_Super_L:
            return {vk::kLWin};
        case Qt::Key_Super_R:
            return {vk::kRWin};
        case Qt::Key_Menu:
            return {vk::kApps};
        case Qt::Key_NumLock:
            return {vk::kNumLock};
        case Qt::Key_ScrollLock:
            return {vk::kScroll};
        // A key event without its native side: the left one.
        case Qt::Key_Shift:
            return Keys({vk::kShift, vk::kLShift});
        case Qt::Key_Control:
            return Keys({vk::kControl, vk::kLControl});
        case Qt::Key_Alt:
            return Keys({vk::kMenu, vk::kLMenu});
        case Qt::Key_AltGr:
            return Keys({vk::kControl, vk::kMenu, vk::kLControl, vk::kRMenu});
        default:
            break;
    }
    // Qt's codes of printable ASCII are the characters themselves.
    if (key > 0 && key < 0x80) {
        if (const uint8_t code = vk::UsKeyOfCharacter(uint32_t(key))) return {code};
    }
    return {};
}

}  // namespace

QString VirtualKeyText(int code, bool shift, bool capsLock) {
    if (const QString p = Punctuation(code, shift); !p.isEmpty()) return p;
    if (const char* name = NamedKey(code)) return QString::fromUtf8(name);
    if (code >= vk::kNumpad0 && code <= vk::kNumpad9)
        return QString(QLatin1Char(char('0' + code - vk::kNumpad0)));
    if (code >= vk::kF1 && code <= vk::kF12) return QStringLiteral("[F%1]").arg(code - vk::kF1 + 1);
    if (code >= vk::k0 && code <= vk::k9)
        return QString(QLatin1Char(shift ? ")!@#$%^&*("[code - vk::k0] : char(code)));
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
