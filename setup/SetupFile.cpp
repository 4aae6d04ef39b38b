/*
 * Turns the JSON text of a setup file into a list of PinSetup entries and back. ReadSetupFile
 * bounds the size of what it loads and hands the bytes to ParseSetup, which checks the head of the
 * document and then runs ParsePin on one entry after another. Inside the parse, the first bad
 * field is thrown as a Bad; ParseSetup catches it and returns it as a SetupError with no pins, so
 * a caller gets a complete setup or none. WriteSetup goes the other way through PinToJson. List
 * lines are held as GBK bytes in a PinSetup and are Unicode text in the JSON.
 */
#include "setup/SetupFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <algorithm>
#include <cmath>
#include <set>

#include "base/Gbk.h"
#include "base/Translate.h"

namespace padex::setup {

namespace {

// The view's length is passed on, so the text need not end in a NUL.
QString Q(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// Thrown inside the parse only; carries the first bad field.
struct Bad {
    // Empty when the error concerns the document as a whole, such as text that is not JSON;
    // SetupError::text() then shows the message alone.
    std::string field;
    std::string message;
};

// Shared by ParsePin, which counts the lines before converting them, and CheckListLines, so both
// limits read the same.
std::string TooManyLines() {
    return QCoreApplication::translate("SetupFile", "超过%1行").arg(kMaxListLines).toStdString();
}

// JSON has a single number type, so a whole number is recognised by its value: 3 and 3.0 give 3,
// while 3.5, "3" and a missing field give nullopt.
std::optional<int> AsInt(const QJsonValue& v) {
    if (!v.isDouble()) return std::nullopt;
    const double d = v.toDouble();
    // The range is tested before the cast because converting a double that does not fit an int is
    // undefined; 2147483648 stops here.
    if (std::floor(d) != d || d < -2147483648.0 || d > 2147483647.0) return std::nullopt;
    return int(d);
}

// A missing field reads as an undefined value, so it fails with the same message as one of the
// wrong type.
int IntField(const QJsonObject& o, const char* field) {
    const std::optional<int> i = AsInt(o.value(QLatin1String(field)));
    if (!i) throw Bad{field, Tr("SetupFile", "须为整数")};
    return *i;
}

std::string StringField(const QJsonObject& o, const char* field) {
    const QJsonValue v = o.value(QLatin1String(field));
    if (!v.isString()) throw Bad{field, Tr("SetupFile", "须为字符串")};
    return v.toString().toStdString();
}

// Refuses fields outside the list, so a misspelt optional field is reported instead of being
// silently dropped.
void OnlyFields(const QJsonObject& o, std::initializer_list<const char*> allowed) {
    for (const QString& key : o.keys()) {
        const bool known = std::any_of(allowed.begin(), allowed.end(),
                                       [&](const char* a) { return key == QLatin1String(a); });
        if (!known) throw Bad{key.toStdString(), Tr("SetupFile", "未知字段")};
    }
}

// Reads pin and action first, since the action decides which other fields are allowed. Each case
// calls OnlyFields before it reads its own fields, so an unknown field is reported ahead of a
// missing one. strict adds the checks on the list lines of a PcOperation; the others run either
// way.
PinSetup ParsePin(const QJsonObject& o, bool strict) {
    PinSetup p;
    // Tested apart from IntField so that a missing pin is told from one that is not a whole
    // number.
    if (!o.contains(QLatin1String("pin"))) throw Bad{"pin", Tr("SetupFile", "缺少")};
    p.pin = IntField(o, "pin");
    if (p.pin < kMinPin || p.pin > kMaxPin) throw Bad{"pin", Tr("SetupFile", "须为1到11")};
    const std::string action = StringField(o, "action");
    const std::optional<Action> a = ActionByName(action);
    if (!a) throw Bad{"action", Tr("SetupFile", "未知动作：") + action};
    p.action = *a;
    if (o.contains(QLatin1String("time"))) p.time = QString::fromStdString(StringField(o, "time"));
    // Called only by the Key and Hid cases. The other actions leave p.trigger as PinSetup
    // initialises it, and their OnlyFields lists refuse a "trigger" field.
    const auto trigger = [&] {
        p.trigger = kDefaultTrigger;  // the window's own default, "下降沿"
        if (!o.contains(QLatin1String("trigger"))) return;
        const std::string name = StringField(o, "trigger");
        const std::optional<int> t = TriggerByName(name);
        if (!t) throw Bad{"trigger", Tr("SetupFile", "未知触发方式：") + name};
        p.trigger = *t;
    };
    switch (p.action) {
        case Action::Key: {
            OnlyFields(o, {"pin", "action", "time", "trigger", "modifiers", "key"});
            trigger();
            const QJsonValue mods = o.value(QLatin1String("modifiers"));
            if (!mods.isUndefined()) {
                if (!mods.isArray()) throw Bad{"modifiers", Tr("SetupFile", "须为数组")};
                for (const QJsonValue& m : mods.toArray()) {
                    // The size is tested before the push, so four names are accepted and a fifth
                    // throws. The names themselves are not looked up here.
                    if (!m.isString() || p.modifiers.size() >= 4)
                        throw Bad{"modifiers", Tr("SetupFile", "须为组合键名")};
                    p.modifiers.push_back(m.toString().toStdString());
                }
            }
            if (o.contains(QLatin1String("key"))) p.key = StringField(o, "key");
            break;
        }
        case Action::Hid:
            OnlyFields(o, {"pin", "action", "time", "trigger", "bytes"});
            trigger();
            p.bytes = StringField(o, "bytes");
            break;
        case Action::Media:
            OnlyFields(o, {"pin", "action", "time", "usage"});
            p.usage = IntField(o, "usage");
            break;
        case Action::Mouse:
            OnlyFields(o, {"pin", "action", "time", "button", "move", "amount"});
            if (o.contains(QLatin1String("button"))) {
                // A mouse entry is either a button or a movement. Without "button", both "move"
                // and "amount" are required.
                if (o.contains(QLatin1String("move")) || o.contains(QLatin1String("amount")))
                    throw Bad{"button", Tr("SetupFile", "按键与移动只能选一")};
                p.button = StringField(o, "button");
            } else {
                p.move = StringField(o, "move");
                p.amount = IntField(o, "amount");
            }
            break;
        case Action::String:
            OnlyFields(o, {"pin", "action", "time", "text"});
            p.text = StringField(o, "text");
            break;
        case Action::PcOperation: {
            OnlyFields(o, {"pin", "action", "time", "lines"});
            const QJsonValue lines = o.value(QLatin1String("lines"));
            if (!lines.isArray()) throw Bad{"lines", Tr("SetupFile", "须为数组")};
            const QJsonArray array = lines.toArray();
            // Counted before the loop, so an oversized list is refused without converting its
            // lines.
            if (strict && size_t(array.size()) > kMaxListLines) throw Bad{"lines", TooManyLines()};
            for (const QJsonValue& line : array) {
                if (!line.isString())
                    throw Bad{"lines", Tr("SetupFile", "须为字符串", "must be strings")};
                const QString text = line.toString();
                const std::string gbk = QStringToGbk(text);
                // Converting to GBK and back shows what was lost: a character that GBK lacks does
                // not return as itself, so the texts differ. The line at fault has not been pushed
                // yet, hence size() + 1 is its number counted from 1.
                if (strict && GbkToQString(gbk) != text)
                    throw Bad{"lines",
                              QCoreApplication::translate("SetupFile", "第%1行含有GBK以外的字符")
                                  .arg(p.lines.size() + 1)
                                  .toStdString()};
                p.lines.push_back(gbk);
            }
            // Runs on the converted lines because the length limit counts GBK bytes, in which a
            // Chinese character takes two.
            if (strict)
                if (const std::optional<Problem> bad = CheckListLines(p.lines))
                    throw Bad{bad->field, bad->message};
            break;
        }
    }
    // What the assign button would make of it: the same checks the window's controls make.
    const PinCommand command = BuildPinCommand(p);
    // The command is built only to learn whether it can be; it is then dropped, and its problem
    // becomes the parse error. This happens without strict too.
    if (!command.command) throw Bad{command.problem.field, command.problem.message};
    return p;
}

}  // namespace

QString SetupError::text() const {
    const QString field = Q(problem.field);
    const QString message = Q(problem.message);
    // The two-argument arg() fills %2 and %3 in one pass, so a "%3" inside the field name, which
    // may come from the file, is not replaced by the message.
    if (pin) return Q(Tr("SetupFile", "引脚%1，%2：%3")).arg(*pin).arg(field, message);
    if (!field.isEmpty()) return Q(Tr("SetupFile", "%1：%2")).arg(field, message);
    return message;
}

// Expects lines already in GBK and returns the first problem found, with lines numbered from 1.
std::optional<Problem> CheckListLines(const std::vector<std::string>& lines) {
    if (lines.size() > kMaxListLines) return Problem{"lines", TooManyLines()};
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].size() > kMaxLineBytes)
            return Problem{"lines", QCoreApplication::translate("SetupFile", "第%1行超过%2字节")
                                        .arg(i + 1)
                                        .arg(kMaxLineBytes)
                                        .toStdString()};
        // NUL needs a search of its own, because the set given to find_first_of is a C string that
        // ends at its NUL.
        if (lines[i].find_first_of("\r\n", 0) != std::string::npos ||
            lines[i].find('\0') != std::string::npos)
            return Problem{"lines", QCoreApplication::translate("SetupFile", "第%1行含有换行")
                                        .arg(i + 1)
                                        .toStdString()};
    }
    return std::nullopt;
}

