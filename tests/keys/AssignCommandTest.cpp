/*
 * Checks how a snapshot of the assignment window's controls turns into a 64-byte command, log
 * lines and follow-up requests. WindowDefaults() gives the starting controls, each entry from
 * Rows() alters them, and one table-driven test passes the result to BuildAssignCommand() and
 * compares the outcome field by field. Commands are compared as hex text, so Hex() and
 * Expected64() must format bytes alike. Separate tests cover a missing pin, extreme indices, the
 * cutting of GBK text to a byte limit, and the template whose bytes show through in some commands.
 */
#include "keys/AssignCommand.h"

#include <gtest/gtest.h>
#include <climits>

#include <functional>
#include <sstream>

#include "base/Gbk.h"
#include "tests/support/Language.h"

// Readable failures for the log lines.
void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace padex::keys {
namespace {

// The window as it opens: pin "3 P15(脚踏开关)", trigger "下降沿", every group at item 0,
// movement "无" with amounts "10", the string page's "12@ab +;".
AssignControls WindowDefaults(int page) {
    // The fields not set here (input, hidText, mmHidText, move, the modifier flags) keep their
    // defaults from AssignControls, and the silent rows depend on those meaning "nothing chosen".
    AssignControls c;
    // Indices count from 0 while the command carries index + 1, so pin index 2 is the 03 in the
    // second byte of most rows.
    c.pinIndex = 2;
    // On the keyboard page the trigger goes into the third byte as (index + 1) << 5: index 3 gives
    // 4 << 5 = 0x80. The rows of the other pages expect 08, 02, 04 or 05 there, without trigger
    // bits.
    c.intypeIndex = 3;
    c.pageIndex = page;
    c.specialIndex = 0;
    c.fnIndex = 0;
    c.mmIndex = 0;
    c.mouseIndex = 0;
    c.upText = c.downText = c.leftText = c.rightText = c.upWheelText = c.downWheelText = "10";
    c.str = "12@ab +;";
    return c;
}

// Each byte becomes two upper-case digits and a blank, the last byte included. The echo strings in
// Rows() end in a blank for the same reason.
std::string Hex(const device::CommandReport& bytes) {
    std::string s;
    for (uint8_t b : bytes) s += QString::asprintf("%02X ", b).toStdString();
    return s;
}

// "10 03 ..." padded with zero bytes to the full 64, in the form Hex() gives.
std::string Expected64(const char* prefix) {
    // Extraction splits on white space, so leading or trailing blanks in the prefix do no harm.
    std::istringstream in(prefix);
    // The braces zero the whole report; without them the bytes after the prefix would be
    // indeterminate.
    device::CommandReport bytes{};
    size_t n = 0;
    // at() throws if a row lists more pairs than the report holds, so a row that is too long fails
    // instead of writing past the end.
    for (std::string pair; in >> pair;) bytes.at(n++) = uint8_t(std::stoi(pair, nullptr, 16));
    return Hex(bytes);
}

QString Str(const char* utf8) { return QString::fromUtf8(utf8); }

// One case: the page to open, a change to that page's default controls, and what must come out.
// Rows are filled by position, so a new field belongs at the end with a default, or the existing
// rows shift.
struct Row {
    const char* name;
    int page;
    std::function<void(AssignControls&)> set;
    std::optional<std::string> command;  // nullopt: nothing is sent
    // Lines expected in logBefore. They can be present even when nothing is sent, as when a
    // conversion fails after some characters were already logged.
    std::vector<QString> before;
    // Lines expected in logAfter, such as the closing line of the keyboard, multimedia and mouse
    // button cases. The string and PC pages expect none here.
    std::vector<QString> after;
    // The eight bytes from the fifth on, in Hex() form, for a key picked with the controls.
    // Hand-typed rows leave it empty, so they require that no echo is made.
    std::optional<QString> echo = {};
    // The direction and amount to be put back into the window. The rows expect it for the four
    // movements but not for the wheel.
    std::optional<AmountRewrite> rewrite = {};
    std::optional<std::string> error = {};
    bool resets = false;
    // The pin number counted from 1: the PC operation row keeps pin index 2 and expects 3.
    std::optional<int> savePin = {};
    LanguageVariant language = LanguageVariant::Chinese;
};

const QString kSetKey = Str("设置按键值...");
const QString kMm = Str("设置多媒体值...");

// Builds the table, grouped by page: 0 keyboard, 1 multimedia, 2 mouse, 3 string, 4 PC operation,
// then 5 and -1, which do nothing. In the string rows the fourth byte is the number of usages, and
// a character typed with Shift has bit 7 set: "@" is 0x1F | 0x80 = 9F.
std::vector<Row> Rows() {
    // The row's lambda captures this string by copy, since the lambda outlives this function's
    // locals.
    std::string sixtyFour;  // 64 hand-typed pairs 00 01 .. 3F: only 60 fit
    for (int i = 0; i < 64; ++i) sixtyFour += QString::asprintf("%02X ", i).toStdString();
    std::string sixty;
    for (int i = 0; i < 60; ++i) sixty += QString::asprintf("%02X ", i).toStdString();
    // Four header bytes and 60 typed ones fill the 64 exactly; the pairs 3C to 3F are dropped.
    const std::string sixtyExpected = "10 03 80 08 " + sixty;
    // 3A is 58, the count of usages after cutting, not the 60 characters typed. With the header
    // that makes 62 bytes, so Expected64() adds two zeros.
    std::string longStringExpected = "10 03 04 3A";
    for (int i = 0; i < 58; ++i) longStringExpected += " 04";
    std::vector<QString> longStringLines(58, Str("字符:a"));
    // The summary line shows the text uncut, all 60 characters, although only 58 were logged one
    // by one and sent.
    longStringLines.push_back(Str("设置字符串(多键)类型：") + QString(60, 'a'));

    return {
        // ---- keyboard ----
        {"key a, pin 1",
         0,
         [](auto& c) {
             c.pinIndex = 0;
             c.input = "a";
         },
         "10 01 80 08 00 00 04 00",
         {},
         {kSetKey},
         Str("00 00 04 00 00 00 00 00 ")},
        {"key Ctrl+Shift+1",
         0,
         [](auto& c) {
             // The modifiers add up in the fifth byte: Ctrl 01 + Shift 02 = 03. The rows below
             // show Alt as 04 and Win as 08.
             c.ctrl = c.shift = true;
             c.input = "1";
         },
         "10 03 80 08 03 00 1E 00",
         {},
         {kSetKey},
         Str("03 00 1E 00 00 00 00 00 ")},
        {"key Ctrl+Shift+!",
         0,
         [](auto& c) {
             // "!" shares the key of "1", usage 1E, and gets bit 7 on top: 1E | 80 = 9E. The mark
             // comes from the character, as "1" with the same Shift flag stays 1E.
             c.ctrl = c.shift = true;
             c.input = "!";
         },
         "10 03 80 08 03 00 9E 00",
         {},
         {kSetKey},
         Str("03 00 9E 00 00 00 00 00 ")},
        {"key Win alone",
         0,
         [](auto& c) { c.win = true; },
         "10 03 80 08 08 00 00 00",
         {},
         {kSetKey},
         Str("08 00 00 00 00 00 00 00 ")},
        {"key Alt alone",
         0,
         [](auto& c) { c.alt = true; },
         "10 03 80 08 04 00 00 00",
         {},
         {kSetKey},
         Str("04 00 00 00 00 00 00 00 ")},
        {"key special Insert",
         0,
         [](auto& c) { c.specialIndex = 5; },
         "10 03 80 08 00 00 49 00",
         {},
         {kSetKey},
         Str("00 00 49 00 00 00 00 00 ")},
        {"key character wins over special",
         0,
         [](auto& c) {
             // Item 5 alone would give 49; the typed "x" gives 1B and replaces it.
             c.specialIndex = 5;
             c.input = "x";
         },
         "10 03 80 08 00 00 1B 00",
         {},
         {kSetKey},
         Str("00 00 1B 00 00 00 00 00 ")},
        {"key special wins over fn",
         0,
         [](auto& c) {
             // Fn item 12 alone would give 45, so the 28 can only come from the special key.
             c.specialIndex = 1;
             c.fnIndex = 12;
         },
         "10 03 80 08 00 00 28 00",
         {},
         {kSetKey},
         Str("00 00 28 00 00 00 00 00 ")},
        {"key F12",
         0,
         [](auto& c) { c.fnIndex = 12; },
         "10 03 80 08 00 00 45 00",
         {},
         {kSetKey},
         Str("00 00 45 00 00 00 00 00 ")},
        {"key trigger low level",
         0,
         [](auto& c) {
             // (0 + 1) << 5 = 0x20, the lowest trigger value a selected item gives.
             c.intypeIndex = 0;
             c.input = "a";
         },
         "10 03 20 08 00 00 04 00",
         {},
         {kSetKey},
         Str("00 00 04 00 00 00 00 00 ")},
        {"key no trigger selected",
         0,
         [](auto& c) {
             // -1 + 1 = 0 leaves the trigger bits clear and the command is still sent, unlike a
             // pin index of -1, which stops everything.
             c.intypeIndex = -1;
             c.input = "a";
         },
         "10 03 00 08 00 00 04 00",
         {},
         {kSetKey},
         Str("00 00 04 00 00 00 00 00 ")},
        {"key English closing line",
         0,
         [](auto& c) { c.input = "a"; },
         "10 03 80 08 00 00 04 00",
         {},
         {Str("Set Key...")},
         Str("00 00 04 00 00 00 00 00 "),
         {},
         {},
         false,
         {},
         LanguageVariant::English},
        {"key hand-typed",
         0,
         [](auto& c) { c.hidText = "00 00 05 00 00 00 00 00"; },
         "10 03 80 08 00 00 05 00 00 00 00 00",
         {Str("使用手动输入HID键值设置")},
         {kSetKey}},
        {"key hand-typed, trimmed first",
         0,
         [](auto& c) { c.hidText = "\t 01 02 03 04 05 06 07 08 \r\n"; },
         "10 03 80 08 01 02 03 04 05 06 07 08",
         {Str("使用手动输入HID键值设置")},
         {kSetKey}},
        {"key hand-typed, only 60 of 64 pairs fit",
         0,
         [sixtyFour](auto& c) { c.hidText = sixtyFour; },
         sixtyExpected,
         {Str("使用手动输入HID键值设置")},
         {kSetKey}},
        {"key hand-typed, four pairs: silent",
         0,
         [](auto& c) { c.hidText = "00 00 05 00"; },
         std::nullopt,
         {},
         {}},
        {"key nothing chosen, edtHID empty: silent", 0, [](auto&) {}, std::nullopt, {}, {}},

        // ---- multimedia ----
        {"mm default Mute", 1, [](auto&) {}, "10 03 08 08 01 E2 00 00", {}, {kMm}},
        {"mm Play/Pause", 1, [](auto& c) { c.mmIndex = 6; }, "10 03 08 08 01 CD 00 00", {}, {kMm}},
        {"mm typed 205",
         1,
         [](auto& c) { c.mmHidText = "205"; },
         "10 03 08 08 01 CD 00 00",
         {},
         {kMm}},
        {"mm typed 300 keeps the low byte",
         1,
         [](auto& c) { c.mmHidText = "300"; },
         "10 03 08 08 01 2C 00 00",
         {},
         {kMm}},
        {"mm typed $E9 with a leading blank",
         1,
         [](auto& c) { c.mmHidText = " $E9"; },
         "10 03 08 08 01 E9 00 00",
         {},
         {kMm}},
        {"mm blank edtmmhid keeps the radio choice",
         1,
         [](auto& c) { c.mmHidText = "  "; },
         "10 03 08 08 01 E2 00 00",
         {},
         {kMm}},
        {"mm trailing blank is a conversion error",
         1,
         [](auto& c) { c.mmHidText = "12 "; },
         std::nullopt,
         {},
         {},
         {},
         {},
         "'12 ' is not a valid integer value"},
        {"mm no item",
         1,
         [](auto& c) { c.mmIndex = -1; },
         "10 03 08 08 01 00 00 00",
         {Str("未识别选项！")},
         {kMm}},
        {"mm no item and a bad number: the earlier line stays",
         1,
         [](auto& c) {
             // The item is looked up before the number is converted, so its warning is already
             // logged when the conversion fails; the closing line and the command are then
             // missing.
             c.mmIndex = -1;
             c.mmHidText = "abc";
         },
         std::nullopt,
         {Str("未识别选项！")},
         {},
         {},
         {},
         "'abc' is not a valid integer value"},

        // ---- mouse ----
        {"mouse right button",
         2,
         [](auto& c) { c.mouseIndex = 3; },
         "10 03 02 04 0A 00 00 00",
         {},
         {Str("设置鼠标按键")},
         {},
         {},
         {},
         true},
        {"mouse left button",
         2,
         [](auto& c) { c.mouseIndex = 1; },
         "10 03 02 04 09 00 00 00",
         {},
         {Str("设置鼠标按键")},
         {},
         {},
         {},
         true},
        {"mouse middle button wins over a movement",
         2,
         [](auto& c) {
             // Button items are not in bit order: items 1, 2 and 3 give 09, 0C and 0A, that is 08
             // plus 1, 4 and 2.
             c.mouseIndex = 2;
             c.move = MouseMove::Left;
         },
         "10 03 02 04 0C 00 00 00",
         {},
         {Str("设置鼠标按键")},
         {},
         {},
         {},
         true},
        {"mouse move left 10",
         2,
         [](auto& c) { c.move = MouseMove::Left; },
         "10 03 02 04 18 F6 00 00",
         {},
         {Str("设置鼠标移动18 F6 0 0")},
         {},
         AmountRewrite{MouseMove::Left, 10}},
        {"mouse move down 10",
         2,
         [](auto& c) { c.move = MouseMove::Down; },
         "10 03 02 04 28 00 0A 00",
         {},
         {Str("设置鼠标移动28 0 A 0")},
         {},
         AmountRewrite{MouseMove::Down, 10}},
        {"mouse move up 10",
         2,
         [](auto& c) { c.move = MouseMove::Up; },
         "10 03 02 04 08 00 F6 00",
         {},
         {Str("设置鼠标移动8 0 F6 0")},
         {},
         AmountRewrite{MouseMove::Up, 10}},
        {"mouse wheel down 10",
         2,
         [](auto& c) { c.move = MouseMove::DownWheel; },
         "10 03 02 04 08 00 00 F6",
         {},
         {Str("设置鼠标移动8 0 0 F6")}},
        {"mouse move right 200 reduces to 72",
         2,
         [](auto& c) {
             // 200 does not fit a signed byte; 200 - 128 = 72 = 0x48 is sent, and the same 72 goes
             // back into the window.
             c.move = MouseMove::Right;
             c.rightText = "200";
         },
         "10 03 02 04 08 48 00 00",
         {},
         {Str("设置鼠标移动8 48 0 0")},
         {},
         AmountRewrite{MouseMove::Right, 72}},
        {"mouse move left -10",
         2,
         [](auto& c) {
             // Left negates the amount, so 10 is sent as F6 and -10 as 0A. The first data byte
             // stays 18 because it follows the direction, not the sign, and the window gets back
             // 10 without the sign.
             c.move = MouseMove::Left;
             c.leftText = "-10";
         },
         "10 03 02 04 18 0A 00 00",
         {},
         {Str("设置鼠标移动18 A 0 0")},
         {},
         AmountRewrite{MouseMove::Left, 10}},
        {"mouse move down -10",
         2,
         [](auto& c) {
             // Down sends the amount as it is, so -10 becomes F6, while 28 still marks the
             // direction.
             c.move = MouseMove::Down;
             c.downText = "-10";
         },
         "10 03 02 04 28 00 F6 00",
         {},
         {Str("设置鼠标移动28 0 F6 0")},
         {},
         AmountRewrite{MouseMove::Down, 10}},
        {"mouse wheel up 200 is not reduced",
         2,
         [](auto& c) {
             // C8 is 200 unchanged, where a movement to the right would have been reduced to 72;
             // no rewrite is expected either.
             c.move = MouseMove::UpWheel;
             c.upWheelText = "200";
         },
         "10 03 02 04 08 00 00 C8",
         {},
         {Str("设置鼠标移动8 0 0 C8")}},
        {"mouse wheel down at the 32-bit minimum",
         2,
         [](auto& c) {
             // Wheel down negates the amount, and the negative of this one does not fit in 32
             // bits. The low byte is 00 either way, and the command must still go out.
             c.move = MouseMove::DownWheel;
             c.downWheelText = "-2147483648";
         },
         "10 03 02 04 08 00 00 00",
         {},
         {Str("设置鼠标移动8 0 0 0")}},
        {"mouse no button, no movement: silent", 2, [](auto&) {}, std::nullopt, {}, {}},
        {"mouse bad amount",
         2,
         [](auto& c) {
             // A bad amount is reported by a log line alone and leaves error empty, whereas a bad
             // number on the multimedia or string page is reported through error.
             c.move = MouseMove::Up;
             c.upText = "abc";
         },
         std::nullopt,
         {Str("参数异常")},
         {}},

        // ---- string ----
        {"string default",
         3,
         [](auto&) {},
         "10 03 04 08 1E 1F 9F 04 05 2C AE 33",
         {Str("字符:1"), Str("字符:2"), Str("字符:@"), Str("字符:a"), Str("字符:b"), Str("字符: "),
          Str("字符:+"), Str("字符:;"), Str("设置字符串(多键)类型：12@ab +;")},
         {}},
        {"string hex escape",
         3,
         [](auto& c) { c.str = "\\x3D"; },
         "10 03 04 01 3D 00 00 00",
         {Str("HEX HID:0x3D"), Str("设置字符串(多键)类型：\\x3D")},
         {}},
        {"string escape takes two characters, a last one takes one",
         3,
         [](auto& c) { c.str = "\\x123\\x7"; },
         "10 03 04 03 12 20 07 00 00",
         {Str("HEX HID:0x12"), Str("字符:3"), Str("HEX HID:0x07"),
          Str("设置字符串(多键)类型：\\x123\\x7")},
         {}},
        {"string a and a newline escape",
         3,
         [](auto& c) { c.str = "a\\n"; },
         "10 03 04 02 04 28 40 00",
         {Str("字符:a"), Str("字符:\n"), Str("设置字符串(多键)类型：a\\n")},
         {}},
        {"string ab keeps the template's 0x40",
         3,
         [](auto& c) { c.str = "ab"; },
         "10 03 04 02 04 05 40 00",
         {Str("字符:a"), Str("字符:b"), Str("设置字符串(多键)类型：ab")},
         {}},
        {"string GBK character: each byte on its own",
         3,
         [](auto& c) { c.str = "\xD6\xD0"; },  // 中
         "10 03 04 02 FF FF 40 00",
         {Str("字符:\xEF\xBF\xBD"), Str("字符:\xEF\xBF\xBD"), Str("设置字符串(多键)类型：中")},
         {}},
        {"string escape without digits",
         3,
         [](auto& c) { c.str = "ab\\x"; },
         std::nullopt,
         {Str("字符:a"), Str("字符:b")},
         {},
         {},
         {},
         "'0x' is not a valid integer value"},
        {"string escape with a bad digit",
         3,
         [](auto& c) { c.str = "\\xG1"; },
         std::nullopt,
         {},
         {},
         {},
         {},
         "'0xG1' is not a valid integer value"},
        {"string empty: silent", 3, [](auto& c) { c.str.clear(); }, std::nullopt, {}, {}},
        {"string longer than the command is cut at 58 usages",
         3,
         [](auto& c) { c.str = std::string(60, 'a'); },
         longStringExpected,
         longStringLines,
         {}},

        // ---- PC operation and the rest ----
        {"pc operation for pin 3",
         4,
         [](auto& c) { c.intypeIndex = 0; },
         "10 03 05 08 00 00 40 00",
         {Str("设置电脑操作类型")},
         {},
         {},
         {},
         {},
         false,
         3},
        {"support page does nothing", 5, [](auto& c) { c.input = "a"; }, std::nullopt, {}, {}},
        {"no active page does nothing", -1, [](auto& c) { c.input = "a"; }, std::nullopt, {}, {}},
    };
}

TEST(BuildAssignCommand, EachCaseByteForByte) {
    for (const Row& row : Rows()) {
        // Names the row in each failure message; all rows share the same assertions.
        SCOPED_TRACE(row.name);
        AssignControls c = WindowDefaults(row.page);
        row.set(c);
        // Must be set before the call below, because the expected log texts depend on the
        // language: the same closing line is "设置按键值..." or "Set Key...".
        const test::ScopedLanguage shown(row.language);
        AssignResult r = BuildAssignCommand(c);
        EXPECT_FALSE(r.selectPinBox);
        EXPECT_EQ(r.send, row.command.has_value());
        // The bytes are compared only when a command is due; for silent and failing rows the
        // content of r.command is left open.
        if (row.command) {
            EXPECT_EQ(Hex(r.command), Expected64(row.command->c_str()));
        }
        EXPECT_EQ(r.logBefore, row.before);
        EXPECT_EQ(r.logAfter, row.after);
        EXPECT_EQ(r.hidEcho, row.echo);
        EXPECT_EQ(r.amountRewrite.has_value(), row.rewrite.has_value());
        // EXPECT_EQ does not stop the test, so this guard keeps a missing rewrite from being
        // dereferenced after the check above has failed.
        if (r.amountRewrite && row.rewrite) {
            EXPECT_EQ(r.amountRewrite->direction, row.rewrite->direction);
            EXPECT_EQ(r.amountRewrite->value, row.rewrite->value);
        }
        EXPECT_EQ(r.error, row.error);
        EXPECT_EQ(r.resetFnAndSpecial, row.resets);
        EXPECT_EQ(r.saveOperationsPin, row.savePin);
    }
}

TEST(BuildAssignCommand, NoPinSelectedOnlyAsksForOne) {
    for (int page = 0; page <= 4; ++page) {
        AssignControls c = WindowDefaults(page);
        c.pinIndex = -1;
        // Gives the keyboard page something to send, so its silence here is due to the missing pin
        // and not to an empty choice.
        c.input = "a";
        AssignResult r = BuildAssignCommand(c);
        EXPECT_TRUE(r.selectPinBox);
        EXPECT_FALSE(r.send);
        EXPECT_TRUE(r.logBefore.empty() && r.logAfter.empty());
        EXPECT_FALSE(r.saveOperationsPin || r.error || r.hidEcho);
    }
}

// Found by fuzzing: the pin and trigger bytes are the low 8 bits of index + 1 for any index.
TEST(BuildAssignCommand, LargestIndicesKeepTheirLowBits) {
    AssignControls c = WindowDefaults(4);
    // Index + 1 is 0x80000000, whose low byte is 00. The sum does not fit a signed int, so it has
    // to be formed in unsigned arithmetic.
    c.pinIndex = INT_MAX;
    c.intypeIndex = INT_MAX;
    AssignResult r = BuildAssignCommand(c);
    EXPECT_EQ(r.command[1], 0x00);
    EXPECT_EQ(r.command[2], 0x05);  // the trigger bits (0x80000000 << 5) fall out of the byte
}

TEST(FitGbkBytes, CutsOnCharacterBoundaries) {
    const std::string zhong = Utf8ToGbk("中");  // D6 D0
    // text is raw GBK, and max counts bytes, not characters.
    struct Case {
        std::string text;
        size_t max;
        std::string fit;
    } cases[] = {
        {"12@ab +;", 8, "12@ab +;"},
        {"12@ab +;x", 8, "12@ab +;"},
        {zhong + zhong, 4, zhong + zhong},
        {zhong + zhong, 3, zhong},  // never half a character
        {"a" + zhong, 2, "a"},
        {"\x80" + zhong, 3, "\x80" + zhong},  // 0x80 stands alone
        {"ab\xD6", 3, "ab\xD6"},              // a lead byte at the very end is one byte
        {"", 18, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FitGbkBytes(c.text, c.max), c.fit) << c.text << " " << c.max;
    // Eleven two-byte characters are 22 bytes; a limit of 18 falls on a boundary and keeps nine of
    // them whole.
    std::string eleven;
    for (int i = 0; i < 11; ++i) eleven += zhong;
    EXPECT_EQ(FitGbkBytes(eleven, 18).size(), 18u);
}

TEST(KeyAssignmentTemplate, IsTheFixedImage) {
    // The 40 in the seventh byte survives where a page does not write there: the PC operation row
    // and the two-usage string rows expect it, while a third usage overwrites it. The row with the
    // single usage 3D expects 00 in that place.
    EXPECT_EQ(Hex(KeyAssignmentTemplate()), Expected64("10 00 00 08 00 00 40 00"));
}

}  // namespace
}  // namespace padex::keys
