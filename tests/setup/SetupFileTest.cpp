// The setup file read whole and checked whole, its round trip, and the record's bounds.
#include <gtest/gtest.h>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <functional>

#include "../support/Files.h"
#include "base/Gbk.h"
#include "setup/SetupFile.h"
#include "setup/SetupRecord.h"
#include "tests/support/Language.h"

using namespace padex::setup;

namespace {

// Checks the setup file's parser and writer, the per-board record of confirmed pins, and the queue
// that matches confirmations to sent assignments. Parser tests wrap JSON pin entries in a valid
// envelope and look at the error or the parsed pins; the round trip goes from structs to text and
// back. Record tests work on files in a temporary folder, and the queue test passes its own time
// points, so it never has to wait.
PinSetup Pin(int pin, Action action) {
    PinSetup p;
    p.pin = pin;
    p.action = action;
    return p;
}

// A setup file around the given pin entries (JSON text of each).
QByteArray SetupJson(const std::string& pins, int version = 1) {
    // The entries are pasted in unchecked, so broken, repeated or unknown ones reach the parser as
    // they are; a caller with several puts the commas between them.
    return QByteArray::fromStdString("{\"format\": \"padex-setup\", \"version\": " +
                                     std::to_string(version) + ", \"pins\": [" + pins + "]}");
}

// One refused file and the error it must give. An empty pin means the error belongs to the file as
// a whole, as with a wrong version.
struct BadCase {
    const char* name;
    QByteArray json;
    std::optional<int> pin;
    const char* field;
    const char* zh;  // a part of the message, in the Chinese build
    const char* en;  // and in the English one
};

TEST(SetupFile, BadFilesAreRefusedNamingTheFirstBadFieldAndItsPin) {
    const std::string good = R"({"pin": 1, "action": "key", "key": "a"})";
    const std::string longLine(kMaxLineBytes + 1, 'x');
    const std::string longString = "一二三四五六七八九十";  // 20 GBK bytes in 10 characters
    const BadCase cases[] = {
        {"wrong version", SetupJson(good, 2), std::nullopt, "version", "格式版本",
         "format version"},
        {"unknown action", SetupJson(good + R"(, {"pin": 2, "action": "jump"})"), 2, "action",
         "jump", "jump"},
        {"pin out of range", SetupJson(R"({"pin": 12, "action": "key", "key": "a"})"), 12, "pin",
         "1到11", "1 to 11"},
        {"string over 18 GBK bytes",
         SetupJson(R"({"pin": 4, "action": "string", "text": ")" + longString + R"("})"), 4, "text",
         "18个GBK字节", "18 GBK bytes"},
        {"list line over the bound",
         SetupJson(R"({"pin": 5, "action": "pc-operation", "lines": ["a", ")" + longLine +
                   R"("]})"),
         5, "lines", "第2行", "line 2"},
        {"unknown key", SetupJson(R"({"pin": 3, "action": "key", "key": "hyper"})"), 3, "key",
         "hyper", "hyper"},
        {"unknown field", SetupJson(R"({"pin": 3, "action": "media", "usage": 205, "volume": 3})"),
         3, "volume", "未知字段", "unknown field"},
        {"pin given twice", SetupJson(good + "," + good), 1, "pin", "重复", "twice"},
        {"media usage beyond a byte", SetupJson(R"({"pin": 6, "action": "media", "usage": 300})"),
         6, "usage", "0到255", "0 to 255"},
        {"trigger on a mouse action",
         SetupJson(R"({"pin": 7, "action": "mouse", "button": "left", "trigger": "low"})"), 7,
         "trigger", "未知字段", "unknown field"},
        {"hid bytes short", SetupJson(R"({"pin": 8, "action": "hid", "bytes": "00 00 05"})"), 8,
         "bytes", "8到60", "8 to 60"},
        {"string escape without digits",
         SetupJson(R"({"pin": 9, "action": "string", "text": "a\\x"})"), 9, "text", "valid integer",
         "valid integer"},
        {"not JSON", QByteArray("{\"format\": "), std::nullopt, "", "不是JSON", "not JSON"},
        {"another format", QByteArray(R"({"format": "other", "version": 1, "pins": []})"),
         std::nullopt, "format", "padex-setup", "padex-setup"},
    };
    using padex::LanguageVariant;
    // Field and pin must be the same in both languages; just the expected part of the message
    // changes.
    for (const LanguageVariant language : {LanguageVariant::Chinese, LanguageVariant::English}) {
        const padex::test::ScopedLanguage shown(language);
        for (const BadCase& c : cases) {
            const ParsedSetup parsed = ParseSetup(c.json);
            // ASSERT, because the error is dereferenced below.
            ASSERT_TRUE(parsed.error) << c.name;
            // One bad entry empties the whole result: in the "unknown action" case pin 1 is good,
            // yet it must not come back either.
            EXPECT_TRUE(parsed.pins.empty()) << c.name;
            EXPECT_EQ(parsed.error->pin, c.pin) << c.name;
            EXPECT_EQ(parsed.error->problem.field, c.field) << c.name;
            const char* part = language == LanguageVariant::English ? c.en : c.zh;
            EXPECT_NE(parsed.error->problem.message.find(part), std::string::npos)
                << c.name << ": " << parsed.error->problem.message;
        }
    }
}

