#pragma once
// The setup file: UTF-8 JSON with a format name and version and one entry per pin, as the
// record keeps it (PC-operation lists as arrays of lines). Read in whole and checked in whole
// before anything is used: the first bad field is named with its pin.
#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "setup/PinSetup.h"

namespace padex::setup {

inline constexpr char kFormatName[] = "padex-setup";
inline constexpr int kFormatVersion = 1;
// A setup file larger than this is refused unread.
inline constexpr qint64 kMaxSetupFileBytes = 8 * 1024 * 1024;

struct SetupError {
    std::optional<int> pin;  // the entry's pin number as written; none outside an entry
    Problem problem;
    // "pin 3, key: unknown key: foo", in the build's language.
    QString text() const;
};

struct ParsedSetup {
    std::vector<PinSetup> pins;  // in pin order
    std::optional<SetupError> error;
};

// Checks a PC-operation list against the bounds of a setup (kMaxListLines, kMaxLineBytes).
std::optional<Problem> CheckListLines(const std::vector<std::string>& gbkLines);

// The entries of a setup in the JSON form; bounds of lists are checked when strict (files
// from outside); the record of the window's own assignments is read with strict off.
ParsedSetup ParseSetup(const QByteArray& json, bool strict = true);
// Reads and parses a file: missing, unreadable, over kMaxSetupFileBytes or not a setup.
ParsedSetup ReadSetupFile(const QString& path);

// The JSON form of the pins, sorted by pin, indented; times included where known.
QByteArray WriteSetup(std::vector<PinSetup> pins);

// One pin's entry as a JSON object (the record stores entries the same way).
QJsonObject PinToJson(const PinSetup& pin);

}  // namespace padex::setup
