/*
 * Reads the setup options into one request and carries it out. ParseSetupRequest checks the
 * options before a board is touched. SetupSession::run then lists the boards, answers from the
 * record, or has findBoard pick the board to work on. readId asks a board for its ID, and its
 * callbacks carry the chain on from the event loop. onReply_ is the single slot for incoming
 * bytes, used first by the ID question and later by the applier, and end() closes the link and
 * reports the status once.
 */
#include "setup/SetupCommand.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>

#include "base/Gbk.h"
#include "base/StrToInt.h"
#include "ops/OperationList.h"
#include "setup/SetupApplier.h"
#include "setup/SetupFile.h"
#include "setup/SetupRecord.h"

namespace padex::setup {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

bool IsOption(const QString& arg) { return arg.startsWith(QStringLiteral("--")); }

std::optional<int> WholeNumber(const QString& text) {
    const std::optional<int32_t> n = TryStrToInt(text.toStdString());
    if (!n) return std::nullopt;
    return *n;
}

// "ctrl+shift+s", "f5", "+", "ctrl++": modifiers, then the key (or none).
void ParseCombo(const QString& combo, PinSetup& p) {
    QString rest = combo;
    QString key;
    // The plus is both separator and key, so it is taken off before the split: "ctrl++" leaves key
    // "+" and rest "ctrl", and "+" alone leaves no rest.
    if (rest == QLatin1String("+")) {
        key = rest;
        rest.clear();
    } else if (rest.endsWith(QLatin1String("++"))) {
        key = QStringLiteral("+");
        rest.chop(2);
    }
    QStringList parts = rest.isEmpty() ? QStringList() : rest.split(QLatin1Char('+'));
    const auto isModifier = [](const QString& s) {
        const QString l = s.toLower();
        return l == QLatin1String("ctrl") || l == QLatin1String("shift") ||
               l == QLatin1String("alt") || l == QLatin1String("win");
    };
    // Only the last part can be the key. "ctrl+shift" ends in a modifier and so has none, while
    // the "foo" of "foo+s" stays among the modifiers, where ToControls refuses it.
    if (key.isEmpty() && !parts.isEmpty() && !isModifier(parts.back())) key = parts.takeLast();
    for (const QString& m : parts) p.modifiers.push_back(m.toLower().toStdString());
    // Names go in lower case; a single character stays as typed.
    p.key = (key.size() > 1 ? key.toLower() : key).toStdString();
    // The modifiers in the window's order: Ctrl, Shift, Alt, Win.
    static const std::vector<std::string> order = {"ctrl", "shift", "alt", "win"};
    // Sorts by position in order, so "shift+ctrl+s" gives ctrl, then shift. Unknown names find no
    // position and go last, and repeats are kept for ToControls to refuse.
    std::stable_sort(p.modifiers.begin(), p.modifiers.end(), [&](const auto& a, const auto& b) {
        return std::find(order.begin(), order.end(), a) < std::find(order.begin(), order.end(), b);
    });
}

// The words of --set after the pin and the action.
std::optional<QString> ParseSetArgs(const QStringList& words, const QString& workDir, PinSetup& p) {
    // The result is the error message, or empty when p has been filled. value(0) gives an empty
    // string when no action was typed, which then fails as an unknown one.
    const QString action = words.value(0);
    const QStringList rest = words.mid(1);
    const std::optional<Action> a = ActionByName(action.toStdString());
    if (!a) return QCoreApplication::translate("SetupCommand", "--set：未知动作 %1").arg(action);
    p.action = *a;
    const auto need = [&](qsizetype n) { return rest.size() == n; };
    const QString usage =
        QCoreApplication::translate("SetupCommand", "--set：%1 的参数不对").arg(action);
    switch (p.action) {
        case Action::Key:
            if (!need(1)) return usage;
            ParseCombo(rest[0], p);
            break;
        case Action::Hid:
            if (rest.isEmpty()) return usage;
            // The bytes may come as one word or as many. Joined with blanks they are the text that
            // NormalHexBytes takes apart.
            p.bytes = rest.join(QLatin1Char(' ')).toStdString();
            break;
        case Action::Media: {
            // Only the form of the number is checked here. The range 0 to 255 is tested in
            // ToControls.
            const std::optional<int> n = need(1) ? WholeNumber(rest[0]) : std::nullopt;
            if (!n) return usage;
            p.usage = *n;
            break;
        }
        case Action::Mouse:
            // One word is a button, three are a movement: "wheel down 3" gives the move
            // "wheel-down" and the amount 3. An unknown button or direction passes here and is
            // refused by ToControls.
            if (need(1)) {
                p.button = rest[0].toLower().toStdString();
            } else if (need(3) &&
                       (rest[0] == QLatin1String("move") || rest[0] == QLatin1String("wheel"))) {
                const QString dir = rest[1].toLower();
                p.move = (rest[0] == QLatin1String("wheel") ? QStringLiteral("wheel-") + dir : dir)
                             .toStdString();
                const std::optional<int> n = WholeNumber(rest[2]);
                if (!n) return usage;
                p.amount = *n;
            } else {
                return usage;
            }
            break;
        case Action::String:
            if (!need(1)) return usage;
            p.text = rest[0].toStdString();
            break;
        case Action::PcOperation: {
            if (!need(1)) return usage;
            // A relative name is resolved against workDir, not against the current directory of
            // this process.
            const QString file = QDir(workDir).absoluteFilePath(rest[0]);
            try {
                p.lines = ops::LoadOperationList(file);
            } catch (const std::exception& e) {
                return QString::fromUtf8(e.what());
            }
            if (const std::optional<Problem> bad = CheckListLines(p.lines))
                return Q(bad->message) + QStringLiteral(": ") + file;
            break;
        }
    }
    return std::nullopt;
}

}  // namespace