TEST(SetupFile, EveryActionRoundTripsThroughTheFile) {
    // List lines are held as GBK bytes, unlike the text of pin 7 below, so the round trip also
    // covers their conversion.
    const std::string list0 = padex::Utf8ToGbk("运行程序 |notepad|2");
    std::vector<PinSetup> pins;
    // The callback fills in just the fields its action uses; the rest keep their defaults, and the
    // comparison at the end expects them back that way.
    const auto add = [&](int pin, Action action, const std::function<void(PinSetup&)>& fill) {
        PinSetup p = Pin(pin, action);
        fill(p);
        pins.push_back(p);
    };
    add(1, Action::Key, [](PinSetup& p) {
        p.trigger = 3, p.modifiers = {"ctrl", "shift"}, p.key = "s";
    });
    add(2, Action::Key, [](PinSetup& p) { p.trigger = 0, p.key = "f5"; });
    add(3, Action::Hid, [](PinSetup& p) { p.trigger = 3, p.bytes = "00 00 05 00 00 00 00 00"; });
    add(4, Action::Media, [](PinSetup& p) { p.usage = 205; });
    add(5, Action::Mouse, [](PinSetup& p) { p.button = "right"; });
    add(6, Action::Mouse, [](PinSetup& p) { p.move = "wheel-down", p.amount = 10; });
    // The doubled backslash puts a backslash and an n into the text, two characters and not a line
    // break, so the escape must survive as written.
    add(7, Action::String, [](PinSetup& p) { p.text = "中文ab\\n"; });
    // The empty second line must come back as a line of its own and not be dropped.
    add(8, Action::PcOperation, [&](PinSetup& p) { p.lines = {list0, ""}; });
    // A modifier alone, with no key, is a valid key action.
    add(11, Action::Key, [](PinSetup& p) { p.trigger = 5, p.modifiers = {"win"}; });
    // Index 8 is the ninth entry, pin 11. The others have no time, so a present and an absent time
    // are both carried through.
    pins[8].time = QStringLiteral("2026-12-20T10:00:00Z");
    const QByteArray file = WriteSetup(pins);
    const ParsedSetup back = ParseSetup(file);
    ASSERT_FALSE(back.error) << back.error->text().toStdString();
    EXPECT_EQ(back.pins, pins);
    // Writing the parsed pins again must give the same bytes, so the output depends on the pins
    // alone.
    EXPECT_EQ(WriteSetup(back.pins), file);
}

TEST(SetupFile, AKeyEntryWithoutTriggerTakesTheWindowsDefault) {
    const ParsedSetup parsed = ParseSetup(SetupJson(R"({"pin": 2, "action": "key", "key": "a"})"));
    ASSERT_FALSE(parsed.error);
    ASSERT_EQ(parsed.pins.size(), 1u);
    EXPECT_EQ(TriggerName(parsed.pins[0].trigger), "falling");
    const PinCommand c = BuildPinCommand(parsed.pins[0]);
    ASSERT_TRUE(c.command);
    EXPECT_EQ((*c.command)[2], 0x80);
}

TEST(SetupFile, AFileOverTheBoundIsRefusedUnread) {
    QTemporaryDir dir;
    const QString path = dir.filePath("big.json");
    // One byte over the bound. Blanks are not JSON either, so the test looks for the bound's
    // number in the message to tell a refusal by size from a parse error.
    padex::test::WriteAll(path, std::string(size_t(kMaxSetupFileBytes) + 1, ' '));
    const ParsedSetup parsed = ReadSetupFile(path);
    ASSERT_TRUE(parsed.error);
    EXPECT_NE(parsed.error->problem.message.find(std::to_string(kMaxSetupFileBytes)),
              std::string::npos);
    // Neither a folder nor a missing file reads as a setup.
    EXPECT_TRUE(ReadSetupFile(dir.path()).error);
    EXPECT_TRUE(ReadSetupFile(dir.filePath("none.json")).error);
}

