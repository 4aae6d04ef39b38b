// The page "LuaScript": running the editor's script, and the UDP datagram log.
#include <Qsci/qsciscintilla.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QScopeGuard>
#include <QSettings>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "app/AccessCode.h"
#include "app/ActivityLog.h"
#include "app/AppText.h"
#include "app/InputHold.h"
#include "app/Unit1.h"
#include "app/Widgets.h"
#include "base/Gbk.h"
#include "base/HandOver.h"
#include "ops/HeldKeyWatch.h"
#include "script/LuaHost.h"
#include "script/LuaThread.h"
#include "udp/UdpDatagramLog.h"
#include "ui_LuaPage.h"
#include "ui_Unit1.h"

namespace padex::app {

namespace {

constexpr auto kStopCheck = std::chrono::milliseconds(10);  // how often a wait looks at the stop
// How long a stopped script is waited for before the window goes on without it: a script
// between two instructions ends at once; one inside a long C call ends when the call returns.
constexpr auto kStopGrace = std::chrono::milliseconds(300);
constexpr auto kCloseGrace = std::chrono::milliseconds(30);  // the process ends within 100 ms
constexpr int kMaxStrayScripts = 4;  // stopped scripts still inside a C call
constexpr int kDefaultScriptMemoryMb = 256;
const QString kScriptMemoryKey = QStringLiteral("ScriptMemoryLimitMB");

// What a script's thread reaches of the window: calls into the GUI thread that the window
// cancels when it stops waiting, and the log, which any thread may append to while the
// window lets it; nothing of the window is touched after close().
struct ScriptLink final : padex::ActivityLogSink {
    ScriptLink(QObject* form, padex::ActivityLogSink& windowLog)
        : handOver(form), windowLog(windowLog) {}
    void close() {
        handOver.cancel();
        std::lock_guard lock(mutex);
        open = false;
    }
    // Straight into the log from the script's thread: a script that prints never waits for
    // the window.
    void log(const QString& line) override {
        std::lock_guard lock(mutex);
        if (open) windowLog.log(line);
    }
    void logLines(std::span<const QString> lines) override {
        std::lock_guard lock(mutex);
        if (open) windowLog.logLines(lines);
    }
    HandOver handOver;
    padex::ActivityLogSink& windowLog;
    std::mutex mutex;  // held while a line goes into the log
    bool open = true;
};

}  // namespace

size_t TForm1::ScriptMemoryLimit() const {
    const std::unique_ptr<QSettings> settings = OpenUserSettings(services_.settingsFile);
    bool ok = false;
    const qlonglong mb = settings->value(kScriptMemoryKey, kDefaultScriptMemoryMb).toLongLong(&ok);
    // A setting that makes no sense keeps the default; 0 turns the bound off.
    if (!ok || mb < 0 || mb > (qlonglong(1) << 20)) return size_t(kDefaultScriptMemoryMb) << 20;
    return size_t(mb) << 20;
}

void TForm1::btnRunLuaClick() {
    // The editor keeps Windows line ends, so Lua's line numbers are the editor's.
    const std::string text = QStringToGbk(LuaControls().SynEdit1->text());
    if (closing_) return;
    if (script::LuaThread::StrayCount() >= kMaxStrayScripts) {
        Log(QCoreApplication::translate("Unit1Script",
                                        "先前停止的脚本仍在库函数中运行，暂不运行新脚本"));
        return;
    }

    // A fresh stop for an outermost run; a nested run shares the stop of the one around it.
    if (scriptDepth_ == 0) scriptStop_ = false;
    ++scriptDepth_;
    if (abortWatch_) abortWatch_->arm();
    inputHold_->hold();
    auto link = std::make_shared<ScriptLink>(this, log_->sink());
    struct Leave {
        TForm1* form;
        ScriptLink& link;
        ~Leave() {
            link.close();  // nothing of the script's reaches the window after this
            --form->scriptDepth_;
            if (form->abortWatch_) form->abortWatch_->disarm();
            form->inputHold_->release();
        }
    } leave{this, *link};

    // The host functions, called on the script's thread, each served by the GUI thread.
    script::LuaHostServices host;
    host.log = link;
    // A box without an owner window: its own loop serves the main window as well, so the
    // window stays usable while it is open (a click on 运行脚本 starts a nested run).
    host.messageBox = [this, link](std::string_view caption, std::string_view message) {
        link->handOver.call([this,
                             title = QString::fromLatin1(caption.data(), qsizetype(caption.size())),
                             text = GbkToQString(message)] {
            inputHold_->beginPass();
            const auto pass = qScopeGuard([this] { inputHold_->endPass(); });
            if (services_.messageBox) {
                services_.messageBox(title, text);
                return;
            }
            QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok);
            FitTitle(box);
            box.setWindowModality(Qt::NonModal);  // a message box makes itself modal
            QEventLoop loop;
            connect(&box, &QMessageBox::finished, &loop, &QEventLoop::quit);
            // A stop (Esc held, the window closing) closes the box too.
            QTimer stopCheck;
            connect(&stopCheck, &QTimer::timeout, &loop, [this, &loop] {
                if (scriptStop_) loop.quit();
            });
            stopCheck.start(kStopCheck);
            box.show();
            loop.exec();
        });
    };
    host.showMessage = [this, link](std::string_view message) {
        link->handOver.call([this, text = GbkToQString(message)] {
            inputHold_->beginPass();
            const auto pass = qScopeGuard([this] { inputHold_->endPass(); });
            ShowMessageBox(kAppTitle, text);
        });
    };
    host.sendReport = [this, link](const uint8_t* command, int count) {
        link->handOver.call([this, bytes = std::vector<uint8_t>(command, command + count)] {
            SendReport(bytes.data(), int(bytes.size()));
        });
    };
    // A sleep above 100 ms lets the window handle what waits for it once, the owner's
    // input included (a click on 运行脚本 then starts a nested run).
    host.processEvents = [this, link] {
        link->handOver.call([this] {
            inputHold_->beginPass();
            const auto pass = qScopeGuard([this] { inputHold_->endPass(); });
            QCoreApplication::processEvents();
        });
    };
    host.memoryLimit = ScriptMemoryLimit();

