// The setup commands run against a board: applying pin by pin on its confirmations, the
// record and pin files only for confirmed pins, nothing sent from a bad file, and a setup
// carried from one simulated board to another.
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>
#include <set>

#include "../support/Files.h"
#include "../support/SpinUntil.h"
#include "base/Gbk.h"
#include "base/Language.h"
#include "device/SimulatedController.h"
#include "setup/SetupCommand.h"
#include "setup/SetupFile.h"
#include "setup/SetupRecord.h"

using namespace padex;
using namespace padex::setup;

namespace {

// One board that answers the device ID and confirms the assignments of chosen pins only.
class FakeLink : public BoardLink {
public:
    std::vector<std::string> paths = {"/dev/hidraw7"};
    // What inaccessible() reports; set together with empty paths, it stands for a board that is
    // present but cannot be opened.
    int blocked = 0;
    std::set<int> confirms;  // pins whose 0x10 the board answers
    std::vector<device::CommandReport> sent;

    std::vector<std::string> attached() override { return paths; }
    int inaccessible() override { return blocked; }
    // The stored callback doubles as the open flag: send fails while it is empty, and close
    // empties it.
    bool open(size_t index, ReplyEvent onReply) override {
        if (index >= paths.size()) return false;
        reply_ = std::move(onReply);
        return true;
    }
    // Each command is recorded before the choice of an answer, so sent also holds the unanswered
    // ones. A silent pin still returns true; the session can learn of it only by its time-out.
    bool send(const device::CommandReport& c) override {
        if (!reply_) return false;
        sent.push_back(c);
        std::vector<uint8_t> answer(64, 0);
        if (c[0] == 0x22) {
            // Byte 4 carries the ID, 0x2A, which is the 42 the tests look up in the record.
            answer = {0x22, 0, 0, 0, 0x2A, 0, 0, 0};
            // The assignment above shrank the answer to 8 bytes; this brings it back to a full
            // 64-byte report.
            answer.resize(64, 0);
        } else if (c[0] == 0x10 && confirms.count(c[1])) {
            // The confirmation names no pin, so the session must tell from its own sending order
            // which one is meant.
            answer[0] = 0x10;
        } else {
            return true;
        }
        // Later, as the board's reader hands it over.
        QTimer::singleShot(1, [this, answer] {
            // Checked again, because the session may have closed the link between the send and
            // this timer.
            if (reply_) reply_(answer.data(), answer.size());
        });
        return true;
    }
    void close() override { reply_ = nullptr; }

private:
    ReplyEvent reply_;
};

// A status of -1 means the session has not finished, or was never started because the arguments
// did not parse.
struct Outcome {
    int status = -1;
    QStringList out, err;
};

// Runs one command line to its end as a blocking call: parses it, connects the session's signals
// to the outcome and spins the event loop until finished gives a status of 0 or more. The record
// and the pin files both go into dir, so successive runs on one folder share them.
Outcome RunRequest(BoardLink& link, const QStringList& args, const QString& dir,
                   int timeoutMs = 200) {
    const ParsedRequest parsed = ParseSetupRequest(args, dir);
    Outcome r;
    if (!parsed.request) {
        r.err << parsed.error;
        return r;
    }
    SetupSession::Config config;
    config.recordFile = QDir(dir).filePath("record.json");
    config.sideDir = dir + "/";
    config.replyTimeoutMs = timeoutMs;
    config.confirmTimeoutMs = timeoutMs;
    SetupSession session(link, config);
    // The connections must be in place before run, or a line emitted during that call would be
    // lost. The outcome is declared before the session and so outlives the lambdas that refer to
    // it.
    QObject::connect(&session, &SetupSession::out, [&](const QString& l) { r.out << l; });
    QObject::connect(&session, &SetupSession::err, [&](const QString& l) { r.err << l; });
    QObject::connect(&session, &SetupSession::finished, [&](int s) { r.status = s; });
    session.run(*parsed.request);
    EXPECT_TRUE(test::SpinUntil([&] { return r.status >= 0; }, 20));
    return r;
}

QString Utf8(const char* s) { return QString::fromUtf8(s); }

TEST(SetupSession, OnlyPinsTheBoardConfirmsAreRecordedAndGetTheirList) {
    QTemporaryDir dir;
    const QString file = dir.filePath("three.json");
    test::WriteAll(file, R"({"format": "padex-setup", "version": 1, "pins": [
        {"pin": 1, "action": "key", "key": "a"},
        {"pin": 2, "action": "pc-operation", "lines": ["运行程序 |notepad|2"]},
        {"pin": 3, "action": "pc-operation", "lines": ["按下键盘 |a|1"]}]})");
    FakeLink board;
    // Pin 2 stays silent, so its time-out has to pass before pin 3 gets its turn.
    board.confirms = {1, 3};
    const Outcome r = RunRequest(board, {"--apply", file}, dir.path());
    // Two pins are set, but a single unconfirmed one is enough to make the whole command fail.
    EXPECT_EQ(r.status, 1);
    // The ID first, then each pin's command in turn, the unanswered one included.
    ASSERT_EQ(board.sent.size(), 4u);
    EXPECT_EQ(board.sent[0][0], 0x22);
    for (int pin = 1; pin <= 3; ++pin) {
        EXPECT_EQ(board.sent[size_t(pin)][0], 0x10);
        EXPECT_EQ(board.sent[size_t(pin)][1], pin);
    }
    // A new SetupRecord reads the file from disk, so this shows what was saved and not what the
    // session held in memory.
    const std::vector<PinSetup> kept =
        SetupRecord(QDir(dir.path()).filePath("record.json")).pins(BoardKeyForId(42));
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].pin, 1);
    EXPECT_EQ(kept[1].pin, 3);
    EXPECT_FALSE(kept[1].time.isEmpty());
    // Pin 2's list was valid; its file is missing solely because the board never confirmed the
    // pin.
    EXPECT_FALSE(QFile::exists(dir.filePath("2.txt")));
    // The pin file holds the line in GBK, ended by CR LF, though the setup file gave it in UTF-8.
    EXPECT_EQ(test::ReadAll(dir.filePath("3.txt")), Utf8ToGbk("按下键盘 |a|1") + "\r\n");
    EXPECT_TRUE(r.out.last().contains(CurrentLanguage() == LanguageVariant::English
                                          ? QStringLiteral("pins set 1, 3; pins not set 2")
                                          : Utf8("已设置引脚 1, 3；未设置引脚 2")))
        << r.out.join('\n').toStdString();
}

