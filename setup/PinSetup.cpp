/*
 * Turns a pin's assignment into a picture of the window's controls and a command, and back again.
 * ToControls checks the fields and reports the first that fails, and BuildPinCommand hands its
 * result to the builder and returns a command or a problem. FromControls goes the other way, from
 * the controls and the built command to the assignment. Both directions share the name tables, and
 * in several of them the position of a name is the control's index, so reordering such a table
 * changes what is sent. DescribePin gives the line of text for people.
 */
#include "setup/PinSetup.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "base/Gbk.h"
#include "base/StrToInt.h"
#include "base/Translate.h"
#include "keys/Usage.h"

namespace padex::setup {

namespace {

// Searched by value in both directions, so the order is free here, unlike kTriggers and
// kSpecialKeys, where the position is the index.
constexpr std::array<std::pair<Action, std::string_view>, 6> kActions = {{
    {Action::Key, "key"},
    {Action::Hid, "hid"},
    {Action::Media, "media"},
    {Action::Mouse, "mouse"},
    {Action::String, "string"},
    {Action::PcOperation, "pc-operation"},
}};

// The items of cbbIntype, in order.
constexpr std::array<std::string_view, 6> kTriggers = {"low",     "high", "rising",
                                                       "falling", "both", "disabled"};

// The items of RadioGroup1 from item 1 on (item 0 is "无"), then rgfn's F1..F12.
constexpr std::array<std::string_view, 17> kSpecialKeys = {
    "enter", "esc", "delete", "backspace", "insert", "home",  "end", "printscreen", "power",
    "space", "tab", "pageup", "pagedown",  "left",   "right", "up",  "down"};

// ToControls reads positions 0 to 3 as the ctrl, shift, alt and win flags, so this order has to
// match its seen array.
constexpr std::array<std::string_view, 4> kModifiers = {"ctrl", "shift", "alt", "win"};
// rgmouse items 1..3.
constexpr std::array<std::string_view, 3> kButtons = {"left", "middle", "right"};

// Matched by value or by name, never by position. MouseMove::None has no entry, so no name can
// select it.
constexpr std::array<std::pair<keys::MouseMove, std::string_view>, 6> kMoves = {{
    {keys::MouseMove::Up, "up"},
    {keys::MouseMove::Down, "down"},
    {keys::MouseMove::Left, "left"},
    {keys::MouseMove::Right, "right"},
    {keys::MouseMove::UpWheel, "wheel-up"},
    {keys::MouseMove::DownWheel, "wheel-down"},
}};

// Compares exactly, so "Ctrl" does not match "ctrl". A missing name gives -1, which callers must
// test before they use it as an index.
template <size_t N>
int IndexOf(const std::array<std::string_view, N>& names, std::string_view name) {
    for (size_t i = 0; i < N; ++i)
        if (names[i] == name) return int(i);
    return -1;
}

// Accepts "f1" to "f12" and returns 1 to 12. A lone "f" is too short and stays an ordinary
// character for the caller.
std::optional<int> FnIndex(std::string_view name) {
    if (name.size() < 2 || name.size() > 3 || name[0] != 'f') return std::nullopt;
    int n = 0;
    for (char c : name.substr(1)) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    // The leading zero is refused separately, because "f05" would otherwise read as 5 and give one
    // key two spellings.
    if (name[1] == '0' || n < 1 || n > 12) return std::nullopt;
    return n;
}

bool IsSeparator(char c) { return c == ' ' || c == '-' || c == '_' || c == ':'; }

// The hand-typed bytes strictly: pairs of hex digits, separators between them. The pairs in
// the window's form ("00 05 ..."), or empty when the text is not such.
std::optional<std::string> NormalHexBytes(std::string_view text, size_t& count) {
    std::string out;
    count = 0;
    size_t i = 0;
    // Separators may stand between pairs or be left out: "0005-1a" gives "00 05 1A" and a count of
    // 3. A digit left alone at the end, as in "005", is refused. Empty text is accepted with count
    // 0, so callers check the count themselves.
    while (i < text.size()) {
        if (IsSeparator(text[i])) {
            ++i;
            continue;
        }
        // The length test comes first, since it guards the read of text[i + 1].
        if (i + 1 >= text.size() || keys::HexDigitValue(text[i]) > 15 ||
            keys::HexDigitValue(text[i + 1]) > 15)
            return std::nullopt;
        if (!out.empty()) out += ' ';
        out += char(std::toupper(static_cast<unsigned char>(text[i])));
        out += char(std::toupper(static_cast<unsigned char>(text[i + 1])));
        ++count;
        i += 2;
    }
    return out;
}

std::string HexPairs(const uint8_t* bytes, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        if (i) out += ' ';
        out += QString::asprintf("%02X", bytes[i]).toStdString();
    }
    return out;
}

// Blanks and control characters at either end go, as the assign button trims edtHID.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}

QString Utf8(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

}  // namespace

std::string_view ActionName(Action action) {
    for (auto [a, name] : kActions)
        if (a == action) return name;
    return {};
}

std::optional<Action> ActionByName(std::string_view name) {
    for (auto [a, n] : kActions)
        if (n == name) return a;
    return std::nullopt;
}

std::string_view TriggerName(int index) {
    if (index < 0 || index >= int(kTriggers.size())) return {};
    return kTriggers[size_t(index)];
}

std::optional<int> TriggerByName(std::string_view name) {
    const int i = IndexOf(kTriggers, name);
    if (i < 0) return std::nullopt;
    return i;
}

// Stops at the first problem, and problem may be null when the caller wants only the answer.
// Fields that belong to another action are ignored, with the trigger as the exception.
std::optional<keys::AssignControls> ToControls(const PinSetup& p, Problem* problem) {
    const auto refuse = [&](const char* field,
                            std::string why) -> std::optional<keys::AssignControls> {
        if (problem) *problem = Problem{field, std::move(why)};
        return std::nullopt;
    };
    keys::AssignControls c;
    if (p.pin < kMinPin || p.pin > kMaxPin) return refuse("pin", Tr("PinSetup", "引脚超出范围"));
    // The controls count pins from 0, so pins 1 to 11 become 0 to 10.
    c.pinIndex = p.pin - 1;
    const bool keyboard = p.action == Action::Key || p.action == Action::Hid;
    // A negative trigger means none and passes for each action. 0 to 5 pass for Key and Hid only,
    // so a mouse action with trigger 3 is refused.
    if (p.trigger >= int(kTriggers.size()) || (p.trigger >= 0 && !keyboard))
        return refuse("trigger", Tr("PinSetup", "触发方式只用于按键"));
    // The window's default item "下降沿" when the setup names none.
    c.intypeIndex = p.trigger;
    switch (p.action) {
        case Action::Key: {
            c.pageIndex = keys::kKeyboardPage;
            // Serves twice: it catches a repeated modifier in the loop and then supplies the four
            // flags.
            bool seen[kModifiers.size()] = {};
            for (const std::string& m : p.modifiers) {
                const int i = IndexOf(kModifiers, m);
                // The sign is tested first, because an unknown name gives -1 and must not index
                // seen.
                if (i < 0 || seen[i])
                    return refuse("modifiers", Tr("PinSetup", "未知或重复的组合键：") + m);
                seen[i] = true;
            }
            c.ctrl = seen[0];
            c.shift = seen[1];
            c.alt = seen[2];
            c.win = seen[3];
            // An empty key is accepted when there is a modifier, as for ctrl alone. Otherwise
            // names are tried before characters: "enter" gives specialIndex 1, "f5" gives fnIndex
            // 5, and "f" falls through to the single character.
            if (p.key.empty()) {
                if (p.modifiers.empty())
                    return refuse("key", Tr("PinSetup", "没有按键也没有组合键"));
            } else if (const int special = IndexOf(kSpecialKeys, p.key); special >= 0) {
                // Item 0 of the group means no key, so positions move up by one: "esc" at position
                // 1 becomes 2.
                c.specialIndex = special + 1;
            } else if (const std::optional<int> fn = FnIndex(p.key)) {
                c.fnIndex = *fn;
            } else {
                // The length is counted in GBK bytes, so a Chinese character, which takes two, is
                // refused here just as an unknown key name is.
                const std::string gbk = Utf8ToGbk(p.key);
                if (gbk.size() != 1 || keys::CharToUsage(gbk, {}) == keys::NoUsage)
                    return refuse("key", Tr("PinSetup", "未知按键：") + p.key);
                c.input = gbk;
            }
            break;
        }
        case Action::Hid: {
            c.pageIndex = keys::kKeyboardPage;
            size_t count = 0;
            const std::optional<std::string> normal = NormalHexBytes(p.bytes, count);
            // count stops short on malformed text, so it is looked at only once normal is known to
            // hold a value. The limits are in bytes, not in typed characters.
            if (!normal || count < 8 || count > 60)
                return refuse("bytes", Tr("PinSetup", "HID码须为8到60个十六进制字节"));
            c.hidText = *normal;
            break;
        }
        case Action::Media:
            if (p.usage < 0 || p.usage > 255)
                return refuse("usage", Tr("PinSetup", "多媒体键值须为0到255"));
            c.pageIndex = keys::kMultimediaPage;
            c.mmIndex = 0;
            // The usage goes in as decimal text, 205 as "205". FromControls reads it back from the
            // command instead of from this text.
            c.mmHidText = std::to_string(p.usage);
            break;
        case Action::Mouse: {
            c.pageIndex = keys::kMousePage;
            if (!p.button.empty()) {
                const int b = IndexOf(kButtons, p.button);
                // A button and a movement exclude each other. When both are named the setup is
                // refused, with the button as the field at fault.
                if (b < 0 || !p.move.empty())
                    return refuse("button", Tr("PinSetup", "未知鼠标按键：") + p.button);
                c.mouseIndex = b + 1;
                break;
            }
            c.mouseIndex = 0;
            // An empty or unknown name matches nothing and leaves the move as it was, which the
            // None test after the loop catches.
            for (auto [move, name] : kMoves)
                if (name == p.move) c.move = move;
            if (c.move == keys::MouseMove::None)
                return refuse("move", Tr("PinSetup", "未知鼠标动作：") + p.move);
            // Negative amounts are allowed, and both ends, -999 and 999, still pass.
            if (p.amount < -kMaxMouseAmount || p.amount > kMaxMouseAmount)
                return refuse("amount", Tr("PinSetup", "鼠标移动量超出范围"));
            const std::string amount = std::to_string(p.amount);
            // All six fields get the same number, so the one that belongs to c.move holds it
            // without another switch over the moves.
            c.upText = c.downText = c.leftText = c.rightText = c.upWheelText = c.downWheelText =
                amount;
            break;
        }
        case Action::String: {
            c.pageIndex = keys::kStringPage;
            const QString text = QString::fromStdString(p.text);
            const std::string gbk = QStringToGbk(text);
            // Converting to GBK and back shows whether a character was lost. Text that does not
            // return unchanged is refused, so the board never gets an altered string from here.
            if (GbkToQString(gbk) != text)
                return refuse("text", Tr("PinSetup", "字符串含有GBK以外的字符"));
            if (gbk.empty()) return refuse("text", Tr("PinSetup", "字符串为空"));
            // The limit counts bytes: nine Chinese characters of two bytes each make 18 and pass,
            // a tenth makes 20 and is refused.
            if (gbk.size() > kMaxStringBytes)
                return refuse("text", Tr("PinSetup", "字符串超过18个GBK字节"));
            c.str = gbk;
            break;
        }
        case Action::PcOperation:
            c.pageIndex = keys::kPcOperationPage;
            break;
    }
    return c;
}

// Callers test command. problem is filled on each of the three failing paths: a field that
// ToControls refuses, an error from the builder, and a result with nothing to send.
PinCommand BuildPinCommand(const PinSetup& pin) {
    PinCommand out;
    const std::optional<keys::AssignControls> c = ToControls(pin, &out.problem);
    if (!c) return out;
    const keys::AssignResult r = keys::BuildAssignCommand(*c);
    // The builder's own refusals: a string escape that is no number, say.
    const char* field = pin.action == Action::String ? "text" : "action";
    if (r.error) {
        out.problem = Problem{field, *r.error};
        return out;
    }
    if (!r.send) {
        out.problem = Problem{field, Tr("PinSetup", "没有可发送的设置")};
        return out;
    }
    out.command = r.command;
    return out;
}

// The reverse of ToControls. Pin, usage and hand-typed bytes are taken from the built command, so
// the setup holds what was sent for them; the rest comes from the controls.
std::optional<PinSetup> FromControls(const keys::AssignControls& c, const keys::AssignResult& r,
                                     const std::vector<std::string>& lines) {
    if (!r.send || r.error || c.pinIndex < 0) return std::nullopt;
    PinSetup p;
    // The command carries the pin as PinSetup counts it, so nothing is added as it would be with
    // pinIndex.
    p.pin = r.command[1];
    switch (c.pageIndex) {
        case keys::kKeyboardPage: {
            p.trigger = c.intypeIndex;
            const bool modifiers = c.ctrl || c.shift || c.alt || c.win;
            if (c.ctrl) p.modifiers.push_back("ctrl");
            if (c.shift) p.modifiers.push_back("shift");
            if (c.alt) p.modifiers.push_back("alt");
            if (c.win) p.modifiers.push_back("win");
            // The order decides which control wins when several are filled: the typed character,
            // then the special key, then the F keys. With none of them, modifiers alone leave a
            // Key action with an empty key, and without modifiers the entry is taken as Hid.
            if (keys::CharToUsage({}, c.input) != keys::NoUsage) {
                p.key = c.input.substr(0, 1);
            } else if (keys::SpecialKeyUsage(c.specialIndex) != keys::NoUsage) {
                // Undoes the shift made in ToControls: specialIndex 2 gives "esc".
                p.key = kSpecialKeys[size_t(c.specialIndex - 1)];
            } else if (keys::FnKeyUsage(c.fnIndex) != keys::NoUsage) {
                p.key = "f" + std::to_string(c.fnIndex);
            } else if (!modifiers) {
                // The hand-typed form: the bytes as the board got them.
                p.action = Action::Hid;
                p.modifiers.clear();
                const size_t count = keys::ParseHexBytes(Trim(c.hidText), nullptr, 0);
                // The text supplies only the count. The bytes come from the command, starting at
                // offset 4, and at most 60 of them are taken.
                p.bytes = HexPairs(r.command.data() + 4, std::min<size_t>(count, 60));
            }
            break;
        }
        case keys::kMultimediaPage:
            p.action = Action::Media;
            p.usage = r.command[5];
            break;
        case keys::kMousePage:
            p.action = Action::Mouse;
            if (c.mouseIndex > 0) {
                // Indices 1 to 3 are left, middle and right. A higher one has no name to store, so
                // no setup is returned.
                if (c.mouseIndex > int(kButtons.size())) return std::nullopt;
                p.button = kButtons[size_t(c.mouseIndex - 1)];
            } else {
                for (auto [move, name] : kMoves)
                    if (move == c.move) p.move = name;
                // The amount as typed (the builder has read it already).
                const std::string* text = nullptr;
                // Only the field of the chosen move is read. None returns without a setup, which
                // also keeps text from being null when it is read below.
                switch (c.move) {
                    case keys::MouseMove::Up:
                        text = &c.upText;
                        break;
                    case keys::MouseMove::Down:
                        text = &c.downText;
                        break;
                    case keys::MouseMove::Left:
                        text = &c.leftText;
                        break;
                    case keys::MouseMove::Right:
                        text = &c.rightText;
                        break;
                    case keys::MouseMove::UpWheel:
                        text = &c.upWheelText;
                        break;
                    case keys::MouseMove::DownWheel:
                        text = &c.downWheelText;
                        break;
                    case keys::MouseMove::None:
                        return std::nullopt;
                }
                p.amount = TryStrToInt(*text).value_or(0);
            }
            break;
        case keys::kStringPage:
            p.action = Action::String;
            // PinSetup holds text as UTF-8 while the controls hold GBK. The list lines of the next
            // case stay in GBK bytes as they were passed in.
            p.text = GbkToUtf8(c.str);
            break;
        case keys::kPcOperationPage:
            p.action = Action::PcOperation;
            p.lines = lines;
            break;
        default:
            return std::nullopt;
    }
    return p;
}

// Pin 3 with ctrl, s and trigger 3 gives "3: key ctrl+s, falling". SetupApplier cuts the line at
// the first ": ", so a change to that separator must be made there too.
QString DescribePin(const PinSetup& p) {
    QString what = Utf8(ActionName(p.action));
    const auto add = [&](const std::string& s) {
        what += QLatin1Char(' ') + QString::fromStdString(s);
    };
    switch (p.action) {
        case Action::Key: {
            std::string combo;
            // The plus follows each modifier, so a combination without a key keeps it at the end,
            // as in "ctrl+".
            for (const std::string& m : p.modifiers) combo += m + "+";
            add(combo + p.key);
            break;
        }
        case Action::Hid:
            add(p.bytes);
            break;
        case Action::Media:
            add(std::to_string(p.usage));
            break;
        case Action::Mouse:
            if (!p.button.empty())
                add(p.button);
            else
                add("move " + p.move + " " + std::to_string(p.amount));
            break;
        case Action::String:
            add("\"" + p.text + "\"");
            break;
        case Action::PcOperation:
            what += QStringLiteral(" (%1)").arg(p.lines.size());
            break;
    }
    // A trigger of -1 adds nothing, so actions that carry none end after their own words.
    if (p.trigger >= 0) what += QStringLiteral(", ") + Utf8(TriggerName(p.trigger));
    QString line = QStringLiteral("%1: %2").arg(p.pin).arg(what);
    if (!p.time.isEmpty()) line += QStringLiteral("  [%1]").arg(p.time);
    return line;
}

}  // namespace padex::setup
