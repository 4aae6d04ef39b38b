/*
 * Keeps the confirmed assignments in one JSON file and, in memory, those still waiting for a
 * confirmation. A change to the record loads the whole file into a map from board key to pins,
 * alters the map and writes the whole file back; nothing is cached between calls. A load that
 * fails ends the change before the save, so a file that cannot be used stays as it is. The waiting
 * queues touch no file: a confirmed assignment is handed back to the caller.
 */
#include "setup/SetupRecord.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>

#include "setup/SetupFile.h"

namespace padex::setup {

namespace {

constexpr char kRecordFormat[] = "padex-setup-record";

// Times are compared as text, which works for the fixed-width UTC form of NowIso:
// "2021-07-09T14:03:05Z" sorts before "2021-07-10T00:00:00Z". Pins without a time give an empty
// string, which sorts first.
QString Latest(const std::vector<PinSetup>& pins) {
    QString latest;
    for (const PinSetup& p : pins) latest = std::max(latest, p.time);
    return latest;
}

// Keeps one entry per pin, in pin order. With an entry stored at 14:03:05, one of 14:03:05
// replaces it and one of 14:03:04 is dropped.
void Put(std::vector<PinSetup>& pins, const PinSetup& pin) {
    const auto it =
        std::find_if(pins.begin(), pins.end(), [&](const PinSetup& p) { return p.pin == pin.pin; });
    if (it == pins.end())
        pins.push_back(pin);
    else if (it->time <= pin.time)
        *it = pin;
    std::sort(pins.begin(), pins.end(),
              [](const PinSetup& a, const PinSetup& b) { return a.pin < b.pin; });
}

}  // namespace

std::string BoardKeyForId(uint32_t id) { return "id:" + std::to_string(id); }
std::string BoardKeyForPath(const std::string& path) { return "path:" + path; }

QString DefaultRecordFile() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("setup-record.json"));
}

QString NowIso() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODate); }

SetupRecord::SetupRecord(QString path) : path_(std::move(path)) {}

// An empty map means there is no file yet; nullopt means a file is there but cannot be used. The
// changing methods go on after the first and stop at the second.
std::optional<SetupRecord::Boards> SetupRecord::load(QString* problem) const {
    Boards boards;
    QFile file(path_);
    if (!QFileInfo::exists(path_)) return boards;
    if (!QFileInfo(path_).isFile() || !file.open(QIODevice::ReadOnly)) {
        if (problem)
            *problem = QCoreApplication::translate("SetupRecord", "无法读取设置记录 ") + path_;
        return std::nullopt;
    }
    // One byte past the limit is enough to tell a file that is too large from one of exactly
    // kMaxFileBytes.
    const QByteArray bytes = file.read(kMaxFileBytes + 1);
    if (bytes.size() > kMaxFileBytes) {
        if (problem)
            *problem = QCoreApplication::translate("SetupRecord", "设置记录过大：") + path_;
        return std::nullopt;
    }
    // Bytes that are not JSON give a null document and so an empty object, whose missing format
    // fails the same test as a foreign file.
    const QJsonObject top = QJsonDocument::fromJson(bytes).object();
    if (top.value(QLatin1String("format")).toString() != QLatin1String(kRecordFormat)) {
        if (problem)
            *problem = QCoreApplication::translate("SetupRecord", "设置记录已损坏：") + path_;
        return std::nullopt;
    }
    const QJsonObject all = top.value(QLatin1String("boards")).toObject();
    for (auto it = all.begin(); it != all.end() && boards.size() < kMaxBoards; ++it) {
        // Each board's entries as a setup of their own; a board whose entries do not read is
        // left out rather than the whole record.
        QJsonObject setup;
        setup.insert(QStringLiteral("format"), QLatin1String(kFormatName));
        setup.insert(QStringLiteral("version"), kFormatVersion);
        setup.insert(QStringLiteral("pins"), it.value().toArray());
        ParsedSetup parsed = ParseSetup(QJsonDocument(setup).toJson(), false);
        if (!parsed.error) boards[it.key().toStdString()] = std::move(parsed.pins);
    }
    return boards;
}