TEST(SetupSession, NothingIsSentFromAFileThatDoesNotValidate) {
    QTemporaryDir dir;
    const QString file = dir.filePath("bad.json");
    // The first two pins are good; the third is not, so none of them goes out.
    test::WriteAll(file, R"({"format": "padex-setup", "version": 1, "pins": [
        {"pin": 1, "action": "key", "key": "a"}, {"pin": 2, "action": "media", "usage": 205},
        {"pin": 3, "action": "mouse", "move": "sideways", "amount": 1}]})");
    FakeLink board;
    // The board would confirm all three pins, so an empty sent list can only come from the refused
    // file.
    board.confirms = {1, 2, 3};
    const Outcome r = RunRequest(board, {"--apply", file}, dir.path());
    EXPECT_EQ(r.status, 1);
    // Not even the ID query may go out, so the file has to be checked before the board is
    // addressed.
    EXPECT_TRUE(board.sent.empty());
    ASSERT_FALSE(r.err.isEmpty());
    EXPECT_TRUE(r.err.first().contains("move")) << r.err.first().toStdString();
    EXPECT_TRUE(r.err.first().contains("3")) << r.err.first().toStdString();
}

TEST(SetupSession, ListSaysWhyNoBoardIsThere) {
    QTemporaryDir dir;
    FakeLink none;
    none.paths.clear();
    // The plain case, with no board and none blocked; its message is compared with the blocked one
    // below.
    Outcome r = RunRequest(none, {"--list"}, dir.path());
    EXPECT_EQ(r.status, 1);
    ASSERT_EQ(r.err.size(), 1);
    none.blocked = 1;
    const Outcome blocked = RunRequest(none, {"--list"}, dir.path());
    EXPECT_EQ(blocked.status, 1);
    ASSERT_EQ(blocked.err.size(), 1);
    EXPECT_TRUE(blocked.err[0].contains("udev")) << blocked.err[0].toStdString();
    // The two causes must give different messages, since just one of them is about access rights.
    EXPECT_NE(blocked.err[0], r.err[0]);
}