ParsedSetup ParseSetup(const QByteArray& json, bool strict) {
    ParsedSetup out;
    // Declared outside the try so that the handler can still say which entry failed.
    std::optional<int> pin;
    try {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
        if (error.error != QJsonParseError::NoError)
            throw Bad{"", QCoreApplication::translate("SetupFile", "不是JSON：%1（第%2字节）")
                              .arg(error.errorString())
                              .arg(error.offset)
                              .toStdString()};
        if (!doc.isObject()) throw Bad{"", Tr("SetupFile", "不是设置文件")};
        const QJsonObject top = doc.object();
        // Format and version are checked before the unknown fields, so some other JSON document is
        // reported as the wrong format and not by its first odd key.
        if (top.value(QLatin1String("format")).toString() != QLatin1String(kFormatName))
            throw Bad{"format", Tr("SetupFile", "须为 \"padex-setup\"")};
        const std::optional<int> version = AsInt(top.value(QLatin1String("version")));
        // A missing or fractional version is nullopt, which compares unequal to the number and
        // fails here as well.
        if (version != kFormatVersion) throw Bad{"version", Tr("SetupFile", "不支持的格式版本")};
        OnlyFields(top, {"format", "version", "pins"});
        const QJsonValue pins = top.value(QLatin1String("pins"));
        if (!pins.isArray()) throw Bad{"pins", Tr("SetupFile", "须为数组")};
        std::set<int> seen;
        for (const QJsonValue& entry : pins.toArray()) {
            // Cleared first, so an entry that is not an object is not reported under the pin of
            // the one before.
            pin.reset();
            if (!entry.isObject()) throw Bad{"pins", Tr("SetupFile", "每项须为对象")};
            const QJsonObject o = entry.toObject();
            // Read ahead of ParsePin so its errors carry the number, even one out of range: pin 12
            // is reported as pin 12, field "pin".
            pin = AsInt(o.value(QLatin1String("pin")));
            PinSetup p = ParsePin(o, strict);
            if (!seen.insert(p.pin).second) throw Bad{"pin", Tr("SetupFile", "重复的引脚")};
            out.pins.push_back(std::move(p));
        }
    } catch (const Bad& bad) {
        // Entries read before the bad one are dropped, so a caller cannot apply half a file.
        out.pins.clear();
        out.error = SetupError{pin, Problem{bad.field, bad.message}};
        return out;
    }
    // Pins are distinct by now, so the order is fully settled: entries for 7 and 2 come out as 2,
    // 7.
    std::sort(out.pins.begin(), out.pins.end(),
              [](const PinSetup& a, const PinSetup& b) { return a.pin < b.pin; });
    return out;
}