// Without any setup option the result has neither request nor error, and any stays false, which
// tells the caller that the arguments are not for this command. Otherwise it holds a request or an
// error, not both.
ParsedRequest ParseSetupRequest(const QStringList& args, const QString& workDir) {
    ParsedRequest out;
    SetupRequest r;
    int commands = 0;
    // Kept as text until the scan is over, because --trigger may stand before --set.
    std::optional<QString> trigger;
    QStringList setWords;
    bool set = false;
    const auto fail = [&](const QString& why) {
        out.request.reset();
        out.error = why;
        return out;
    };
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // Takes the next word and moves i past it. A word that starts with two dashes is left as
        // the next option, so "--apply --board 5" fails for want of a file name.
        const auto value = [&]() -> std::optional<QString> {
            if (i + 1 >= args.size() || IsOption(args[i + 1])) return std::nullopt;
            return args[++i];
        };
        if (a == QLatin1String("--list")) {
            r.kind = SetupRequest::Kind::List;
            ++commands;
        } else if (a == QLatin1String("--show")) {
            r.kind = SetupRequest::Kind::Show;
            ++commands;
        } else if (a == QLatin1String("--export") || a == QLatin1String("--apply")) {
            r.kind = a == QLatin1String("--export") ? SetupRequest::Kind::Export
                                                    : SetupRequest::Kind::Apply;
            ++commands;
            const std::optional<QString> file = value();
            // any is set first, because fail() returns a copy of out as it stands at that moment.
            if (!file)
                return out.any = true,
                       fail(QCoreApplication::translate("SetupCommand", "%1 需要文件名").arg(a));
            r.file = QDir(workDir).absoluteFilePath(*file);
        } else if (a == QLatin1String("--set")) {
            r.kind = SetupRequest::Kind::Set;
            ++commands;
            // The words run up to the next double dash. A single dash does not end them, so a
            // mouse amount of -5 is kept.
            set = true;
            while (i + 1 < args.size() && !IsOption(args[i + 1])) setWords << args[++i];
        } else if (a == QLatin1String("--json")) {
            r.json = true;
        } else if (a == QLatin1String("--board")) {
            const std::optional<QString> id = value();
            bool ok = false;
            // ok stays false when there is no value, so a missing ID and a malformed one share the
            // message.
            const uint32_t n = id ? id->toUInt(&ok) : 0;
            if (!ok)
                return out.any = true, fail(QCoreApplication::translate(
                                           "SetupCommand", "--board 需要设备ID（十进制）"));
            r.board = n;
        } else if (a == QLatin1String("--trigger")) {
            trigger = value();
            if (!trigger)
                return out.any = true,
                       fail(QCoreApplication::translate("SetupCommand", "--trigger 需要触发方式"));
        } else {
            continue;  // not ours: the window's options
        }
        out.any = true;
    }
    if (!out.any) return out;
    // Exactly one command is wanted: "--list --show" counts 2 and "--json" alone counts 0, and
    // both are refused.
    if (commands != 1)
        return fail(QCoreApplication::translate(
            "SetupCommand", "请只给出 --list、--show、--export、--apply、--set 中的一个"));
    if (r.json && r.kind != SetupRequest::Kind::Show)
        return fail(QCoreApplication::translate("SetupCommand", "--json 只用于 --show"));
    if (r.board && r.kind == SetupRequest::Kind::List)
        return fail(QCoreApplication::translate("SetupCommand", "--list 不带 --board"));
    if (trigger && !set)
        return fail(QCoreApplication::translate("SetupCommand", "--trigger 只用于 --set"));
    if (set) {
        const std::optional<int> pin = WholeNumber(setWords.value(0));
        if (!pin || *pin < kMinPin || *pin > kMaxPin)
            return fail(QCoreApplication::translate("SetupCommand", "--set 需要引脚号1到11"));
        r.pin.pin = *pin;
        if (const std::optional<QString> bad = ParseSetArgs(setWords.mid(1), workDir, r.pin))
            return fail(*bad);
        // The default goes in first so that --trigger can replace it. For other actions a trigger
        // given by the user is still stored, and ToControls then refuses it.
        if (r.pin.action == Action::Key || r.pin.action == Action::Hid)
            r.pin.trigger = kDefaultTrigger;
        if (trigger) {
            const std::optional<int> t = TriggerByName(trigger->toLower().toStdString());
            if (!t)
                return fail(
                    QCoreApplication::translate("SetupCommand", "未知触发方式 %1").arg(*trigger));
            r.pin.trigger = *t;
        }
        // Built only to find problems before a board is touched. The command is dropped, and
        // SetupApplier builds it again from the pin.
        const PinCommand command = BuildPinCommand(r.pin);
        if (!command.command)
            return fail(QStringLiteral("--set: %1: %2")
                            .arg(Q(command.problem.field), Q(command.problem.message)));
    }
    out.request = r;
    return out;
}

