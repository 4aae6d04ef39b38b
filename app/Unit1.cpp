#include "app/Unit1.h"
#include "app/InputHold.h"
#include "script/LuaThread.h"

#include <QCloseEvent>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFont>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>

#include "app/ActivityLog.h"
#include "app/AppIcon.h"
#include "app/AppText.h"
#include "app/GbkByteLimit.h"
#include "app/InitialTexts.h"
#include "app/SideFiles.h"
#include "app/Widgets.h"
#include "base/Language.h"
#include "device/HidController.h"
#include "ops/HeldKeyWatch.h"
#include "ops/KeyEcho.h"
#include "ops/Runner.h"
#include "platform/HotKey.h"
#include "ui_LuaPage.h"
#include "ui_SupportPage.h"
#include "ui_Unit1.h"

namespace padex::app {

namespace {

// The drop-down combos: a narrow one shows the start of its text, not the end.
void ShowTextStart(QComboBox* c) {
    QObject::connect(c, &QComboBox::currentIndexChanged, c,
                     [c] { c->lineEdit()->setCursorPosition(0); });
    c->lineEdit()->setCursorPosition(0);
}

}  // namespace

TForm1::TForm1(Form1Services services, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::TForm1>()), services_(std::move(services)) {
    exeDir_ = services_.exeDir.isEmpty() ? SideFileDir() : services_.exeDir;
    if (!exeDir_.endsWith(QLatin1Char('/'))) exeDir_ += QLatin1Char('/');
    productMarker_ = MarkerFile(exeDir_ + QStringLiteral(".key"));
    HidCtl = services_.hid;
    BuildControls();
    log_ = std::make_unique<ActivityLog>(ui->Memo1, this);
    if (services_.logMirror) log_->setMirror(services_.logMirror);
    ConnectHandlers();
    BuildSetupControls();
    inputHold_ = new InputHold(this);
    StartRunner();
    FormCreate();
    // Lines of this program's own come after the creation handler's.
    StartTray();
    StartUdp();
}

TForm1::~TForm1() {
    FormDestroy();
    if (HidCtl) HidCtl->setLog(nullptr);  // the controller outlives the window
    delete NMUDP1;                        // its logging thread ends before the log does
    NMUDP1 = nullptr;
    // The boards' threads call into the window and start runs: they end first, each
    // release joining its reader (a write a board holds is left to end by itself).
    for (auto& dev : devObjects_) dev.reset();
    devObjects_.clear();
    // The workers tell the watch of their runs and the watch reaches the registry: the
    // workers end first, then the watch, then the registry.
    runRegistry_->Shutdown();
    runRegistry_->Join();
    abortWatch_.reset();
    runRegistry_.reset();
}

bool TForm1::EndForExit(std::chrono::milliseconds timeout) {
    EndScriptsAndRuns();
    return runRegistry_->JoinFor(timeout) && script::LuaThread::StrayCount() == 0;
}

void TForm1::BuildControls() {
    QFont f;
    f.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("WenQuanYi Micro Hei"),
                   QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Sans Serif")});
    f.setPixelSize(12);
    setFont(f);
    ui->setupUi(this);
    SizeLabels(this);
    // Drawn once the loop runs: painting it costs a few ms that would delay the window.
    // The tray's icon, drawn before the window shows, serves the window as well.
    QTimer::singleShot(0, this,
                       [this] { setWindowIcon(TrayIcon1 ? TrayIcon1->icon() : AppIcon()); });
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect r = frameGeometry();
        r.moveCenter(screen->availableGeometry().center());
        move(r.topLeft());
    }
    UpdateDeviceHint();
    for (QComboBox* c : {ui->cbbPIN, ui->cbbIntype, ui->cbbOp}) ShowTextStart(c);
    for (TRadioGroup* g : {ui->RadioGroup1, ui->rgfn, ui->rgmm, ui->rgmouse}) g->setItemIndex(0);
    ui->edtStr->setValidator(new GbkByteLimit(ui->edtStr));
    // The four initial lines of the operation list, as GBK bytes.
    SetOperationLines(InitialOperationLines());
}

