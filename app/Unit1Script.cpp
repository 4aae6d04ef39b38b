// The page "LuaScript": running the editor's script, and the UDP datagram log.
#include <Qsci/qsciscintilla.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QThread>
#include <algorithm>
#include <vector>

#include "app/AppText.h"
#include "app/Unit1.h"
#include "base/Gbk.h"
#include "base/Language.h"
#include "script/LuaHost.h"
#include "script/UdpDatagramLog.h"

namespace padex::app {

void TForm1::btnRunLuaClick() {
    // The editor keeps Windows line ends, so Lua's line numbers are the editor's.
    const std::string text = QStringToGbk(SynEdit1->text());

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
        box.show();
        loop.exec();
    };
    host.showMessage = [this](std::string_view message) {
        ShowMessageBox(kAppTitle, GbkToQString(message));
    };
    host.sendReport = [this](const uint8_t* command, int count) { SendReport(command, count); };
    host.processEvents = [] { QCoreApplication::processEvents(); };
    host.sleepMs = [](int32_t ms) { QThread::msleep(unsigned(ms)); };
    script::RunLuaScript(text, host);
}

void TForm1::StartUdp() {
    if (NMUDP1) return;
    auto* udp = new script::UdpDatagramLog(this);
    udp->setObjectName(QStringLiteral("NMUDP1"));
    NMUDP1 = udp;
    if (!udp->start([this](int numberBytes, const QString& fromIp, int port) {
            NMUDP1DataReceived(numberBytes, fromIp, port);
        }))
        Log((kLanguage == LanguageVariant::English ? QStringLiteral("UDP service failed to start: ")
                                                   : QStringLiteral("UDP服务启动失败：")) +
            udp->errorString());
}

void TForm1::NMUDP1DataReceived(int numberBytes, const QString&, int) {
    Log(QStringLiteral("UDP收到数据"));
    // One byte more than the datagram, zero, so the text always ends inside the buffer.
    std::vector<char> buffer(size_t(std::max(numberBytes, 0)) + 1, '\0');
    if (auto* udp = qobject_cast<script::UdpDatagramLog*>(NMUDP1))
        udp->ReadBuffer(buffer.data(), int(buffer.size()) - 1);
    Log(GbkToQString(buffer.data()));
}

}  // namespace padex::app