QString SetupHelpText() {
    return QCoreApplication::translate(
        "SetupCommand",
        "设置命令（无需显示器；窗口运行时经由它执行）：\n"
        "  --list                         列出连接的板子：路径、设备ID、板子类型、软件版本\n"
        "  --show [--board ID] [--json]   显示记录的板子设置\n"
        "  --export FILE [--board ID]     把记录的设置保存为设置文件\n"
        "  --apply FILE [--board ID]      把设置文件逐个引脚写入板子\n"
        "  --set PIN ACTION ARGS... [--trigger MODE] [--board ID]\n"
        "                                 设置一个引脚：key ctrl+s | hid 00 00 05 00 00 00 00 00 "
        "|\n"
        "                                 media 205 | mouse left | mouse move up 10 |\n"
        "                                 mouse wheel down 3 | string TEXT | pc-operation "
        "list.txt\n"
        "                                 MODE：low high rising falling both disabled\n");
}

SetupSession::SetupSession(BoardLink& link, Config config, QObject* parent)
    : QObject(parent), link_(link), config_(std::move(config)) {
    if (config_.recordFile.isEmpty()) config_.recordFile = DefaultRecordFile();
    timer_.setSingleShot(true);
}

SetupSession::~SetupSession() { link_.close(); }

// Only the first call counts. The timer and the reply handler are cut off before the link closes,
// so neither can start another step. finished is emitted last, with no member touched after it.
void SetupSession::end(int status) {
    if (ended_) return;
    ended_ = true;
    timer_.stop();
    timer_.disconnect();
    onReply_ = nullptr;
    applier_.reset();
    link_.close();
    emit finished(status);
}

