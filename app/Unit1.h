#pragma once
// The main window. Its controls are laid out in Unit1.ui and kept behind ui under the names
// the handlers use; callers and tests reach a control by its object name. The window stays
// thin: handlers read the controls into plain structs, call the subsystem logic, write results
// back and log. The handlers of each subsystem live in their own Unit1<Subsystem>.cpp.
#include <QStringList>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/ReplyBacklog.h"
#include "app/SideFiles.h"
#include "base/VirtualKeys.h"

class QComboBox;
class QKeyEvent;
class QPushButton;
class QMenu;
class QsciScintilla;
class QSystemTrayIcon;

namespace Ui {
class TForm1;
class LuaPage;
class SupportPage;
}  // namespace Ui

namespace padex::device {
class HidController;
class HidDevice;
}  // namespace padex::device
namespace padex::platform {
class Desktop;
class HotKey;
}  // namespace padex::platform
namespace padex::keys {
struct AssignControls;
struct AssignResult;
}  // namespace padex::keys
namespace padex::ops {
class RunRegistry;
class KeyEcho;
class HeldKeyWatch;
}  // namespace padex::ops

namespace padex::platform {
class SetupReply;
}

namespace padex::app {

class InputHold;

class ActivityLog;
class TPasswordDlg;

// What the window is built on. Tests and the demo build fill it differently; the product
// passes the hidapi controller and the system desktop.
struct Form1Services {
    device::HidController* hid = nullptr;
    platform::Desktop* desktop = nullptr;
    QString exeDir;  // side-file folder ending in "/"; empty: SideFileDir()
    // Every log line exactly as shown (the demo build's mirror file).
    std::function<void(const QString& line)> logMirror;
    // Message boxes and file dialogs; empty: the standard ones. Tests record instead.
    std::function<void(const QString& caption, const QString& text)> messageBox;
    std::function<QString(bool save)> fileDialog;  // empty result: cancelled
    // Yes/No questions (caption, text); empty: the standard message box.
    std::function<bool(const QString& caption, const QString& text)> question;
    // The system-wide hot key; null: the window registers none.
    platform::HotKey* hotKey = nullptr;
    // Whether a notification area hosts the tray icon; empty: ask the system.
    std::optional<bool> trayAvailable;
    // The settings holding the access code; empty: the user's own.
    QString settingsFile;
    // The record of the boards' confirmed assignments; empty: the user's own.
    QString setupRecordFile;
};

inline constexpr int kHotKeyId = 45347;
inline constexpr uint8_t kHotKeyVirtualKey = vk::kF9;

class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(Form1Services services, QWidget* parent = nullptr);
    ~TForm1() override;

    // After the window has closed: ends every run and waits for their workers up to timeout.
    // False when a worker or a stopped script is still inside a system or library call; the
    // process then ends without waiting for it (and without the window's destruction, which
    // would wait).
    bool EndForExit(std::chrono::milliseconds timeout);

    // ---- activity log, helpers (app) ----
    // Any thread: the line is in the log when this returns; the memo shows it in its next
    // batch.
    void Log(const QString& message);
    const ActivityLog& activityLog() const { return *log_; }
    QString exeDir() const { return exeDir_; }
    void ShowMessageBox(const QString& caption, const QString& text);
    QString FileDialog(bool save);

    // ---- handlers: start-up and log ----
    void FormCreate();
    void FormDestroy();
    void Memo1DblClick();

    // ---- handlers: tray, access lock, hot key (Unit1Tray.cpp) ----
    void TrayIcon1Restore();
    // The hot-key message: F9 reads the device ID, whichever window has the focus.
    void WMHotKey(int id, uint8_t virtualKey);
    void Label6Click() {}
    void JvHotKey1Change() {}
    // A double-click on the tray icon, or a restore from the taskbar: shows, raises and
    // activates the window, then runs TrayIcon1Restore.
    void RestoreFromTray();
    // A second start of the program: a shown window is raised, a hidden or minimised one
    // restored as from the tray.
    void BringToFront();
    bool TrayAvailable() const;
    // Shows the window as the message loop would at start: in run-script mode not at all
    // where a tray icon leads back, minimised on the taskbar where none can.
    void ShowAtStart();
    // What the English window lays out differently beyond its translated captions
    // (Unit1English.cpp); FormCreate applies it there.
    void ApplyEnglishLayout();

