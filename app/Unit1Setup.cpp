// A board's whole setup in the window: every assignment the board confirms goes into the
// record; the setup menu shows the selected board's record, saves it as a setup file and
// applies a setup file; a second process's setup command runs here on the selected board.
#include <QCoreApplication>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <map>
#include <memory>
#include <vector>

#include "app/AppText.h"
#include "app/Unit1.h"
#include "device/HidController.h"
#include "keys/AssignCommand.h"
#include "platform/SetupChannel.h"
#include "setup/BoardLink.h"
#include "setup/SetupCommand.h"
#include "setup/SetupRecord.h"

namespace padex::app {

namespace {

constexpr uint8_t kConfirmed = 0x10;
constexpr uint8_t kDeviceIdReply = 0x22;
constexpr uint8_t kClearedReply = 0x27;
constexpr size_t kMaxKnownBoards = 64;

}  // namespace

struct TForm1::SetupState {
    // The boards the window holds, for a setup session: the entries of DevListBox. The
    // selected one's replies come through HidDeviceData; another one is bound to the
    // session while it is open, and let go again after.
    class WindowLink : public setup::BoardLink {
    public:
        explicit WindowLink(TForm1& form) : form_(form) {}
        ~WindowLink() override { close(); }
        std::vector<std::string> attached() override {
            close();
            devices_.clear();
            std::vector<std::string> names;
            for (const auto& dev : form_.devObjects_) {
                if (!dev) continue;
                devices_.push_back(dev.get());
                names.push_back(dev->name());
            }
            return names;
        }
        int inaccessible() override {
            return form_.HidCtl ? form_.HidCtl->inaccessibleBoards() : 0;
        }
        bool open(size_t index, setup::ReplyEvent onReply) override {
            close();
            device::HidDevice* dev = index < devices_.size() ? held(devices_[index]) : nullptr;
            if (!dev || !dev->hasReadWriteAccess()) return false;
            open_ = dev;
            name_ = dev->name();
            onReply_ = std::move(onReply);
            if (dev != form_.SelectedDevice()) {
                ownReader_ = true;
                alive_ = std::make_shared<bool>(true);
                // The data event runs on the board's reader thread: the reply is handled on
                // the window's, as the selected board's is, while this session has it open.
                dev->setDataEvent([this, alive = alive_](device::HidDevice& d, uint8_t,
                                                         const uint8_t* data, uint16_t size) {
                    QMetaObject::invokeMethod(
                        &form_,
                        [this, alive, path = d.name(),
                         bytes = std::vector<uint8_t>(data, data + size)] {
                            if (*alive) reply(path, bytes.data(), bytes.size());
                        },
                        Qt::QueuedConnection);
                });
            }
            return true;
        }
        bool send(const device::CommandReport& command) override {
            // Traced as every command; false when nothing went out.
            device::HidDevice* dev = openDevice();
            return onReply_ && dev &&
                   form_.WriteReport(dev, command.data(), int(command.size())) > 0;
        }
        void close() override {
            // A device the window has since let go of (a refresh) stopped its reader then.
            if (device::HidDevice* dev = openDevice();
                dev && ownReader_ && dev != form_.SelectedDevice())
                dev->setDataEvent({});
            if (alive_) *alive_ = false;
            alive_.reset();
            open_ = nullptr;
            ownReader_ = false;
            onReply_ = nullptr;
        }
        // A reply of one of the window's devices, by its path.
        void reply(const std::string& path, const uint8_t* data, size_t size) {
            if (!open_ || path != name_) return;
            // A copy: the handler may replace itself while it runs.
            if (const setup::ReplyEvent handler = onReply_) handler(data, size);
        }

    private:
        // The device, while the window still holds it (a refresh replaces every object).
        device::HidDevice* held(device::HidDevice* dev) const {
            for (const auto& d : form_.devObjects_)
                if (dev && d.get() == dev) return dev;
            return nullptr;
        }
        device::HidDevice* openDevice() const {
            device::HidDevice* dev = held(open_);
            return dev && dev->name() == name_ ? dev : nullptr;
        }
        TForm1& form_;
        std::vector<device::HidDevice*> devices_;
        device::HidDevice* open_ = nullptr;
        std::string name_;
        bool ownReader_ = false;
        std::shared_ptr<bool> alive_;  // false once closed: a reply queued before is dropped
        setup::ReplyEvent onReply_;
    };

    explicit SetupState(TForm1& form, QString recordFile)
        : record(recordFile.isEmpty() ? setup::DefaultRecordFile() : recordFile), link(form) {}

    setup::SetupRecord record;
    setup::PendingConfirmations pending;
    std::map<std::string, uint32_t> ids;  // device path -> device ID, as last read
    WindowLink link;
    std::unique_ptr<setup::SetupSession> session;