// Opens one board and asks for its ID. done gets nothing when index is past the end of the list. A
// board that cannot be opened, cannot be written to or does not answer in time still comes through
// with its path, but without an ID.
void SetupSession::readId(size_t index, std::function<void(std::optional<BoardInfo>)> done) {
    // The list is read again for each question, because open() takes positions in the latest one.
    const std::vector<std::string> paths = link_.attached();
    if (index >= paths.size()) return done(std::nullopt);
    BoardInfo info;
    info.path = paths[index];
    if (!link_.open(index, [this](const uint8_t* data, size_t size) {
            // A copy: the handler may replace itself while it runs.
            if (const auto handler = onReply_) handler(data, size);
        }))
        return done(info);
    // The timer is shared by all questions. Without this the connection of the board asked before
    // would stay, and its done would run as well.
    timer_.disconnect();
    connect(&timer_, &QTimer::timeout, this, [this, info, done] {
        onReply_ = nullptr;
        done(info);
    });
    onReply_ = [this, info, done](const uint8_t* d, size_t size) mutable {
        // Byte 21 is the last one read below, hence the 22. Other replies are passed over and the
        // question stays open until the timer fires.
        if (size < 22 || d[0] != 0x22) return;
        // The lowest byte comes first: 01 02 00 00 in bytes 4 to 7 gives 513.
        info.id =
            uint32_t(d[4]) | uint32_t(d[5]) << 8 | uint32_t(d[6]) << 16 | uint32_t(d[7]) << 24;
        // Type and version are read only when these two bytes match. Otherwise they keep their
        // starting values while the ID still counts.
        if (d[14] == 0x8A && d[15] == 0x99) {
            info.type = d[21];
            // Each byte supplies one hex digit, from byte 19 down to 16: 1, 0, 2, 3 gives 0x1023,
            // which list() prints as 10.23.
            info.version = (((unsigned(d[19]) << 4 | d[18]) << 4 | d[17]) << 4) | d[16];
        }
        timer_.stop();
        onReply_ = nullptr;
        // After the reply's hand-over has returned.
        QTimer::singleShot(0, this, [info, done] { done(info); });
    };
    // Handler and timer are in place before the write, so a reply finds them however soon it
    // comes.
    timer_.start(config_.replyTimeoutMs);
    // Nothing will answer a command that was not written, so the question ends at once instead of
    // running into the time-out.
    if (!link_.send(device::ReadDeviceIdTemplate())) {
        timer_.stop();
        onReply_ = nullptr;
        done(info);
    }
}

void SetupSession::run(const SetupRequest& request) {
    request_ = request;
    using Kind = SetupRequest::Kind;
    if (request.kind == Kind::List) {
        const std::vector<std::string> paths = link_.attached();
        if (paths.empty()) {
            if (link_.inaccessible() > 0)
                emit err(QCoreApplication::translate(
                    "SetupCommand",
                    "已连接板子，但没有打开它的权限（需要安装 udev 规则，见 README）"));
            else
                emit err(QCoreApplication::translate("SetupCommand", "没有连接板子"));
            return end(1);
        }
        return list(0, paths, 0);
    }
    // With an ID given, the record is enough, so these two work without the board being attached.
    if ((request.kind == Kind::Show || request.kind == Kind::Export) && request.board) {
        const std::string key = BoardKeyForId(*request.board);
        return request.kind == Kind::Show ? show(key) : exportTo(key);
    }
    std::vector<PinSetup> pins;
    // The file is read before a board is looked for. An error in it ends the run with nothing
    // sent.
    if (request.kind == Kind::Apply) {
        ParsedSetup parsed = ReadSetupFile(request.file);
        if (parsed.error) {
            emit err(request.file + QStringLiteral(": ") + parsed.error->text());
            emit err(QCoreApplication::translate("SetupCommand", "没有发送任何设置"));
            return end(1);
        }
        pins = std::move(parsed.pins);
    } else if (request.kind == Kind::Set) {
        pins.push_back(request.pin);
    }
    findBoard([this, pins](std::optional<BoardInfo> board) {
        if (!board) return end(1);
        // A board that gave no ID is known by its path, so it can still be shown, exported or set.
        const std::string key =
            board->id ? BoardKeyForId(*board->id) : BoardKeyForPath(board->path);
        switch (request_.kind) {
            case SetupRequest::Kind::Show:
                return show(key);
            case SetupRequest::Kind::Export:
                return exportTo(key);
            // Apply and Set both end here, Set being a list of one pin. List has returned before
            // this point.
            default:
                return apply(*board, pins);
        }
    });
}