    // ---- handlers: device discovery and protocol (Unit1Device.cpp) ----
    bool HidCtlEnumerate(device::HidDevice& hidDev, int idx);
    void HidCtlDeviceChange();
    void DevListBoxClick();
    void BindSelectedDevice();
    void UpdateDeviceHint();  // DevListBox's hint while it is empty
    // Queues the command for the selected board's writer thread; the trace follows the
    // write there.
    void SendReport(const uint8_t* command, int count);
    // As SendReport; the lines follow the command's trace on the board's writer thread, so
    // they are in the log before the board's answer to it (at once when nothing is sent).
    void SendReport(const uint8_t* command, int count, std::vector<QString> after);
    // SendReport's send to one of the list's devices: the report's length once it is queued
    // for the board, 0 when there is no device or it takes no more commands. Whether the
    // write then went out shows in the trace and in the board's answer.
    int WriteReport(device::HidDevice* dev, const uint8_t* command, int count,
                    std::vector<QString> after = {});
    // Runs on the board's reader thread.
    void HidDeviceData(device::HidDevice& hidDev, uint8_t reportId, const uint8_t* data,
                       uint16_t size);
    void btnReadDEVIDClick(QObject* sender);
    void btnReadKeycodeClick();
    void btnRebootClick();
    void Button2Click();
    void Button4Click();
    void btnSetdefClick();
    void btnDFUClick();
    bool ProductMode() const;  // the ".key" marker, tested at every call

    // ---- handlers: key assignment (Unit1Keys.cpp) ----
    void Button1Click();
    void RadioGroup1Click();
    void rgfnClick();
    void rgmouseClick();
    void GroupBox3Click();
    void edtInputKeyPress();
    void Label10DblClick();
    void Label2DblClick();

    // ---- handlers: operation list and runner (Unit1Ops.cpp) ----
    void Button3Click();
    void btndelClick();
    void btnClrClick();
    void btnloadClick();
    void btnsavescClick();
    void cbbOpChange();
    void SaveOperationList(const QString& path);
    void LoadOperationList(const QString& path);
    std::vector<std::string> OperationLines() const;  // GBK bytes of ListBox1, in order
    void SetOperationLines(const std::vector<std::string>& lines);
    std::string OperationListText() const;  // every line followed by CR LF
    void btnRunClick(QObject* sender);
    // Any thread: starts the run of pin's list (or logs that there is none) and posts the
    // list to ListBox1.
    void RunPinOperations(int pin);
    // Any thread: as RunPinOperations, touching no control; the lines it started, if any.
    std::optional<std::vector<std::string>> StartPinOperations(int pin);
    // GUI thread: the list of a run the board started, shown, and the log focused.
    void ShowPinOperations(const std::vector<std::string>& lines);

    // ---- a board's whole setup: its record and setup files (Unit1Setup.cpp) ----
    void btnSetupShowClick();
    void btnSetupSaveClick();
    void btnSetupApplyClick();
    // A setup command of a second process, run on the selected board; false when one runs
    // already (the reply then says so).
    bool RunSetupRequest(const QStringList& args, const QString& workDir,
                         std::shared_ptr<platform::SetupReply> reply,
                         const std::string& boardPath = {});
    // The setup menu's own commands: on the selected board.
    bool RunSetupOnSelected(const QStringList& args);
    bool SetupBusy() const;

    // ---- handlers: coordinate picker and key echo of edtpara (Unit1Pick.cpp) ----
    void edtparaClick();
    void edtparaKeyPress(const QKeyEvent& key);

    // ---- handlers: Lua and UDP (Unit1Script.cpp) ----
    void btnRunLuaClick();
    // The script editor's text, as typed there (the demo's control stream, the benchmarks).
    void SetScriptText(const QString& script);
    // Starting with the desktop (Unit1Tray.cpp): writes or removes the autostart entry.
    void chkAutostartClick();
    // Called on the UDP component's logging thread, never the GUI thread: it writes through the
    // log sink and touches no control.
    void NMUDP1DataReceived(std::string_view bytes, const QString& fromIp, int port);

    // The access-code dialog, created after the window; null: run-script mode cannot unlock.
    void SetPasswordDlg(TPasswordDlg* dialog) { PasswordDlg = dialog; }

    // The selected item of a drop-down combo: -1 when the typed text names no item.
    static int SelectedIndex(const QComboBox* combo);

signals:
    // The user closed the window: the process ends (hidden dialogs must not keep it alive,
    // and their closing must not end it).
    void closed();

protected:
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The controls of the window, built from Unit1.ui; the handlers reach them by name.
    std::unique_ptr<Ui::TForm1> ui;
    // The pages not on screen at start (LuaPage.ui, SupportPage.ui), built into their tabs
    // the first time they are shown or a handler needs their controls (Unit1Pages.cpp).
    std::unique_ptr<Ui::LuaPage> lua_;
    std::unique_ptr<Ui::SupportPage> support_;
    Ui::LuaPage& LuaControls();
    Ui::SupportPage& SupportControls();
    // A handler run as the controls' signals run it: its error in the standard error box.
    std::function<void()> Guarded(void (TForm1::*handler)());
    // The first device-set change of a window being shown waits for its first paint, or
    // kFirstPaintWaitMs where none comes.
    static constexpr int kFirstPaintWaitMs = 500;
    bool painted_ = false;
    bool enumerateAfterPaint_ = false;
    void EnumerateAfterPaint();
    device::HidController* HidCtl;
    // The setup menu: the record of the selected board, saving it, applying a setup file.
    QPushButton* btnSetup = nullptr;
    QSystemTrayIcon* TrayIcon1 = nullptr;  // null where no notification area hosts it
    QMenu* TrayMenu = nullptr;             // the icon's context menu: show, quit
    TPasswordDlg* PasswordDlg = nullptr;