    std::string boardKey(const std::string& path) const {
        const auto it = ids.find(path);
        return it != ids.end() ? setup::BoardKeyForId(it->second) : setup::BoardKeyForPath(path);
    }
};

void TForm1::SetupStateEnd::operator()(SetupState* state) const { delete state; }

void TForm1::BuildSetupControls() {
    setup_.reset(new SetupState(*this, services_.setupRecordFile));
    // The spot of the hidden DFU button: free in both languages and every mode.
    btnSetup = new QPushButton(QCoreApplication::translate("Unit1Setup", "板子设置"), this);
    btnSetup->setObjectName(QStringLiteral("btnSetup"));
    btnSetup->setGeometry(440, 56, 73, 25);
    auto* menu = new QMenu(btnSetup);
    menu->setObjectName(QStringLiteral("SetupMenu"));
    const auto item = [&](const char* name, const QString& caption, void (TForm1::*handler)()) {
        QAction* a = menu->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, [this, handler] {
            try {
                (this->*handler)();
            } catch (const std::exception& e) {
                ShowMessageBox(kAppTitle, QString::fromUtf8(e.what()));
            }
        });
    };
    item("actSetupShow", QCoreApplication::translate("Unit1Setup", "查看设置记录"),
         &TForm1::btnSetupShowClick);
    item("actSetupSave", QCoreApplication::translate("Unit1Setup", "保存设置文件..."),
         &TForm1::btnSetupSaveClick);
    item("actSetupApply", QCoreApplication::translate("Unit1Setup", "应用设置文件..."),
         &TForm1::btnSetupApplyClick);
    btnSetup->setMenu(menu);
}

bool TForm1::SetupBusy() const { return setup_->session != nullptr; }

bool TForm1::RunSetupOnSelected(const QStringList& args) {
    device::HidDevice* dev = SelectedDevice();
    return RunSetupRequest(args, {}, nullptr, dev ? dev->name() : std::string("-"));
}

bool TForm1::RunSetupRequest(const QStringList& args, const QString& workDir,
                             std::shared_ptr<platform::SetupReply> reply,
                             const std::string& boardPath) {
    if (SetupBusy()) {
        const QString busy =
            QCoreApplication::translate("Unit1Setup", "窗口正在执行另一个设置命令");
        Log(busy);
        if (reply) {
            reply->err(busy);
            reply->finish(1);
        }
        return false;
    }
    setup::ParsedRequest parsed = setup::ParseSetupRequest(args, workDir);
    if (parsed.request) parsed.request->boardPath = boardPath;
    if (!parsed.request) {
        if (reply) {
            reply->err(parsed.error);
            reply->finish(2);
        }
        return false;
    }
    setup::SetupSession::Config config;
    config.recordFile = setup_->record.path();
    config.sideDir = exeDir();
    setup_->session = std::make_unique<setup::SetupSession>(setup_->link, config);
    setup::SetupSession* session = setup_->session.get();
    // The window's log shows what a command does to its board, whoever asked.
    connect(session, &setup::SetupSession::out, this, [this, reply](const QString& line) {
        Log(line);
        if (reply) reply->out(line);
    });
    connect(session, &setup::SetupSession::err, this, [this, reply](const QString& line) {
        Log(line);
        if (reply) reply->err(line);
    });
    connect(session, &setup::SetupSession::finished, this, [this, reply](int status) {
        if (reply) reply->finish(status);
        // Not from inside the session's own signal.
        QTimer::singleShot(0, this, [this] { setup_->session.reset(); });
    });
    session->run(*parsed.request);
    return true;
}

void TForm1::btnSetupShowClick() { RunSetupOnSelected({QStringLiteral("--show")}); }

void TForm1::btnSetupSaveClick() {
    if (SetupBusy()) return (void)RunSetupRequest({}, {}, nullptr);  // says it is busy
    const QString path = FileDialog(true);
    if (!path.isEmpty()) RunSetupOnSelected({QStringLiteral("--export"), path});
}

void TForm1::btnSetupApplyClick() {
    if (SetupBusy()) return (void)RunSetupRequest({}, {}, nullptr);  // says it is busy
    const QString path = FileDialog(false);
    if (!path.isEmpty()) RunSetupOnSelected({QStringLiteral("--apply"), path});
}

void TForm1::SetupAssignmentSent(const keys::AssignControls& controls,
                                 const keys::AssignResult& r) {
    device::HidDevice* dev = SelectedDevice();
    if (!dev) return;  // nothing went out
    if (std::optional<setup::PinSetup> pin = setup::FromControls(controls, r, OperationLines()))
        setup_->pending.sent(dev->name(), std::move(*pin));
}

void TForm1::SetupReplyReceived(const std::string& path, const uint8_t* data, size_t size) {
    if (size == 0) return;
    setup_->link.reply(path, data, size);
    QString problem;
    switch (data[0]) {
        case kConfirmed:
            if (std::optional<setup::PinSetup> pin = setup_->pending.confirmed(path)) {
                pin->time = setup::NowIso();
                if (!setup_->record.commit(setup_->boardKey(path), *pin, &problem)) Log(problem);
            }
            break;
        case kDeviceIdReply:
            if (size >= 8) {
                const uint32_t id = uint32_t(data[4]) | uint32_t(data[5]) << 8 |
                                    uint32_t(data[6]) << 16 | uint32_t(data[7]) << 24;
                // Paths come and go with replugs; the IDs of boards long gone need not stay.
                if (setup_->ids.size() >= kMaxKnownBoards) setup_->ids.clear();
                setup_->ids[path] = id;
                if (!setup_->record.identify(path, id, &problem)) Log(problem);
            }
            break;
        case kClearedReply:
            // The board forgot every assignment: the record of it goes too.
            if (setup_->record.pins(setup_->boardKey(path)).empty()) break;
            if (setup_->record.clear(setup_->boardKey(path), &problem))
                Log(QCoreApplication::translate("Unit1Setup", "已清空该板子的设置记录"));
            else
                Log(problem);
            break;
        default:
            break;
    }
}

}  // namespace padex::app