// Chooses by ID if the request has one, else by path, else takes the only board attached. When it
// finds none to choose it sends a message to err and gives done nothing.
void SetupSession::findBoard(std::function<void(std::optional<BoardInfo>)> done) {
    const std::vector<std::string> paths = link_.attached();
    if (paths.empty()) {
        emit err(link_.inaccessible() > 0
                     ? QCoreApplication::translate(
                           "SetupCommand",
                           "已连接板子，但没有打开它的权限（需要安装 udev 规则，见 README）")
                     : QCoreApplication::translate("SetupCommand", "没有连接板子"));
        return done(std::nullopt);
    }
    // The path counts only without an ID, so an explicit --board overrides it.
    if (!request_.boardPath.empty() && !request_.board) {
        const auto it = std::find(paths.begin(), paths.end(), request_.boardPath);
        if (it == paths.end()) {
            emit err(QCoreApplication::translate("SetupCommand", "没有选择板子"));
            return done(std::nullopt);
        }
        return readId(size_t(it - paths.begin()), std::move(done));
    }
    if (!request_.board) {
        // With several boards and no choice made, none is taken, so a setup cannot land on a board
        // the user did not mean.
        if (paths.size() > 1) {
            emit err(QCoreApplication::translate(
                         "SetupCommand", "连接了%1块板子：请用 --board ID 选择（ID 见 --list）")
                         .arg(paths.size()));
            return done(std::nullopt);
        }
        return readId(0, std::move(done));
    }
    // The board with that ID, asked one after the other.
    auto ask = std::make_shared<std::function<void(size_t)>>();
    *ask = [this, ask, done, count = paths.size()](size_t i) {
        if (i >= count) {
            emit err(QCoreApplication::translate("SetupCommand", "没有设备ID为%1的板子")
                         .arg(*request_.board));
            *ask = nullptr;
            return done(std::nullopt);
        }
        readId(i, [this, ask, done, i](std::optional<BoardInfo> info) {
            // Both sides are optional, and request_.board holds a value on this path, so a board
            // that gave no ID does not match.
            if (info && info->id == request_.board) {
                // The function holds a share of itself through ask, so that cycle has to be broken
                // once the board is found. done is taken out beforehand.
                auto finish = std::move(done);
                *ask = nullptr;
                return finish(info);
            }
            (*ask)(i + 1);
        });
    };
    (*ask)(0);
}

// Goes through the boards by calling itself from the callback of readId. listed counts those that
// gave an ID, and the status is 0 only when all did: two boards with one silent end in 1.
void SetupSession::list(size_t index, std::vector<std::string> paths, int listed) {
    if (index >= paths.size()) return end(listed == int(paths.size()) ? 0 : 1);
    readId(index, [this, index, paths, listed](std::optional<BoardInfo> info) {
        QString line = Q(paths[index]);
        int got = listed;
        if (info && info->id) {
            line += QCoreApplication::translate("SetupCommand", "  设备ID %1").arg(*info->id);
            if (info->type >= 0)
                line += QCoreApplication::translate("SetupCommand", "  板子类型 %1  软件版本 %2")
                            .arg(info->type)
                            .arg(QString::asprintf("%X.%02X", info->version >> 8,
                                                   info->version & 0xFF));
            ++got;
        } else {
            line += QCoreApplication::translate("SetupCommand", "  没有应答（无法读取设备ID）");
        }
        emit out(line);
        list(index + 1, paths, got);
    });
}