void TForm1::ConnectHandlers() {
    // A handler's error is shown in the standard error box; the program goes on.
    auto guarded = [this](auto fn) {
        return [this, fn] {
            try {
                fn();
            } catch (const std::exception& e) {
                ShowMessageBox(kAppTitle, QString::fromUtf8(e.what()));
            }
        };
    };
    auto guard = [this, guarded](void (TForm1::*handler)()) {
        return guarded([this, handler] { (this->*handler)(); });
    };
    auto onClick = [&](QPushButton* b, void (TForm1::*handler)()) {
        connect(b, &QPushButton::clicked, this, guard(handler));
    };
    onClick(ui->Button1, &TForm1::Button1Click);
    onClick(ui->btnReadKeycode, &TForm1::btnReadKeycodeClick);
    onClick(ui->btnReboot, &TForm1::btnRebootClick);
    onClick(ui->btnSetdef, &TForm1::btnSetdefClick);
    onClick(ui->btnDFU, &TForm1::btnDFUClick);
    onClick(ui->Button3, &TForm1::Button3Click);
    onClick(ui->btndel, &TForm1::btndelClick);
    onClick(ui->btnClr, &TForm1::btnClrClick);
    onClick(ui->btnload, &TForm1::btnloadClick);
    onClick(ui->btnsavesc, &TForm1::btnsavescClick);
    // These two take their button as the sender.
    connect(ui->btnReadDEVID, &QPushButton::clicked, this,
            guarded([this] { btnReadDEVIDClick(ui->btnReadDEVID); }));
    connect(ui->btnRun, &QPushButton::clicked, this, guarded([this] { btnRunClick(ui->btnRun); }));

    connect(ui->RadioGroup1, &TRadioGroup::clicked, this, guard(&TForm1::RadioGroup1Click));
    connect(ui->rgfn, &TRadioGroup::clicked, this, guard(&TForm1::rgfnClick));
    connect(ui->rgmouse, &TRadioGroup::clicked, this, guard(&TForm1::rgmouseClick));
    connect(ui->GroupBox3, &TGroupBox::clicked, this, guard(&TForm1::GroupBox3Click));
    connect(ui->Label10, &TLabel::doubleClicked, this, guard(&TForm1::Label10DblClick));
    connect(ui->Label2, &TLabel::doubleClicked, this, guard(&TForm1::Label2DblClick));
    connect(ui->Label6, &TLabel::clicked, this, guard(&TForm1::Label6Click));
    // The pages not on screen at start are built when first shown.
    connect(ui->PageControl1, &QTabWidget::currentChanged, this, [this](int index) {
        const QWidget* page = ui->PageControl1->widget(index);
        if (page == ui->tslua) LuaControls();
        if (page == ui->tsabout) SupportControls();
    });
    connect(ui->cbbOp, &QComboBox::activated, this, guard(&TForm1::cbbOpChange));
    connect(ui->cbbOp->lineEdit(), &QLineEdit::textEdited, this, guard(&TForm1::cbbOpChange));
    connect(ui->DevListBox, &QListWidget::itemClicked, this, guard(&TForm1::DevListBoxClick));
    ui->edtInput->installEventFilter(this);
    ui->edtpara->installEventFilter(this);
    ui->DevListBox->installEventFilter(this);
    ui->Memo1->viewport()->installEventFilter(this);

    if (HidCtl) {
        auto enumerate = guard(&TForm1::HidCtlDeviceChange);
        connect(HidCtl, &device::HidController::deviceChange, this, [this, enumerate] {
            // A window on its way to the screen paints first: opening the boards waits.
            if (!painted_ && isVisible() && !isMinimized()) {
                if (!enumerateAfterPaint_)  // in case no paint ever comes
                    QTimer::singleShot(kFirstPaintWaitMs, this, [this] { EnumerateAfterPaint(); });
                enumerateAfterPaint_ = true;
                return;
            }
            enumerate();
        });
        HidCtl->setLog(&log_->sink());
    }
    if (services_.hotKey)
        connect(services_.hotKey, &platform::HotKey::pressed, this,
                [this, guarded](int id, uint8_t virtualKey) {
                    guarded([this, id, virtualKey] { WMHotKey(id, virtualKey); })();
                });
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui->edtpara) {
        edtparaEvent(event);  // clicks and keys go on to the edit as well
    } else if (watched == ui->edtInput && event->type() == QEvent::KeyPress) {
        edtInputKeyPress();  // the key itself goes on to the edit unchanged
    } else if (watched == ui->DevListBox && event->type() == QEvent::KeyPress) {
        // Choosing an entry with the keys is a click on it as well; the list moves its
        // selection only after this filter, so look once the key has been handled.
        const int before = ui->DevListBox->currentRow();
        QTimer::singleShot(0, this, [this, before] {
            if (ui->DevListBox->currentRow() != before) DevListBoxClick();
        });
    } else if (watched == ui->Memo1->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        Memo1DblClick();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::FormCreate() {
    if (QFile::exists(exeDir_ + QStringLiteral("RUNSC"))) {
        Log(QStringLiteral("run script mode"));
        setWindowState(Qt::WindowMinimized);
    }
    Log(BuildDateText());
    const bool product = ProductMode();
    if (product) Log(QStringLiteral("Product mode"));
    ui->btnReboot->setVisible(product);
    ui->btnReadKeycode->setVisible(product);
    ui->btnSetdef->setVisible(product);
    GrabHotKey();
    ui->PageControl1->setCurrentIndex(0);
    if (CurrentLanguage() == LanguageVariant::English) ApplyEnglishLayout();
}

void TForm1::Log(const QString& message) { log_->sink().log(message); }

void TForm1::Memo1DblClick() { log_->clear(); }

void TForm1::ShowMessageBox(const QString& caption, const QString& text) {
    if (services_.messageBox) {
        services_.messageBox(caption, text);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, this);
    FitTitle(box);
    box.exec();
}

QString TForm1::FileDialog(bool save) {
    if (services_.fileDialog) return services_.fileDialog(save);
    QFileDialog dialog(this);
    dialog.setOptions(QFileDialog::DontConfirmOverwrite);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setSizeGripEnabled(true);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first();
}

int TForm1::SelectedIndex(const QComboBox* combo) {
    const QString text = combo->currentText();
    const int current = combo->currentIndex();
    if (current >= 0 && combo->itemText(current) == text) return current;
    return combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
}

void TForm1::paintEvent(QPaintEvent* e) {
    QWidget::paintEvent(e);
    if (painted_) return;
    painted_ = true;
    // Once this paint is on the screen.
    if (enumerateAfterPaint_) QTimer::singleShot(0, this, [this] { EnumerateAfterPaint(); });
}

void TForm1::EnumerateAfterPaint() {
    if (!enumerateAfterPaint_) return;
    enumerateAfterPaint_ = false;
    const auto enumerate = Guarded(&TForm1::HidCtlDeviceChange);
    enumerate();
}

void TForm1::closeEvent(QCloseEvent* e) {
    e->accept();
    EndScriptsAndRuns();
    emit closed();
}

}  // namespace padex::app
