// The page "LuaScript": running the editor's script, and the UDP datagram log.
#include <Qsci/qsciscintilla.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "app/AppText.h"
#include "app/Unit1.h"
#include "base/Gbk.h"
#include "base/Language.h"
#include "ops/HeldKeyWatch.h"
#include "script/LuaHost.h"
#include "script/UdpDatagramLog.h"

namespace padex::app {

namespace {

constexpr auto kScriptPass = std::chrono::milliseconds(50);  // window served while a script runs
constexpr auto kStopCheck = std::chrono::milliseconds(10);   // a sleep looks at the stop this often

}  // namespace

bool TForm1::ScriptShouldStop() {
    if (scriptStop_) return true;
    const auto now = std::chrono::steady_clock::now();
    if (now - lastScriptPass_ >= kScriptPass) {
        lastScriptPass_ = now;
        // Only for a script that has held the thread this long. Not the user's input (a click
        // would start nested runs anywhere in the script): the close, painting, the board's
        // replies and the runs' log lines.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    return scriptStop_;
}

void TForm1::btnRunLuaClick() {
    // The editor keeps Windows line ends, so Lua's line numbers are the editor's.
    const std::string text = QStringToGbk(SynEdit1->text());
    if (closing_) return;

    // A fresh stop for an outermost run; a nested run shares the stop of the one around it.
    if (scriptDepth_ == 0) {
        scriptStop_ = false;
        lastScriptPass_ = std::chrono::steady_clock::now();  // a short script is not served
    }
    ++scriptDepth_;
    if (abortWatch_) abortWatch_->arm();
    struct Leave {
        TForm1* form;
        ~Leave() {
            --form->scriptDepth_;
            if (form->abortWatch_) form->abortWatch_->disarm();
        }
    } leave{this};

    script::LuaHostServices host;
    host.log = [this](std::string_view line) { Log(GbkToQString(line)); };
    // A box without an owner window: its own loop serves the main window as well, so the
    // window stays usable while it is open (a click on 运行脚本 starts a nested run).
    host.messageBox = [this](std::string_view caption, std::string_view message) {
        const QString title = QString::fromLatin1(caption.data(), qsizetype(caption.size()));
        const QString text = GbkToQString(message);
        if (services_.messageBox) {
            services_.messageBox(title, text);
            return;
        }
        QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok);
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
        lastScriptPass_ = std::chrono::steady_clock::now();
    };
    host.showMessage = [this](std::string_view message) {
        ShowMessageBox(kAppTitle, GbkToQString(message));
    };
    host.sendReport = [this](const uint8_t* command, int count) { SendReport(command, count); };
    host.processEvents = [this] {
        QCoreApplication::processEvents();
        lastScriptPass_ = std::chrono::steady_clock::now();
    };
    host.sleepMs = [this](int32_t ms) {
        // In short steps that look at the stop, serving the window as a running script does
        // (so a close is taken within the 100 ms it is given, sleeping or not).
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (auto now = std::chrono::steady_clock::now(); now < deadline && !ScriptShouldStop();
             now = std::chrono::steady_clock::now())
            std::this_thread::sleep_until(std::min(deadline, now + kStopCheck));
    };
    host.stopRequested = [this] { return ScriptShouldStop(); };
    script::RunLuaScript(text, host);
}

void TForm1::StartUdp() {
    if (NMUDP1) return;
    auto* udp = new script::UdpDatagramLog(this);
    udp->setObjectName(QStringLiteral("NMUDP1"));
    NMUDP1 = udp;
    const bool started =
        udp->start([this](int numberBytes, const QString& fromIp,
                          int port) { NMUDP1DataReceived(numberBytes, fromIp, port); },
                   [this](uint64_t count) {
                       Log(QStringLiteral("UDP: %1 datagrams dropped").arg(qulonglong(count)));
                   });
    if (!started)
        Log((CurrentLanguage() == LanguageVariant::English
                 ? QStringLiteral("UDP service failed to start: ")
                 : QStringLiteral("UDP服务启动失败：")) +
            udp->errorString());
}

void TForm1::NMUDP1DataReceived(int numberBytes, const QString&, int) {
    Log(QStringLiteral("UDP收到数据"));
    // One byte more than the datagram, zero, so the text always ends inside the buffer.
    std::vector<char> buffer(size_t(std::max(numberBytes, 0)) + 1, '\0');
    if (auto* udp = qobject_cast<script::UdpDatagramLog*>(NMUDP1))
        udp->ReadBuffer(buffer.data(), int(buffer.size()) - 1);
    // One line whatever the datagram holds: its line breaks show escaped.
    Log(GbkToQString(script::EscapeLineBreaks(buffer.data())));
}

}  // namespace padex::app