void SetupSession::show(const std::string& key) {
    const std::vector<PinSetup> pins = SetupRecord(config_.recordFile).pins(key);
    if (request_.json) {
        // Sent line by line, as the plain listing is. The empty piece after a final newline is
        // left out.
        for (const QString& line : QString::fromUtf8(WriteSetup(pins)).split(QLatin1Char('\n')))
            if (!line.isEmpty()) emit out(line);
        return end(0);
    }
    emit out(QCoreApplication::translate("SetupCommand", "板子 %1：").arg(Q(key)));
    if (pins.empty()) emit out(QCoreApplication::translate("SetupCommand", "  没有记录的设置"));
    for (const PinSetup& p : pins) emit out(QStringLiteral("  ") + DescribePin(p));
    end(0);
}

void SetupSession::exportTo(const std::string& key) {
    const std::vector<PinSetup> pins = SetupRecord(config_.recordFile).pins(key);
    // QSaveFile replaces the target only at commit(), so a failed write leaves an earlier file as
    // it was.
    QSaveFile file(request_.file);
    if (!file.open(QIODevice::WriteOnly) || file.write(WriteSetup(pins)) < 0 || !file.commit()) {
        emit err(QCoreApplication::translate("SetupCommand", "无法写入文件 %1").arg(request_.file));
        return end(1);
    }
    emit out(QCoreApplication::translate("SetupCommand", "已保存板子 %1 的%2个引脚到 %3")
                 .arg(Q(key))
                 .arg(pins.size())
                 .arg(request_.file));
    end(0);
}

void SetupSession::apply(const BoardInfo& board, std::vector<PinSetup> pins) {
    SetupRecord record(config_.recordFile);
    QString problem;
    // The record is told which ID belongs to the path before a pin is saved. A failure is
    // reported, but the pins are still sent.
    if (board.id && !record.identify(board.path, *board.id, &problem)) emit err(problem);
    const std::string key = board.id ? BoardKeyForId(*board.id) : BoardKeyForPath(board.path);
    emit out(
        QCoreApplication::translate("SetupCommand", "板子 %1（%2）").arg(Q(key), Q(board.path)));
    const QString sideDir = config_.sideDir;
    const QString recordFile = config_.recordFile;
    // The pins go out through the board that readId left open. If it could not be opened, each
    // send fails and the pins end as unset.
    applier_ = std::make_unique<SetupApplier>(
        std::move(pins), [this](const device::CommandReport& c) { return link_.send(c); },
        [key, sideDir, recordFile](const PinSetup& pin, QString* why) {
            // The list file is written before the record. If it fails, the pin is not recorded and
            // the applier counts it as unset.
            if (pin.action == Action::PcOperation) {
                try {
                    ops::SaveOperationList(ops::PinOperationFile(sideDir, pin.pin), pin.lines);
                } catch (const std::exception& e) {
                    *why = QString::fromUtf8(e.what());
                    return false;
                }
            }
            // The pin is copied because the time is added to it. Each pin is committed on its own
            // confirmation, so those already saved are kept when a later one fails.
            PinSetup kept = pin;
            kept.time = NowIso();
            return SetupRecord(recordFile).commit(key, kept, why);
        },
        config_.confirmTimeoutMs);
    // Takes over the slot that readId has emptied. Replies now go to the applier, which picks out
    // the confirmations.
    onReply_ = [this](const uint8_t* d, size_t size) {
        if (applier_) applier_->reply(d, size);
    };
    connect(applier_.get(), &SetupApplier::progress, this, &SetupSession::out);
    connect(applier_.get(), &SetupApplier::finished, this, [this](bool ok) {
        // Out of the applier's own signal before it goes.
        QTimer::singleShot(0, this, [this, ok] { end(ok ? 0 : 1); });
    });
    // Comes last because start() emits its first progress line at once, and the connections must
    // exist by then.
    applier_->start();
}

}  // namespace padex::setup