    QEventLoop wait;
    script::LuaThread run(text, host,
                          [link, &wait] { link->handOver.call([&wait] { wait.quit(); }); });
    {
        // The window goes on meanwhile (painting, replies, the close); the owner's input
        // waits. The stop is looked at between the script's calls.
        QTimer stopCheck;
        connect(&stopCheck, &QTimer::timeout, &wait, [this, &wait] {
            if (scriptStop_) wait.quit();
        });
        stopCheck.start(kStopCheck);
        if (!run.finished()) wait.exec();
    }
    // Nothing more of the script's reaches the window, before the thread is waited for: a
    // thread that has just ended may still be handing over its last call (the one that ends
    // this wait), and must not wait for a window that is waiting for it.
    link->close();
    if (!run.finished()) {
        run.requestStop();
        if (!run.waitFinished(closing_ ? kCloseGrace : kStopGrace)) {
            if (!closing_)
                Log(QCoreApplication::translate(
                    "Unit1Script", "脚本已停止；它所在的库函数返回后，其线程随即结束"));
            return;  // the thread is left to end by itself
        }
    }
    const script::LuaRunResult result = run.result();
    run.join();
    script::ReturnFreedMemory();
    if (result.outOfMemory)
        Log(QCoreApplication::translate("Unit1Script", "脚本内存不足（上限 %1 MB）")
                .arg(qulonglong(host.memoryLimit >> 20)));
}

void TForm1::StartUdp() {
    if (NMUDP1) return;
    auto* udp = new udp::UdpDatagramLog(this);
    udp->setObjectName(QStringLiteral("NMUDP1"));
    NMUDP1 = udp;
    const bool started =
        udp->start([this](std::string_view bytes, const QString& fromIp,
                          int port) { NMUDP1DataReceived(bytes, fromIp, port); },
                   [this](uint64_t count) { udp::LogDropped(log_->sink(), count); });
    if (!started)
        Log(QCoreApplication::translate("Unit1Script", "UDP服务启动失败：") + udp->errorString());
}

void TForm1::SetScriptText(const QString& script) { LuaControls().SynEdit1->setText(script); }

void TForm1::NMUDP1DataReceived(std::string_view bytes, const QString&, int) {
    udp::LogDatagram(log_->sink(), bytes);
}

}  // namespace padex::app
