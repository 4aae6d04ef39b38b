/*
 * Checks the byte layout of the commands sent to the board and the decoding of its replies.
 * Commands go from a template through FrameReport, which puts the report ID in front, and on to
 * the trace text. Replies are built as sparse byte maps, passed through Decode, and compared with
 * the log lines, device ID text and pin fields of the ReplyEffect. Offsets in replies count from
 * the reply code at byte 0, without the report ID. Log text depends on the current language, so
 * each decoding through the helper sets one first.
 */
#include "device/Protocol.h"

#include <gtest/gtest.h>

#include <map>

#include "tests/support/Language.h"

namespace padex::device {
namespace {

using Bytes = std::vector<uint8_t>;

// A reply exactly as long as given, on the heap, so that the sanitizer sees any read past it.
ReplyEffect Decode(Bytes data, LanguageVariant language = LanguageVariant::Chinese) {
    // The guard must be a named local: a temporary would be destroyed before DecodeReply picks its
    // texts.
    const test::ScopedLanguage shown(language);
    return DecodeReply(data.data(), data.size());
}

Bytes Data(std::map<size_t, uint8_t> bytes, size_t size = 64) {
    Bytes d(size, 0);
    // at() throws on an offset beyond size, so a mistyped test offset fails instead of writing
    // outside the buffer.
    for (auto [i, v] : bytes) d.at(i) = v;
    return d;
}

std::vector<QString> Lines(std::initializer_list<const char*> utf8) {
    std::vector<QString> out;
    for (const char* s : utf8) out.push_back(QString::fromUtf8(s));
    return out;
}

TEST(CommandTemplates, HoldTheirBytesAndZerosElsewhere) {
    struct Case {
        const char* name;
        CommandReport report;
        std::map<size_t, uint8_t> bytes;
    };
    // Boot and firmware update share code 0x26 in byte 0, so byte 3 alone (0x22 or 0x26) tells
    // them apart.
    const Case cases[] = {
        {"read device ID", ReadDeviceIdTemplate(), {{0, 0x22}, {3, 0x22}}},
        {"read key code", ReadKeyCodeTemplate(), {{0, 0x11}, {3, 0x11}}},
        {"reboot", RebootTemplate(), {{0, 0x25}, {3, 0x25}}},
        {"boot", BootTemplate(), {{0, 0x26}, {3, 0x22}}},
        {"LED", LedTemplate(), {{0, 0x30}, {1, 0x07}, {3, 0x22}}},
        {"factory default", FactoryDefaultTemplate(), {{0, 0x27}, {3, 0x27}}},
        {"firmware update", FirmwareUpdateTemplate(), {{0, 0x26}, {3, 0x26}}},
    };
    for (const Case& c : cases) {
        CommandReport expected{};
        for (auto [i, v] : c.bytes) expected[i] = v;
        EXPECT_EQ(c.report, expected) << c.name;
    }
}

TEST(FrameReport, PutsReportIdZeroBeforeAtMost64CommandBytes) {
    CommandReport cmd = ReadDeviceIdTemplate();
    // The template ends in zeros, so without this mark a lost last byte would go unnoticed.
    cmd[63] = 0xEE;
    const OutputFrame frame = FrameReport(cmd.data(), cmd.size());
    EXPECT_EQ(frame[0], 0);
    EXPECT_TRUE(std::equal(cmd.begin(), cmd.end(), frame.begin() + 1));

    const uint8_t shortCmd[] = {0x2E, 0x0B};
    const OutputFrame shortFrame = FrameReport(shortCmd, 2);
    EXPECT_EQ(shortFrame[1], 0x2E);
    EXPECT_EQ(shortFrame[2], 0x0B);
    EXPECT_TRUE(
        std::all_of(shortFrame.begin() + 3, shortFrame.end(), [](uint8_t b) { return !b; }));

    // Only 64 of the 100 bytes fit behind the report ID, so index 64 holds the last one kept.
    Bytes longCmd(100, 0xAB);
    const OutputFrame clipped = FrameReport(longCmd.data(), longCmd.size());
    EXPECT_EQ(clipped[0], 0);
    EXPECT_EQ(clipped[64], 0xAB);
}

TEST(Traces, ShowEveryByteInUpperCaseHex) {
    const OutputFrame frame = FrameReport(LedTemplate().data(), 64);
    // Two spaces follow the report ID and one follows each data byte, the last included.
    std::string expected = "W 00  30 07 00 22 ";
    for (int i = 4; i < 64; ++i) expected += "00 ";
    EXPECT_EQ(WriteTrace(frame.data(), 65), expected);
    // A failed write shows the report ID alone.
    EXPECT_EQ(WriteTrace(frame.data(), 0), "W 00  ");
    // The length counts the report ID, so 1 means no data, and 0 must not wrap around when the ID
    // is taken off.
    EXPECT_EQ(WriteTrace(frame.data(), 1), "W 00  ");

    const uint8_t data[] = {0x22, 0xab, 0x0f};
    // Here the ID is passed separately, so the size counts data bytes only.
    EXPECT_EQ(ReadTrace(0x00, data, 3), "R 00  22 AB 0F ");
    EXPECT_EQ(ReadTrace(0xFE, data, 0), "R FE  ");
}

TEST(DecodeReply, ConfirmationsLogTheirLine) {
    struct Case {
        uint8_t code;
        LanguageVariant language;
        const char* line;
    };
    const Case cases[] = {
        {0x10, LanguageVariant::Chinese, "设置成功"},
        {0x10, LanguageVariant::English, "Set OK"},
        {0x11, LanguageVariant::Chinese, "读取键值成功，重新插入USB生效"},
        {0x21, LanguageVariant::Chinese, "设置VID/PID成功"},
        {0x27, LanguageVariant::Chinese, "已清空配置，请重新上电"},
    };
    for (const Case& c : cases) {
        const ReplyEffect e = Decode(Data({{0, c.code}}), c.language);
        EXPECT_EQ(e.logLines, Lines({c.line})) << int(c.code);
        EXPECT_FALSE(e.deviceIdText || e.pinIndex || e.runPin) << int(c.code);
    }
}

TEST(DecodeReply, UnknownCodesChangeNothing) {
    for (uint8_t code : {0x00, 0x12, 0x25, 0x26, 0x2E, 0x30, 0xFF}) {
        // Byte 1 holds a usable pin number, so an unknown code wrongly handled as 0x24 or 0x28
        // would show.
        const ReplyEffect e = Decode(Data({{0, code}, {1, 3}}));
        EXPECT_TRUE(e.logLines.empty()) << int(code);
        EXPECT_FALSE(e.deviceIdText || e.pinIndex || e.runPin) << int(code);
    }
}

TEST(DecodeReply, DeviceIdIsLittleEndianUnsigned) {
    // Bytes 4 to 7 give 0x04030201, which is 67305985; the log line keeps them in the order
    // received.
    ReplyEffect e = Decode(Data({{0, 0x22}, {4, 0x01}, {5, 0x02}, {6, 0x03}, {7, 0x04}}));
    EXPECT_EQ(e.deviceIdText, QStringLiteral("67305985"));
    EXPECT_EQ(e.logLines, Lines({"01 02 03 04"}));  // no board information without 8A 99

    // A signed reading would give -1 here.
    e = Decode(Data({{0, 0x22}, {4, 0xFF}, {5, 0xFF}, {6, 0xFF}, {7, 0xFF}}));
    EXPECT_EQ(e.deviceIdText, QStringLiteral("4294967295"));
    EXPECT_EQ(e.logLines, Lines({"FF FF FF FF"}));
}

TEST(DecodeReply, BoardInformationOnlyWithItsMarkerAndOnlyInChinese) {
    // The version takes one hex digit from each of bytes 16 to 19, lowest first: 5 | 0 << 4 | 1 <<
    // 8 | 0 << 12 is 261. Byte 21 is the board type.
    const Bytes info = Data({{0, 0x22},
                             {4, 0x78},
                             {5, 0x56},
                             {6, 0x34},
                             {7, 0x12},
                             {14, 0x8A},
                             {15, 0x99},
                             {16, 0x05},
                             {17, 0x00},
                             {18, 0x01},
                             {19, 0x00},
                             {21, 3}});
    ReplyEffect e = Decode(info);
    EXPECT_EQ(e.deviceIdText, QStringLiteral("305419896"));
    EXPECT_EQ(e.logLines, Lines({"78 56 34 12", "板子类型：3  软件版本：261  "}));

    e = Decode(info, LanguageVariant::English);
    EXPECT_EQ(e.logLines, Lines({"78 56 34 12"}));

    Bytes halfMarker = info;
    halfMarker[15] = 0x98;
    EXPECT_EQ(Decode(halfMarker).logLines.size(), 1u);

    // Digits above 15 overlap the next one: the shifts and ORs are kept as the board expects.
    Bytes wide = info;
    // 0xFF | 0 << 4 | 1 << 8 | 0x0F << 12 gives 0xF1FF: byte 16 spills into the second digit.
    wide[16] = 0xFF;
    wide[19] = 0x0F;
    EXPECT_EQ(Decode(wide).logLines.back(),
              QString::fromUtf8("板子类型：3  软件版本：%1  ").arg(0xF1FF));
}

TEST(DecodeReply, KeysPressedLogEachPinAndSelectTheLast) {
    ReplyEffect e = Decode(Data({{0, 0x23}}));
    EXPECT_TRUE(e.logLines.empty());
    EXPECT_FALSE(e.pinIndex);

    // The offset is the pin number and any non-zero value means pressed. Pin 5 comes last, giving
    // the zero-based index 4.
    e = Decode(Data({{0, 0x23}, {2, 1}, {5, 7}, {11, 1}}));  // pin 11 is never reported
    EXPECT_EQ(e.logLines, Lines({"按键2按下", "按键5按下"}));
    EXPECT_EQ(e.pinIndex, 4);

    e = Decode(Data({{0, 0x23}, {10, 1}}));
    EXPECT_EQ(e.pinIndex, 9);
}

TEST(DecodeReply, PcOperationRunsThePin) {
    ReplyEffect e = Decode(Data({{0, 0x24}, {1, 3}}));
    EXPECT_EQ(e.logLines, Lines({"执行电脑操作3"}));
    // Unlike pinIndex, runPin is the pin number as sent, passed on even at 255.
    EXPECT_EQ(e.runPin, 3);
    EXPECT_FALSE(e.pinIndex);

    e = Decode(Data({{0, 0x24}, {1, 255}}));
    EXPECT_EQ(e.logLines, Lines({"执行电脑操作255"}));
    EXPECT_EQ(e.runPin, 255);
}

TEST(DecodeReply, RemoteKeySelectsItsPinWhenThereIsOne) {
    struct Case {
        uint8_t key;
        int pinIndex;
    };
    // Keys 1 to 11 map to key - 1, the others to -1, yet every key is logged.
    for (Case c :
         {Case{1, 0}, Case{3, 2}, Case{11, 10}, Case{0, -1}, Case{12, -1}, Case{255, -1}}) {
        const ReplyEffect e = Decode(Data({{0, 0x28}, {1, c.key}, {2, 0xA5}}));
        EXPECT_EQ(e.logLines,
                  std::vector{QString::asprintf("红外遥控按键[A5]按下%02X  ", unsigned(c.key))});
        EXPECT_EQ(e.pinIndex, c.pinIndex) << int(c.key);
    }
}

TEST(DecodeReply, ShortRepliesReadMissingBytesAsZero) {
    EXPECT_TRUE(Decode({}).logLines.empty());
    // A null pointer counts as an empty reply, whatever size comes with it.
    EXPECT_TRUE(DecodeReply(nullptr, 5).logLines.empty());

    // With bytes 6 and 7 missing the ID is 0x5678, or 22136.
    ReplyEffect e = Decode({0x22, 0, 0, 0, 0x78, 0x56});
    EXPECT_EQ(e.deviceIdText, QStringLiteral("22136"));
    EXPECT_EQ(e.logLines, Lines({"78 56 00 00"}));

    // The marker is there, the version and type bytes are not.
    e = Decode(Data({{0, 0x22}, {14, 0x8A}, {15, 0x99}}, 16));
    EXPECT_EQ(e.logLines.back(), QString::fromUtf8("板子类型：0  软件版本：0  "));

    e = Decode({0x24});
    EXPECT_EQ(e.runPin, 0);
    e = Decode({0x23, 0, 1});
    EXPECT_EQ(e.pinIndex, 1);
    // The bracketed value comes from byte 2, which is missing here, and the key from byte 1.
    e = Decode({0x28, 2});
    EXPECT_EQ(e.logLines, Lines({"红外遥控按键[00]按下02  "}));
}

}  // namespace
}  // namespace padex::device