bool SetupRecord::save(Boards boards, QString* problem) const {
    // A commit to a 33rd board brings one too many. The board whose newest entry is the oldest
    // goes; on a tie, the first in key order.
    while (boards.size() > kMaxBoards) {
        auto oldest = boards.begin();
        for (auto it = boards.begin(); it != boards.end(); ++it)
            if (Latest(it->second) < Latest(oldest->second)) oldest = it;
        boards.erase(oldest);
    }
    QJsonObject all;
    for (const auto& [key, pins] : boards) {
        QJsonArray entries;
        for (const PinSetup& p : pins) entries.append(PinToJson(p));
        all.insert(QString::fromStdString(key), entries);
    }
    QJsonObject top;
    top.insert(QStringLiteral("format"), QLatin1String(kRecordFormat));
    top.insert(QStringLiteral("version"), 1);
    top.insert(QStringLiteral("boards"), all);
    QDir().mkpath(QFileInfo(path_).absolutePath());
    QSaveFile file(path_);
    // QSaveFile writes to a temporary file and renames it on commit, so a failure before that
    // leaves the old record in place. The mode is set before the write, so the content is not open
    // to others meanwhile.
    if (!file.open(QIODevice::WriteOnly) ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(QJsonDocument(top).toJson(QJsonDocument::Indented)) < 0 || !file.commit()) {
        if (problem)
            *problem = QCoreApplication::translate("SetupRecord", "无法保存设置记录 ") + path_;
        return false;
    }
    return true;
}

std::vector<PinSetup> SetupRecord::pins(const std::string& board) const {
    const std::optional<Boards> boards = load(nullptr);
    if (!boards) return {};
    const auto it = boards->find(board);
    return it == boards->end() ? std::vector<PinSetup>{} : it->second;
}

std::vector<std::string> SetupRecord::boards() const {
    std::vector<std::string> keys;
    if (const std::optional<Boards> boards = load(nullptr))
        for (const auto& entry : *boards) keys.push_back(entry.first);
    return keys;
}

bool SetupRecord::commit(const std::string& board, const PinSetup& pin, QString* problem) {
    std::optional<Boards> boards = load(problem);
    if (!boards) return false;
    Put((*boards)[board], pin);
    return save(std::move(*boards), problem);
}

bool SetupRecord::identify(const std::string& path, uint32_t id, QString* problem) {
    std::optional<Boards> boards = load(problem);
    if (!boards) return false;
    const auto it = boards->find(BoardKeyForPath(path));
    if (it == boards->end()) return true;
    // The entries are moved out before the erase, which ends the iterator and its vector. Where
    // both keys hold a pin, Put decides; on equal times the entry from the path wins.
    std::vector<PinSetup> moved = std::move(it->second);
    boards->erase(it);
    std::vector<PinSetup>& target = (*boards)[BoardKeyForId(id)];
    for (const PinSetup& p : moved) Put(target, p);
    return save(std::move(*boards), problem);
}

bool SetupRecord::clear(const std::string& board, QString* problem) {
    std::optional<Boards> boards = load(problem);
    if (!boards) return false;
    if (boards->erase(board) == 0) return true;
    return save(std::move(*boards), problem);
}

void PendingConfirmations::sent(const std::string& device, PinSetup pin, Clock::time_point now) {
    std::deque<Sent>& queue = pending_[device];
    if (queue.size() >= kMaxPending) queue.pop_front();
    queue.push_back({std::move(pin), now});
}

// Entries stand in the order they were sent, so those past the time-out are at the front. With
// assignments sent at 0 and 1500 ms, a reply at 2100 ms drops the first and returns the second; an
// age of exactly 2000 ms still counts.
std::optional<PinSetup> PendingConfirmations::confirmed(const std::string& device,
                                                        Clock::time_point now) {
    const auto it = pending_.find(device);
    if (it == pending_.end()) return std::nullopt;
    std::deque<Sent>& queue = it->second;
    while (!queue.empty() && now - queue.front().at > kTimeout) queue.pop_front();
    if (queue.empty()) {
        pending_.erase(it);
        return std::nullopt;
    }
    PinSetup pin = std::move(queue.front().pin);
    queue.pop_front();
    if (queue.empty()) pending_.erase(it);
    return pin;
}

// Assignments past the time-out are still counted until confirmed() drops them.
size_t PendingConfirmations::waiting(const std::string& device) const {
    const auto it = pending_.find(device);
    return it == pending_.end() ? 0 : it->second.size();
}

}  // namespace padex::setup
