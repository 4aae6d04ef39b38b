#include "app/Unit1.h"
#include "app/InputHold.h"
#include "script/LuaThread.h"

#include <Qsci/qscilexerlua.h>
#include <Qsci/qsciscintilla.h>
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
#include "base/Language.h"
#include "device/HidController.h"
#include "ops/HeldKeyWatch.h"
#include "ops/KeyEcho.h"
#include "ops/Runner.h"
#include "platform/Autostart.h"
#include "platform/HotKey.h"

namespace padex::app {

namespace {

template <class W>
W* Place(W* w, const char* name, int x, int y, int width, int height) {
    w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(x, y, width, height);
    return w;
}

template <class L>
L* PlaceLabel(L* l, const char* name, int x, int y) {
    l->setObjectName(QString::fromLatin1(name));
    l->move(x, y);
    l->adjustSize();
    return l;
}

QLineEdit* Edit(QWidget* parent, const char* name, const QString& text, int x, int y, int width,
                int maxLength = 0) {
    auto* e = Place(new QLineEdit(text, parent), name, x, y, width, 21);
    if (maxLength > 0) e->setMaxLength(maxLength);
    return e;
}

QPushButton* Button(QWidget* parent, const char* name, const QString& caption, int x, int y,
                    int width = 75, int height = 25) {
    return Place(new QPushButton(caption, parent), name, x, y, width, height);
}

QComboBox* DropDown(QWidget* parent, const char* name, const QStringList& items, int x, int y,
                    int width) {
    auto* c = Place(new QComboBox(parent), name, x, y, width, 21);
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    c->addItems(items);
    // A narrow combo shows the start of its text, not the end.
    QObject::connect(c, &QComboBox::currentIndexChanged, c,
                     [c] { c->lineEdit()->setCursorPosition(0); });
    return c;
}

QWidget* Page(QTabWidget* pc, const char* name, const QString& caption) {
    auto* w = new QWidget;
    w->setObjectName(QString::fromLatin1(name));
    pc->addTab(w, caption);
    return w;
}

}  // namespace

TForm1::TForm1(Form1Services services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)) {
    exeDir_ = services_.exeDir.isEmpty() ? SideFileDir() : services_.exeDir;
    if (!exeDir_.endsWith(QLatin1Char('/'))) exeDir_ += QLatin1Char('/');
    productMarker_ = MarkerFile(exeDir_ + QStringLiteral(".key"));
    HidCtl = services_.hid;
    BuildControls();
    log_ = std::make_unique<ActivityLog>(Memo1, this);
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
    delete NMUDP1;  // its logging thread ends before the log does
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
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("PADEX配置软件"));
    QFont f;
    f.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("WenQuanYi Micro Hei"),
                   QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Sans Serif")});
    f.setPixelSize(12);
    setFont(f);
    setFixedSize(533, 560);
    // Drawn once the loop runs: painting it costs a few ms that would delay the window.
    // The tray's icon, drawn before the window shows, serves the window as well.
    QTimer::singleShot(0, this,
                       [this] { setWindowIcon(TrayIcon1 ? TrayIcon1->icon() : AppIcon()); });
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect r = frameGeometry();
        r.moveCenter(screen->availableGeometry().center());
        move(r.topLeft());
    }

    DevListBox = Place(new TListBox(this), "DevListBox", 16, 8, 489, 33);
    UpdateDeviceHint();

    Label6 = PlaceLabel(new TLabel(QStringLiteral("设备ID："), this), "Label6", 40, 62);
    edtDevid = Edit(this, "edtDevid", {}, 96, 56, 137);
    btnReadDEVID = Button(this, "btnReadDEVID", QStringLiteral("读取设备编号"), 248, 56, 90);
    btnDFU = Button(this, "btnDFU", QStringLiteral("DFU"), 440, 56, 73);
    btnDFU->hide();
    // Only product mode shows it; this spot of the device-ID row is free of other controls.
    btnReboot = Button(this, "btnReboot", QStringLiteral("重启"), 352, 56, 75);

    Label10 = PlaceLabel(new TLabel(QStringLiteral("引脚"), this), "Label10", 40, 92);
    cbbPIN = DropDown(
        this, "cbbPIN",
        {QStringLiteral("1 P32"), QStringLiteral("2 P14"), QStringLiteral("3 P15(脚踏开关)"),
         QStringLiteral("4 P16"), QStringLiteral("5 P17"), QStringLiteral("6 P31"),
         QStringLiteral("7 P30"), QStringLiteral("8 P11"), QStringLiteral("9 P33"),
         QStringLiteral("10 P34"), QStringLiteral("11 ")},
        72, 88, 89);
    cbbPIN->setCurrentIndex(2);
    cbbPIN->setToolTip(QStringLiteral("按下按键软件会提示是第几路并自动选择"));
    {
        // The colour of an active caption's gradient.
        QPalette p = cbbPIN->palette();
        p.setColor(QPalette::Base, QColor(0x99, 0xb4, 0xd1));
        p.setColor(QPalette::Button, QColor(0x99, 0xb4, 0xd1));
        cbbPIN->setPalette(p);
    }
    cbbIntype =
        DropDown(this, "cbbIntype",
                 {QStringLiteral("低电平"), QStringLiteral("高电平"), QStringLiteral("上升沿"),
                  QStringLiteral("下降沿"), QStringLiteral("上下边沿"), QStringLiteral("禁用")},
                 168, 88, 73);
    cbbIntype->setCurrentIndex(3);
    cbbIntype->setEnabled(false);
    Button1 = Button(this, "Button1", QStringLiteral("设置键值"), 248, 88, 89);
    btnReadKeycode = Button(this, "btnReadKeycode", QStringLiteral("读取键值"), 352, 88, 73);
    btnSetdef = Button(this, "btnSetdef", QStringLiteral("出厂设置"), 440, 88, 73);

    PageControl1 = Place(new TPageControl(QSize(90, 25), this), "PageControl1", 16, 128, 497, 329);

    Memo1 = Place(new QPlainTextEdit(this), "Memo1", 20, 464, 493, 89);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);

    // ---- page 0: keyboard ----
    TabSheet1 = Page(PageControl1, "TabSheet1", QStringLiteral("键盘"));
    grpkey = Place(new QGroupBox(QStringLiteral("按键设置（支持所有按键）"), TabSheet1), "grpkey",
                   4, 2, 481, 52);
    Label1 = PlaceLabel(new QLabel(QStringLiteral("数字/字母/符号"), grpkey), "Label1", 10, 24);
    edtInput = Edit(grpkey, "edtInput", {}, 104, 20, 36, 1);
    Label5 = PlaceLabel(new QLabel(QStringLiteral("按键HID码"), grpkey), "Label5", 170, 24);
    edtHID = Edit(grpkey, "edtHID", {}, 240, 20, 230);
    edtHID->setToolTip(QStringLiteral("可手动输入HID码实现任意按键"));
    GroupBox1 =
        Place(new QGroupBox(QStringLiteral("组合键"), TabSheet1), "GroupBox1", 4, 58, 72, 122);
    chkCtrl = Place(new QCheckBox(QStringLiteral("Ctrl"), GroupBox1), "chkCtrl", 8, 20, 60, 22);
    chkAlt = Place(new QCheckBox(QStringLiteral("Alt"), GroupBox1), "chkAlt", 8, 44, 60, 22);
    chkShift = Place(new QCheckBox(QStringLiteral("Shift"), GroupBox1), "chkShift", 8, 68, 60, 22);
    chkWin = Place(new QCheckBox(QStringLiteral("WIN"), GroupBox1), "chkWin", 8, 92, 60, 22);
    Label7 = PlaceLabel(new QLabel(QStringLiteral("+  "), TabSheet1), "Label7", 80, 112);
    RadioGroup1 =
        Place(new TRadioGroup(
                  QStringLiteral("特殊按键"),
                  {QStringLiteral("无"), QStringLiteral("回车"), QStringLiteral("ESC"),
                   QStringLiteral("Delete"), QStringLiteral("Backspace"), QStringLiteral("Insert"),
                   QStringLiteral("Home"), QStringLiteral("End"), QStringLiteral("Prtsc"),
                   QStringLiteral("Power"), QStringLiteral("空格"), QStringLiteral("Tab"),
                   QStringLiteral("上一页"), QStringLiteral("下一页"), QStringLiteral("左"),
                   QStringLiteral("右"), QStringLiteral("上"), QStringLiteral("下")},
                  5, TabSheet1),
              "RadioGroup1", 96, 58, 389, 122);
    RadioGroup1->setItemIndex(0);
    QStringList fnItems{QStringLiteral("无")};
    for (int k = 1; k <= 12; ++k) fnItems << QStringLiteral("F%1").arg(k);
    rgfn = Place(new TRadioGroup(QStringLiteral("Fn"), fnItems, 5, TabSheet1), "rgfn", 4, 184, 481,
                 100);
    rgfn->setItemIndex(0);

    // ---- page 1: multimedia keyboard ----
    tsmk = Page(PageControl1, "tsmk", QStringLiteral("多媒体键盘"));
    rgmm =
        Place(new TRadioGroup(
                  {},
                  {QStringLiteral("静音"), QStringLiteral("音量减 "), QStringLiteral("音量加 "),
                   QStringLiteral("下一首 "), QStringLiteral("上一首 "), QStringLiteral("停止 "),
                   QStringLiteral("暂停/播放  "), QStringLiteral("快进"), QStringLiteral("快退")},
                  2, tsmk),
              "rgmm", 8, 8, 300, 170);
    rgmm->setItemIndex(0);
    edtmmhid = Edit(tsmk, "edtmmhid", {}, 320, 16, 100);

    // ---- page 2: mouse ----
    TabSheet2 = Page(PageControl1, "TabSheet2", QStringLiteral("鼠标"));
    rgmouse = Place(new TRadioGroup(QStringLiteral("按键"),
                                    {QStringLiteral("无"), QStringLiteral("左键"),
                                     QStringLiteral("中键"), QStringLiteral("右键")},
                                    1, TabSheet2),
                    "rgmouse", 8, 8, 140, 150);
    rgmouse->setItemIndex(0);
    GroupBox3 =
        Place(new TGroupBox(QStringLiteral("移动"), TabSheet2), "GroupBox3", 160, 8, 220, 250);
    struct MoveRow {
        QRadioButton** button;
        const char* name;
        const char* caption;
        QLineEdit** edit;
        const char* editName;
    };
    const MoveRow rows[] = {
        {&rbmovenone, "rbmovenone", "无", nullptr, nullptr},
        {&rbup, "rbup", "上移", &edtup, "edtup"},
        {&rbdown, "rbdown", "下移", &edtdown, "edtdown"},
        {&rbleft, "rbleft", "左移", &edtleft, "edtleft"},
        {&rbright, "rbright", "右移", &edtright, "edtright"},
        {&rbupwheel, "rbupwheel", "上滚", &edtupwheel, "edtupwheel"},
        {&rbdownwheel, "rbdownwheel", "下滚", &edtdownwheel, "edtdownwheel"},
    };
    int y = 22;
    for (const MoveRow& r : rows) {
        *r.button =
            Place(new QRadioButton(QString::fromUtf8(r.caption), GroupBox3), r.name, 12, y, 80, 22);
        if (r.edit) *r.edit = Edit(GroupBox3, r.editName, QStringLiteral("10"), 100, y, 50, 3);
        y += 31;
    }
    rbmovenone->setChecked(true);

    // ---- page 3: string ----
    TabSheet3 = Page(PageControl1, "TabSheet3", QStringLiteral("字符串（多键）"));
    edtStr = Edit(TabSheet3, "edtStr", QStringLiteral("12@ab +;"), 16, 20, 200, 8);
    edtStr->setValidator(new GbkByteLimit(edtStr));
    Label2 = PlaceLabel(new TLabel(QStringLiteral("(多键 )"), TabSheet3), "Label2", 226, 24);
    Label14 =
        PlaceLabel(new QLabel(QStringLiteral(" \\n表示回车符 "), TabSheet3), "Label14", 16, 60);
    Label15 =
        PlaceLabel(new QLabel(QStringLiteral(" \\x表示十六进制HID码， 如F4写成\\x3D"), TabSheet3),
                   "Label15", 16, 84);

    // ---- page 4: PC operations ----
    tspc = Page(PageControl1, "tspc", QStringLiteral("电脑软件操作"));
    Label8 = Place(new QLabel(QStringLiteral("此页功能需本软件运行配合"), tspc), "Label8", 8, 4,
                   477, 18);
    Label8->setAutoFillBackground(true);
    {
        QPalette p = Label8->palette();
        p.setColor(QPalette::Window, QColor(0xa6, 0xca, 0xf0));  // sky blue
        Label8->setPalette(p);
    }
    GroupBox2 = Place(
        new QGroupBox(QStringLiteral("添加操作 (*复杂操作建议自行写脚本或程序然后运行调用)"), tspc),
        "GroupBox2", 8, 26, 477, 80);
    Label3 = PlaceLabel(new QLabel(QStringLiteral("键盘鼠标操作"), GroupBox2), "Label3", 8, 26);
    cbbOp = DropDown(
        GroupBox2, "cbbOp",
        {QStringLiteral("运行程序"), QStringLiteral("按下键盘"), QStringLiteral("鼠标点击坐标")},
        90, 22, 110);
    cbbOp->setCurrentIndex(2);
    Label4 = PlaceLabel(new QLabel(QStringLiteral("参数"), GroupBox2), "Label4", 210, 26);
    edtpara = Edit(GroupBox2, "edtpara", QStringLiteral("0,0"), 240, 22, 120);
    Label11 = PlaceLabel(new QLabel(QStringLiteral("延时 "), GroupBox2), "Label11", 368, 26);
    edtDelay = Edit(GroupBox2, "edtDelay", QStringLiteral("1"), 400, 22, 40);
    Label12 = PlaceLabel(new QLabel(QStringLiteral("秒"), GroupBox2), "Label12", 446, 26);
    Button3 = Button(GroupBox2, "Button3", QStringLiteral("添加"), 390, 50);
    ListBox1 = Place(new QListWidget(tspc), "ListBox1", 8, 112, 380, 160);
    btnload = Button(tspc, "btnload", QStringLiteral("文件加载"), 398, 112, 85);
    btnsavesc = Button(tspc, "btnsavesc", QStringLiteral("另存文件"), 398, 142, 85);
    btnClr = Button(tspc, "btnClr", QStringLiteral("清空所有"), 398, 172, 85);
    btndel = Button(tspc, "btndel", QStringLiteral("删除操作"), 398, 202, 85);
    btnRun = Button(tspc, "btnRun", QStringLiteral("演示执行"), 398, 247, 85);
    ProgressBar1 = Place(new QProgressBar(tspc), "ProgressBar1", 8, 280, 477, 14);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);

    // ---- page 5: support ----
    tsabout = Page(PageControl1, "tsabout", QStringLiteral("技术支持"));
    Label9 = PlaceLabel(new QLabel(QStringLiteral("技术支持：请联系您的设备供应商"), tsabout),
                        "Label9", 8, 8);
    Label13 = PlaceLabel(new QLabel(QStringLiteral("键盘鼠标解决方案"), tsabout), "Label13", 8, 30);
    Memo2 = Place(new QPlainTextEdit(tsabout), "Memo2", 8, 52, 477, 210);
    Memo2->setPlainText(InitialMemo2Text());
    Memo2->setReadOnly(true);  // help text
    Button2 = Button(tsabout, "Button2", QStringLiteral("boot"), 8, 268);
    Button2->hide();
    Button4 = Button(tsabout, "Button4", QStringLiteral("LED"), 90, 268);
    Button4->hide();
    edtpin = Edit(tsabout, "edtpin", QStringLiteral("7"), 172, 270, 40);
    edtpin->hide();

    // ---- page 6: Lua ----
    tslua = Page(PageControl1, "tslua", QStringLiteral("LuaScript"));
    SynEdit1 = Place(new QsciScintilla(tslua), "SynEdit1", 4, 4, 389, 290);
    {
        QFont mono;
        mono.setFamilies({QStringLiteral("Courier New"), QStringLiteral("DejaVu Sans Mono"),
                          QStringLiteral("Monospace")});
        mono.setStyleHint(QFont::TypeWriter);
        mono.setPointSize(10);
        auto* lexer = new QsciLexerLua(SynEdit1);
        lexer->setDefaultFont(mono);
        lexer->setFont(mono);
        SynEdit1->setLexer(lexer);
        QFont gutter = mono;
        gutter.setPointSize(8);
        SynEdit1->setMarginsFont(gutter);
        SynEdit1->setMarginType(0, QsciScintilla::NumberMargin);
        SynEdit1->setMarginWidth(0, QStringLiteral("00000"));
        SynEdit1->setMarginLineNumbers(0, true);
        SynEdit1->setUtf8(true);
        SynEdit1->setEolMode(QsciScintilla::EolWindows);
        SynEdit1->setText(InitialScriptText());
    }
    btnRunLua = Button(tslua, "btnRunLua", QStringLiteral("运行脚本"), 400, 4, 85);
    GroupBox4 =
        Place(new QGroupBox(QStringLiteral("UDP服务"), tslua), "GroupBox4", 400, 40, 88, 100);
    chkUdp = Place(new QCheckBox(QStringLiteral("UDP服务"), GroupBox4), "chkUdp", 6, 20, 80, 20);
    lbl1 = PlaceLabel(new QLabel(QStringLiteral("端口"), GroupBox4), "lbl1", 6, 48);
    edtUdpPort = Edit(GroupBox4, "edtUdpPort", QStringLiteral("10200"), 6, 68, 70);
    // Starting with the desktop, beside the script's own controls where the page has room:
    // PC operations are performed only while the program runs.
    chkAutostart =
        Place(new QCheckBox(QStringLiteral("随桌面启动"), tslua), "chkAutostart", 400, 150, 92, 20);
    chkAutostart->setChecked(platform::AutostartEnabled(ProgramName()));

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
    onClick(Button1, &TForm1::Button1Click);
    onClick(btnReadKeycode, &TForm1::btnReadKeycodeClick);
    onClick(btnReboot, &TForm1::btnRebootClick);
    onClick(Button2, &TForm1::Button2Click);
    onClick(Button4, &TForm1::Button4Click);
    onClick(btnSetdef, &TForm1::btnSetdefClick);
    onClick(btnDFU, &TForm1::btnDFUClick);
    onClick(Button3, &TForm1::Button3Click);
    onClick(btndel, &TForm1::btndelClick);
    onClick(btnClr, &TForm1::btnClrClick);
    onClick(btnload, &TForm1::btnloadClick);
    onClick(btnsavesc, &TForm1::btnsavescClick);
    onClick(btnRunLua, &TForm1::btnRunLuaClick);
    connect(chkAutostart, &QCheckBox::clicked, this, guard(&TForm1::chkAutostartClick));
    // These two take their button as the sender.
    connect(btnReadDEVID, &QPushButton::clicked, this,
            guarded([this] { btnReadDEVIDClick(btnReadDEVID); }));
    connect(btnRun, &QPushButton::clicked, this, guarded([this] { btnRunClick(btnRun); }));

    connect(RadioGroup1, &TRadioGroup::clicked, this, guard(&TForm1::RadioGroup1Click));
    connect(rgfn, &TRadioGroup::clicked, this, guard(&TForm1::rgfnClick));
    connect(rgmouse, &TRadioGroup::clicked, this, guard(&TForm1::rgmouseClick));
    connect(GroupBox3, &TGroupBox::clicked, this, guard(&TForm1::GroupBox3Click));
    connect(Label10, &TLabel::doubleClicked, this, guard(&TForm1::Label10DblClick));
    connect(Label2, &TLabel::doubleClicked, this, guard(&TForm1::Label2DblClick));
    connect(Label6, &TLabel::clicked, this, guard(&TForm1::Label6Click));
    connect(cbbOp, &QComboBox::activated, this, guard(&TForm1::cbbOpChange));
    connect(cbbOp->lineEdit(), &QLineEdit::textEdited, this, guard(&TForm1::cbbOpChange));
    connect(DevListBox, &QListWidget::itemClicked, this, guard(&TForm1::DevListBoxClick));
    edtInput->installEventFilter(this);
    edtpara->installEventFilter(this);
    DevListBox->installEventFilter(this);
    Memo1->viewport()->installEventFilter(this);

    if (HidCtl) {
        connect(HidCtl, &device::HidController::deviceChange, this,
                guard(&TForm1::HidCtlDeviceChange));
        connect(HidCtl, &device::HidController::problem, this, &TForm1::Log);
    }
    if (services_.hotKey)
        connect(services_.hotKey, &platform::HotKey::pressed, this,
                [this, guarded](int id, uint8_t virtualKey) {
                    guarded([this, id, virtualKey] { WMHotKey(id, virtualKey); })();
                });
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edtpara) {
        edtparaEvent(event);  // clicks and keys go on to the edit as well
    } else if (watched == edtInput && event->type() == QEvent::KeyPress) {
        edtInputKeyPress();  // the key itself goes on to the edit unchanged
    } else if (watched == DevListBox && event->type() == QEvent::KeyPress) {
        // Choosing an entry with the keys is a click on it as well; the list moves its
        // selection only after this filter, so look once the key has been handled.
        const int before = DevListBox->currentRow();
        QTimer::singleShot(0, this, [this, before] {
            if (DevListBox->currentRow() != before) DevListBoxClick();
        });
    } else if (watched == Memo1->viewport() && event->type() == QEvent::MouseButtonDblClick) {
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
    btnReboot->setVisible(product);
    btnReadKeycode->setVisible(product);
    btnSetdef->setVisible(product);
    GrabHotKey();
    PageControl1->setCurrentIndex(0);
    if (CurrentLanguage() == LanguageVariant::English) ApplyEnglishCaptions();
}

void TForm1::Log(const QString& message) {
    log_->append(NowText() + QStringLiteral(": ") + message);
}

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

void TForm1::closeEvent(QCloseEvent* e) {
    e->accept();
    EndScriptsAndRuns();
    emit closed();
}

}  // namespace padex::app
