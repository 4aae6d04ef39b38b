#include "keys/AssignCommand.h"

#include <QCoreApplication>
#include <cstdlib>
#include <iterator>

#include "base/Gbk.h"
#include "base/StrToInt.h"
#include "keys/Usage.h"

namespace padex::keys {

namespace {

using device::CommandReport;

constexpr size_t kPayloadOffset = 4;
// The hand-typed keyboard form stores at most this many bytes: offsets 4..63.
constexpr size_t kPayloadRoom = 64 - kPayloadOffset;
// The string form needs its usages and one closing zero byte after the byte that follows
// them, all inside the command.
constexpr size_t kMaxStringUsages = 64 - kPayloadOffset - 2;

// Blanks and control characters at either end go, as the edit boxes' trimming does.
std::string_view Trim(std::string_view s) {
    size_t b = 0;
    size_t e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return s.substr(b, e - b);
}

// The low 8 bits of a signed value, two's complement.
uint8_t Low8(int64_t v) { return static_cast<uint8_t>(static_cast<uint64_t>(v) & 0xFF); }

void BuildKeyboard(const AssignControls& c, AssignResult& r) {
    CommandReport& cmd = r.command;
    uint8_t modifiers =
        (c.ctrl ? 0x01 : 0) | (c.shift ? 0x02 : 0) | (c.alt ? 0x04 : 0) | (c.win ? 0x08 : 0);
    cmd[4] = modifiers;
    // A typed character wins over a special key, a special key over a function key.
    uint8_t u = CharToUsage({}, c.input);
    if (u == NoUsage) u = SpecialKeyUsage(c.specialIndex);
    if (u == NoUsage) u = FnKeyUsage(c.fnIndex);
    if (u != NoUsage || modifiers != 0) {
        cmd[6] = u == NoUsage ? 0x00 : u;  // a modifier may be assigned alone
        QString echo;
        for (size_t i = 4; i < 12; ++i) echo += QString::asprintf("%02X ", cmd[i]);
        r.hidEcho = echo;
    } else {
        size_t count = ParseHexBytes(Trim(c.hidText), cmd.data() + kPayloadOffset, kPayloadRoom);
        if (count < 8) return;
        r.logBefore.push_back(QStringLiteral("使用手动输入HID键值设置"));
    }
    r.send = true;
    r.logAfter.push_back(QCoreApplication::translate("AssignCommand", "设置按键值..."));
}

void BuildMultimedia(const AssignControls& c, AssignResult& r) {
    CommandReport& cmd = r.command;
    cmd[2] = uint8_t(AssignmentKind::Multimedia);
    cmd[3] = 0x08;
    cmd[4] = 0x01;
    uint8_t u = MultimediaUsage(c.mmIndex);
    if (u == NoUsage) {
        r.logBefore.push_back(QStringLiteral("未识别选项！"));
        u = 0x00;
    }
    cmd[5] = u;
    if (!Trim(c.mmHidText).empty()) {
        // The untrimmed text is converted: a trailing blank is an error the user sees.
        try {
            cmd[5] = Low8(StrToInt(c.mmHidText));
        } catch (const ConvertError& e) {
            r.error = e.what();
            return;
        }
    }
    cmd[6] = 0x00;
    cmd[7] = 0x00;
    r.send = true;
    r.logAfter.push_back(QStringLiteral("设置多媒体值..."));
}

// The amount edit beside the checked movement button.
const std::string& AmountText(const AssignControls& c) {
    switch (c.move) {
        case MouseMove::Up:
            return c.upText;
        case MouseMove::Down:
            return c.downText;
        case MouseMove::Left:
            return c.leftText;
        case MouseMove::Right:
            return c.rightText;
        case MouseMove::UpWheel:
            return c.upWheelText;
        default:
            return c.downWheelText;
    }
}

void BuildMouse(const AssignControls& c, AssignResult& r) {
    CommandReport& cmd = r.command;
    cmd[2] = uint8_t(AssignmentKind::Mouse);
    cmd[3] = 0x04;
    cmd[4] = 0x08;
    cmd[5] = cmd[6] = cmd[7] = 0x00;
    if (c.mouseIndex > 0) {
        r.resetFnAndSpecial = true;
        // Items 左键, 中键, 右键.
        constexpr uint8_t kButtonBits[] = {0x00, 0x01, 0x04, 0x02};
        if (c.mouseIndex < int(std::size(kButtonBits)))
            cmd[4] |= kButtonBits[c.mouseIndex];
        else
            r.logBefore.push_back(QStringLiteral("unknow mouse op"));
        r.send = true;
        r.logAfter.push_back(QStringLiteral("设置鼠标按键"));
        return;
    }
    if (c.move == MouseMove::None) return;
    std::optional<int32_t> amount = TryStrToInt(AmountText(c));
    if (!amount) {
        r.logBefore.push_back(QStringLiteral("参数异常"));
        return;
    }
    // 64-bit arithmetic: negating the most negative 32-bit amount must not overflow.
    const int64_t v = *amount;
    const int64_t rem = v % 128;  // truncated toward zero, same sign as v
    const int shown = int(std::llabs(rem));
    switch (c.move) {
        case MouseMove::None:
            break;
        case MouseMove::Left:
            cmd[4] |= 0x10;
            cmd[5] = Low8(-rem);
            r.amountRewrite = AmountRewrite{c.move, shown};
            break;
        case MouseMove::Right:
            cmd[5] = Low8(rem);
            r.amountRewrite = AmountRewrite{c.move, shown};
            break;
        case MouseMove::Up:
            cmd[6] = Low8(-rem);
            r.amountRewrite = AmountRewrite{c.move, shown};
            break;
        case MouseMove::Down:
            cmd[4] |= 0x20;
            cmd[6] = Low8(rem);
            r.amountRewrite = AmountRewrite{c.move, shown};
            break;
        // The wheel takes the amount unreduced; its edit box keeps the typed text.
        case MouseMove::UpWheel:
            cmd[7] = Low8(v);
            break;
        case MouseMove::DownWheel:
            cmd[7] = Low8(-v);
            break;
    }
    r.send = true;
    r.logAfter.push_back(
        QString::asprintf("设置鼠标移动%X %X %X %X", cmd[4], cmd[5], cmd[6], cmd[7]));
}

std::string ReplaceNewlineEscapes(const std::string& t) {
    std::string out;
    out.reserve(t.size());
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] == '\\' && i + 1 < t.size() && t[i + 1] == 'n') {
            out.push_back('\n');
            ++i;
        } else {
            out.push_back(t[i]);
        }
    }
    return out;
}