ParsedSetup ReadSetupFile(const QString& path) {
    ParsedSetup out;
    const auto fail = [&](const std::string& message) {
        out.error = SetupError{std::nullopt, Problem{"", message}};
        return out;
    };
    QFile file(path);
    const QFileInfo info(path);
    // A FIFO or a device would read without end; only a regular file is a setup.
    if (!info.isFile() || !file.open(QIODevice::ReadOnly))
        return fail(
            QCoreApplication::translate("SetupFile", "无法打开文件 %1").arg(path).toStdString());
    // Asks for one byte over the limit: a file of exactly kMaxSetupFileBytes passes, and a larger
    // one shows itself without being loaded whole.
    const QByteArray bytes = file.read(kMaxSetupFileBytes + 1);
    if (bytes.size() > kMaxSetupFileBytes)
        return fail(QCoreApplication::translate("SetupFile", "文件超过%1字节")
                        .arg(kMaxSetupFileBytes)
                        .toStdString());
    return ParseSetup(bytes);
}

// Writes the field names ParsePin reads and leaves out empty optional ones. The insertion order
// does not matter, as QJsonObject keeps its keys sorted.
QJsonObject PinToJson(const PinSetup& p) {
    QJsonObject o;
    o.insert(QStringLiteral("pin"), p.pin);
    o.insert(QStringLiteral("action"), Q(ActionName(p.action)));
    // A negative trigger stands for none and is not written.
    if (p.trigger >= 0) o.insert(QStringLiteral("trigger"), Q(TriggerName(p.trigger)));
    switch (p.action) {
        case Action::Key: {
            if (!p.modifiers.empty()) {
                QJsonArray mods;
                for (const std::string& m : p.modifiers) mods.append(QString::fromStdString(m));
                o.insert(QStringLiteral("modifiers"), mods);
            }
            if (!p.key.empty()) o.insert(QStringLiteral("key"), QString::fromStdString(p.key));
            break;
        }
        case Action::Hid:
            o.insert(QStringLiteral("bytes"), QString::fromStdString(p.bytes));
            break;
        case Action::Media:
            o.insert(QStringLiteral("usage"), p.usage);
            break;
        case Action::Mouse:
            // A button wins over a movement, matching ParsePin, which refuses an entry that has
            // both.
            if (!p.button.empty()) {
                o.insert(QStringLiteral("button"), QString::fromStdString(p.button));
            } else {
                o.insert(QStringLiteral("move"), QString::fromStdString(p.move));
                o.insert(QStringLiteral("amount"), p.amount);
            }
            break;
        case Action::String:
            o.insert(QStringLiteral("text"), QString::fromStdString(p.text));
            break;
        case Action::PcOperation: {
            QJsonArray lines;
            // Back from GBK bytes to Unicode, the reverse of the conversion in ParsePin.
            for (const std::string& line : p.lines) lines.append(GbkToQString(line));
            o.insert(QStringLiteral("lines"), lines);
            break;
        }
    }
    if (!p.time.isEmpty()) o.insert(QStringLiteral("time"), p.time);
    return o;
}

// Takes the list by value because it sorts it, leaving the caller's order alone. Pins should be
// distinct, since ParseSetup refuses a file that repeats one.
QByteArray WriteSetup(std::vector<PinSetup> pins) {
    std::sort(pins.begin(), pins.end(),
              [](const PinSetup& a, const PinSetup& b) { return a.pin < b.pin; });
    QJsonArray entries;
    for (const PinSetup& p : pins) entries.append(PinToJson(p));
    QJsonObject top;
    top.insert(QStringLiteral("format"), QLatin1String(kFormatName));
    top.insert(QStringLiteral("version"), kFormatVersion);
    top.insert(QStringLiteral("pins"), entries);
    return QJsonDocument(top).toJson(QJsonDocument::Indented);
}

}  // namespace padex::setup
