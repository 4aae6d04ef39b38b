// The PC-operation page: the operation list in ListBox1, its files, and the runs of it.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>
#include <optional>

#include "app/ActivityLog.h"
#include "app/ShownText.h"
#include "app/Unit1.h"
#include "base/Gbk.h"
#include "ops/HeldKeyWatch.h"
#include "ops/OperationList.h"
#include "ops/Runner.h"
#include "ui_Unit1.h"

namespace padex::app {

namespace {

QListWidgetItem* LineItem(const std::string& bytes) {
    // The item keeps the line's bytes as loaded, so a line of another encoding saves
    // unchanged even where it does not decode, and a long line saves whole while the list
    // shows its head.
    auto* item = new QListWidgetItem(ShownGbkLine(bytes));
    item->setData(Qt::UserRole, QByteArray(bytes.data(), qsizetype(bytes.size())));
    return item;
}

std::string LineBytes(const QListWidgetItem* item) {
    const QVariant data = item->data(Qt::UserRole);
    if (!data.isValid()) return QStringToGbk(item->text());
    const QByteArray bytes = data.toByteArray();
    return std::string(bytes.constData(), size_t(bytes.size()));
}

}  // namespace

void TForm1::Button3Click() {
    ui->ListBox1->addItem(LineItem(ops::FormatOperationLine(QStringToGbk(ui->cbbOp->currentText()),
                                                            QStringToGbk(ui->edtpara->text()),
                                                            QStringToGbk(ui->edtDelay->text()))));
}

void TForm1::btndelClick() {
    const QList<QListWidgetItem*> selected = ui->ListBox1->selectedItems();
    if (selected.isEmpty()) return;
    delete selected.front();
}

void TForm1::btnClrClick() { ui->ListBox1->clear(); }

void TForm1::btnloadClick() {
    const QString path = FileDialog(false);
    if (!path.isEmpty()) LoadOperationList(path);
}

void TForm1::btnsavescClick() {
    const QString path = FileDialog(true);
    if (!path.isEmpty()) SaveOperationList(path);
}

void TForm1::cbbOpChange() {
    switch (SelectedIndex(ui->cbbOp)) {
        case 0:
            ui->edtpara->setText(QStringLiteral("c:\\Windows\\System32\\calc.exe"));
            break;
        case 1:
            ui->edtpara->setText(QStringLiteral("a"));
            Log(QStringLiteral("特殊按键 参数请用中括号括起来如[F10]  [ENTER]"));
            break;
        case 2:
            ui->edtpara->setText(QStringLiteral("100,100"));
            break;
        default:
            ui->edtpara->clear();
            break;
    }
}

void TForm1::SaveOperationList(const QString& path) {
    ops::SaveOperationList(path, OperationLines());
}

void TForm1::LoadOperationList(const QString& path) {
    // Read first: a file that cannot be read leaves the list as it was.
    SetOperationLines(ops::LoadOperationList(path));
}

std::vector<std::string> TForm1::OperationLines() const {
    std::vector<std::string> lines;
    lines.reserve(size_t(ui->ListBox1->count()));
    for (int i = 0; i < ui->ListBox1->count(); ++i)
        lines.push_back(LineBytes(ui->ListBox1->item(i)));
    return lines;
}

void TForm1::SetOperationLines(const std::vector<std::string>& lines) {
    ui->ListBox1->clear();
    for (const std::string& line : lines) ui->ListBox1->addItem(LineItem(line));
}

std::string TForm1::OperationListText() const { return ops::OperationListText(OperationLines()); }

void TForm1::btnRunClick(QObject* sender) {
    if (sender) {
        // The window does not respond during the wait: the notice and the busy cursor are on
        // the screen before it, not after.
        const BusyCursor busy;
        Log(QStringLiteral("3秒后开始演示运行"));
        log_->flush();
        ui->Memo1->viewport()->repaint();
        QThread::msleep(ops::kDemoDelayMs);
    }
    if (isVisible()) ui->Memo1->setFocus();
    StartRun(OperationListText());  // the run's own copy; later edits do not reach it
}

bool TForm1::StartRun(std::string script) {
    ops::OperationRun* run = runRegistry_->Create();
    if (!run) {
        // A board that bounces asks for run after run: each one beyond the bound is refused.
        if (!closing_)
            Log(QCoreApplication::translate("Unit1Ops", "运行未启动：已有%1个运行在进行")
                    .arg(runRegistry_->maxRuns()));
        return false;
    }
    run->SetScript(std::move(script));
    Log(QStringLiteral("脚本线程启动..."));
    run->Resume();
    return true;
}

void TForm1::StartRunner() {
    runRegistry_ = std::make_unique<ops::RunRegistry>(log_->sink(), services_.desktop);
    if (!services_.desktop) return;
    abortWatch_ = std::make_unique<ops::HeldKeyWatch>(*services_.desktop, ops::kAbortKey,
                                                      ops::kAbortHold, [this] { AbortByKey(); });
    ops::HeldKeyWatch* watch = abortWatch_.get();
    ops::RunRegistry::Observer observer;
    observer.started = [watch] { watch->arm(); };
    observer.ended = [watch] { watch->disarm(); };
    observer.keyPressed = [watch](uint8_t vk) {
        if (vk == ops::kAbortKey) watch->ownPress();
    };
    runRegistry_->setObserver(std::move(observer));
}

void TForm1::AbortByKey() {
    scriptStop_ = true;
    runRegistry_->StopAll();
    // The GUI thread may be inside the script still: the line waits for it.
    QMetaObject::invokeMethod(
        this,
        [this] { Log(QCoreApplication::translate("Unit1Ops", "按住Esc：已停止脚本和所有运行")); },
        Qt::QueuedConnection);
}

void TForm1::EndScriptsAndRuns() {
    closing_ = true;
    scriptStop_ = true;
    if (runRegistry_) runRegistry_->Shutdown();
}

void TForm1::RunPinOperations(int pin) {
    std::optional<std::vector<std::string>> loaded = StartPinOperations(pin);
    if (loaded) PostToWindow([this, lines = std::move(*loaded)] { ShowPinOperations(lines); });
}

std::optional<std::vector<std::string>> TForm1::StartPinOperations(int pin) {
    // Runs on the board's reader thread: nothing may escape from here, and nothing here
    // touches a control.
    try {
        const QString path = ops::PinOperationFile(exeDir_, pin);
        if (!QFile::exists(path)) {
            Log(QStringLiteral("脚本文件不存在：") + QDir::toNativeSeparators(path));
            return std::nullopt;
        }
        std::vector<std::string> lines;
        try {
            lines = ops::LoadOperationList(path);
        } catch (const std::exception& e) {
            Log(QString::fromUtf8(e.what()));  // the list is unchanged and nothing runs
            return std::nullopt;
        }
        // As LoadOperationList and then btnRunClick without a sender, in the order the
        // board's key feels least: the run starts from the lines read, then the window shows
        // them and the log takes the focus.
        StartRun(ops::OperationListText(lines));
        return lines;
    } catch (const std::exception& e) {
        Log(QString::fromUtf8(e.what()));
    } catch (...) {
    }
    return std::nullopt;
}

void TForm1::ShowPinOperations(const std::vector<std::string>& lines) {
    SetOperationLines(lines);
    if (isVisible()) ui->Memo1->setFocus();
}

void TForm1::PostToWindow(std::function<void()> fn) {
    // Dropped with the window: a reply handled while it closes changes nothing.
    QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

}  // namespace padex::app