    void BuildControls();
    void ConnectHandlers();

    void BuildSetupControls();
    void SetupAssignmentSent(const keys::AssignControls& controls, const keys::AssignResult& r);
    // After the reply's own effects; path names the device it came from.
    void SetupReplyReceived(const std::string& path, const uint8_t* data, size_t size);

    Form1Services services_;
    QString exeDir_;
    MarkerFile productMarker_;  // exeDir_ + ".key"
    std::unique_ptr<ActivityLog> log_;
    // Device objects checked out for the entries of DevListBox, row for row (null where the
    // check-out yielded nothing).
    std::vector<std::unique_ptr<device::HidDevice>> devObjects_;

    // The device object of the selected DevListBox entry, or null.
    device::HidDevice* SelectedDevice() const;
    // A refused command was said and none went since.
    std::atomic<bool> writeRefused_{false};
    // Any thread: fn runs later on the GUI thread, unless the window is gone by then.
    void PostToWindow(std::function<void()> fn);

public:
    // Replies whose window update waits for the GUI thread, at most: a board that floods
    // replies while the window is held up would grow them without end. Beyond it the updates
    // join a backlog that keeps what the window shows (the latest) and what its setup side
    // acts on (bounded); the window takes it whole once it gets to it.
    static constexpr int kMaxPendingReplyUpdates = 4096;

private:
    std::atomic<int> pendingReplyUpdates_{0};
    ReplyBacklog replyBacklog_;
    void ApplyReplyUpdate(const ReplyUpdate& update);
    void ApplyReplyBacklog();

    // The record: assignments sent wait for the board's 0x10; the IDs read name the boards.
    // After the device objects, so that it goes first: a setup session may hold one of them.
    struct SetupState;
    struct SetupStateEnd {
        void operator()(SetupState* state) const;  // where the state is known
    };
    std::unique_ptr<SetupState, SetupStateEnd> setup_;

    // The live runs of the operation list, made at the first run; destroying it with the
    // window ends every run before the window is gone.
    std::unique_ptr<ops::RunRegistry> runRegistry_;
    // Makes the run workers and the Esc abort watch (while the window is built, so a trigger
    // never waits for a thread to be created).
    void StartRunner();
    // Starts a run of the script: its own copy. False when the run is refused (too many).
    bool StartRun(std::string script);
    // Holding Esc stops the running script and every run; the watch reads the key on a
    // thread of its own. Declared after the registry, which it reaches.
    std::unique_ptr<ops::HeldKeyWatch> abortWatch_;
    void AbortByKey();  // the watch's thread
    // The window closes: the running script and every run end, and no run starts again.
    void EndScriptsAndRuns();
    std::atomic<bool> closing_{false};

    // The script's stop: asked by the abort (any thread) or the close; the window passes it
    // on to the script's thread.
    std::atomic<bool> scriptStop_{false};
    int scriptDepth_ = 0;  // runs of the script page in progress (nested ones included)
    // The owner's clicks and keys wait while a script runs (created with the window).
    InputHold* inputHold_ = nullptr;
    // The bound on what one script's state may take, from the settings (in MB).
    size_t ScriptMemoryLimit() const;

    // Binds the UDP component NMUDP1 (a udp::UdpDatagramLog child named "NMUDP1") and
    // routes its datagrams to NMUDP1DataReceived; called once while the window is built.
    // Destroyed first when the window goes: its thread writes to the log.
    void StartUdp();
    QObject* NMUDP1 = nullptr;

    // edtpara's clicks and keys; the keys pressed in it since its last character.
    void edtparaEvent(QEvent* event);
    std::unique_ptr<ops::KeyEcho> keyEcho_;
    bool picking_ = false;  // a picker is being opened or open: a second click waits

    void StartTray();
    void GrabHotKey();
    void HideMainWindow();  // hidden behind the tray icon, or minimised where there is none
    void ShowRestored();
    bool restoring_ = false;    // TrayIcon1Restore's dialog is open
    bool selfRestore_ = false;  // the window restores itself: no restore event
};

}  // namespace padex::app