// The record's file without its times, which differ between the two boards.
QByteArray WithoutTimes(const QString& path) {
    QJsonObject top =
        QJsonDocument::fromJson(QByteArray::fromStdString(test::ReadAll(path))).object();
    QJsonArray pins;
    for (const QJsonValue& v : top.value("pins").toArray()) {
        QJsonObject o = v.toObject();
        // The time must be there before it is removed, so an export that leaves it out fails here
        // instead of passing as equal.
        EXPECT_TRUE(o.contains("time"));
        o.remove("time");
        pins.append(o);
    }
    // Inserting under an existing key replaces its value, so the other top-level fields stay and
    // are compared as well.
    top.insert("pins", pins);
    return QJsonDocument(top).toJson();
}

TEST(SetupSession, ASetupCarriedToASecondBoardExportsTheSame) {
    QTemporaryDir dir;
    // Two boards with consecutive IDs; --board picks the target of each run by that ID.
    device::SimulatedController boards(nullptr, 2);
    ControllerLink link(boards);
    const QString first = QString::number(device::SimulatedController::kDeviceId);
    const QString second = QString::number(device::SimulatedController::kDeviceId + 1);
    const QString plan = dir.filePath("plan.json");
    test::WriteAll(plan, R"({"format": "padex-setup", "version": 1, "pins": [
        {"pin": 1, "action": "key", "modifiers": ["ctrl"], "key": "s", "trigger": "rising"},
        {"pin": 2, "action": "hid", "bytes": "00 00 05 00 00 00 00 00"},
        {"pin": 3, "action": "pc-operation", "lines": ["运行程序 |notepad|2", "按下键盘 |[ENTER]|1"]},
        {"pin": 5, "action": "media", "usage": 226},
        {"pin": 6, "action": "mouse", "move": "left", "amount": 10},
        {"pin": 7, "action": "mouse", "button": "middle"},
        {"pin": 9, "action": "string", "text": "12@ab +;"}]})");
    ASSERT_EQ(RunRequest(link, {"--apply", plan, "--board", first}, dir.path(), 1500).status, 0);
    const QString one = dir.filePath("one.json");
    // All four runs share one record.json, so each export has to take the pins of its own board
    // alone.
    ASSERT_EQ(RunRequest(link, {"--export", one, "--board", first}, dir.path()).status, 0);
    ASSERT_EQ(RunRequest(link, {"--apply", one, "--board", second}, dir.path(), 1500).status, 0);
    const QString two = dir.filePath("two.json");
    ASSERT_EQ(RunRequest(link, {"--export", two, "--board", second}, dir.path()).status, 0);
    // Guards the comparison below, which two equally empty exports would also pass.
    EXPECT_EQ(ParseSetup(QByteArray::fromStdString(test::ReadAll(one))).pins.size(), 7u);
    EXPECT_EQ(WithoutTimes(one), WithoutTimes(two));

    // And both boards got the same assignment commands, in pin order.
    const auto assignments = [&](int board) {
        std::vector<std::vector<uint8_t>> out;
        // In this traffic the command byte stands at index 1, not at index 0 as in the reports
        // FakeLink receives; the size check keeps the access in range for short reports.
        for (const auto& report : boards.traffic(board))
            if (report.size() > 1 && report[1] == 0x10) out.push_back(report);
        return out;
    };
    // The count rules out two empty lists; the equality then covers the bytes of each command and
    // their order.
    EXPECT_EQ(assignments(0).size(), 7u);
    EXPECT_EQ(assignments(0), assignments(1));
}

}  // namespace