TEST(SetupRecord, KeepsPinsPerBoardMovesThemToTheIdAndBoundsTheBoards) {
    QTemporaryDir dir;
    SetupRecord record(dir.filePath("record.json"));
    PinSetup a = Pin(3, Action::Media);
    a.usage = 205;
    a.time = "2026-12-20T10:00:00Z";
    PinSetup b = a;
    b.usage = 226;
    b.time = "2026-12-20T11:00:00Z";
    // Both entries are for pin 3: usage 226 at 11:00 under the path, 205 at 10:00 under the ID.
    // Only one can remain after the merge.
    ASSERT_TRUE(record.commit(BoardKeyForPath("/dev/hidraw3"), b));
    ASSERT_TRUE(record.commit(BoardKeyForId(7), a));
    // The path's later entry wins over the ID's earlier one when the ID becomes known.
    ASSERT_TRUE(record.identify("/dev/hidraw3", 7));
    EXPECT_EQ(record.pins(BoardKeyForId(7)), std::vector<PinSetup>{b});
    // The entry is moved, not copied: nothing may stay under the path, which another board could
    // later take.
    EXPECT_TRUE(record.pins(BoardKeyForPath("/dev/hidraw3")).empty());
    ASSERT_TRUE(record.clear(BoardKeyForId(7)));
    EXPECT_TRUE(record.pins(BoardKeyForId(7)).empty());

    // A flood of boards: the least recently set go first.
    for (uint32_t id = 0; id < SetupRecord::kMaxBoards + 8; ++id) {
        PinSetup p = a;
        // The seconds are padded to two digits, so id 5 gives 05. Times and commits rise together,
        // which makes board 0 the oldest by either measure.
        p.time = QStringLiteral("2026-12-20T10:00:%1Z").arg(id, 2, 10, QLatin1Char('0'));
        ASSERT_TRUE(record.commit(BoardKeyForId(id), p));
    }
    const std::vector<std::string> kept = record.boards();
    // With kMaxBoards + 8 boards committed, eight have to go: ID 0 is among them, and the last,
    // kMaxBoards + 7, stays.
    EXPECT_EQ(kept.size(), SetupRecord::kMaxBoards);
    EXPECT_TRUE(record.pins(BoardKeyForId(0)).empty());
    EXPECT_FALSE(record.pins(BoardKeyForId(SetupRecord::kMaxBoards + 7)).empty());
}

TEST(SetupRecord, ADamagedRecordIsNeitherReadNorOverwritten) {
    QTemporaryDir dir;
    const QString path = dir.filePath("record.json");
    padex::test::WriteAll(path, "{ not json");
    SetupRecord record(path);
    // A damaged file reads as an empty record, but the commit below must fail rather than start a
    // new record over it.
    EXPECT_TRUE(record.boards().empty());
    QString problem;
    EXPECT_FALSE(record.commit(BoardKeyForId(1), Pin(1, Action::Media), &problem));
    EXPECT_TRUE(problem.contains(path));
    EXPECT_EQ(padex::test::ReadAll(path), "{ not json");

    // One over its bound is not read either.
    const std::string big(size_t(SetupRecord::kMaxFileBytes) + 1, ' ');
    padex::test::WriteAll(path, big);
    EXPECT_FALSE(record.commit(BoardKeyForId(1), Pin(1, Action::Media)));
    // Comparing sizes is enough here, since a freshly written record with one pin would be far
    // shorter than the blanks.
    EXPECT_EQ(QFileInfo(path).size(), qint64(big.size()));
}

TEST(PendingConfirmations, EachConfirmationTakesTheOldestStillWaiting) {
    using Clock = PendingConfirmations::Clock;
    PendingConfirmations pending;
    const Clock::time_point t0{};
    pending.sent("dev", Pin(1, Action::Media), t0);
    // At the confirmation at 2500 ms, pin 1 has waited 2500 ms and pin 2 only 1000 ms, so the case
    // holds as long as the time-out lies between the two.
    pending.sent("dev", Pin(2, Action::Media), t0 + std::chrono::milliseconds(1500));
    // Pin 1 waited beyond the time-out: the late 0x10 confirms pin 2, and pin 1 stays out.
    const auto got = pending.confirmed("dev", t0 + std::chrono::milliseconds(2500));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->pin, 2);
    // A confirmation uses up its entry: pin 2 was taken and pin 1 has expired, so a second one
    // finds nothing.
    EXPECT_FALSE(pending.confirmed("dev", t0 + std::chrono::milliseconds(2600)));
    // Each device has its own queue, so a confirmation from another one matches nothing.
    EXPECT_FALSE(pending.confirmed("other", t0));

    // A flood of unanswered assignments keeps only the latest.
    for (int i = 0; i < 1000; ++i) pending.sent("dev", Pin(1 + i % 11, Action::Media), t0);
    EXPECT_EQ(pending.waiting("dev"), PendingConfirmations::kMaxPending);
}

}  // namespace