void BuildString(const AssignControls& c, AssignResult& r) {
    if (c.str.empty()) return;
    CommandReport& cmd = r.command;
    const std::string text = ReplaceNewlineEscapes(c.str);
    cmd[2] = uint8_t(AssignmentKind::String);
    size_t n = 0;
    size_t i = 0;
    // The window allows 18 characters (36 GBK bytes); a longer text is cut where the command
    // ends rather than written past it.
    while (i < text.size() && n < kMaxStringUsages) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'x') {
            const std::string number = "0x" + text.substr(i + 2, 2);
            try {
                cmd[kPayloadOffset + n] = Low8(StrToInt(number));
            } catch (const ConvertError& e) {
                r.error = e.what();
                return;
            }
            r.logBefore.push_back(QString::asprintf("HEX HID:0x%02X", cmd[kPayloadOffset + n]));
            ++n;
            i += 4;
        } else {
            const std::string_view ch(text.data() + i, 1);
            r.logBefore.push_back(QStringLiteral("字符:") + GbkToQString(ch));
            cmd[kPayloadOffset + n] = CharToUsage(ch, {});
            ++n;
            ++i;
        }
    }
    cmd[3] = uint8_t(n);
    cmd[kPayloadOffset + 1 + n] = 0x00;
    r.logBefore.push_back(QStringLiteral("设置字符串(多键)类型：") + GbkToQString(c.str));
    r.send = true;
}

}  // namespace

CommandReport KeyAssignmentTemplate() {
    CommandReport t{};
    t[0] = 0x10;
    t[3] = 0x08;
    t[6] = 0x40;
    return t;
}

std::string_view FitGbkBytes(std::string_view gbk, size_t maxBytes) {
    size_t end = 0;
    while (end < gbk.size()) {
        const auto b = static_cast<unsigned char>(gbk[end]);
        const size_t n = b >= 0x81 && b <= 0xFE && end + 1 < gbk.size() ? 2 : 1;
        if (end + n > maxBytes) break;
        end += n;
    }
    return gbk.substr(0, end);
}

AssignResult BuildAssignCommand(const AssignControls& c) {
    AssignResult r;
    if (c.pinIndex < 0) {
        r.selectPinBox = true;
        return r;
    }
    r.command = KeyAssignmentTemplate();
    // Widened first: any index a caller passes stays defined.
    r.command[1] = Low8(int64_t(c.pinIndex) + 1);
    if (c.intypeIndex >= 0) r.command[2] |= Low8((int64_t(c.intypeIndex) + 1) << 5);
    switch (c.pageIndex) {
        case kKeyboardPage:
            BuildKeyboard(c, r);
            break;
        case kMultimediaPage:
            BuildMultimedia(c, r);
            break;
        case kMousePage:
            BuildMouse(c, r);
            break;
        case kStringPage:
            BuildString(c, r);
            break;
        case kPcOperationPage:
            r.command[2] = uint8_t(AssignmentKind::PcOperation);
            r.logBefore.push_back(QStringLiteral("设置电脑操作类型"));
            r.send = true;
            r.saveOperationsPin = r.command[1];
            break;
        default:
            break;  // support and script pages: nothing to assign
    }
    return r;
}

}  // namespace padex::keys
