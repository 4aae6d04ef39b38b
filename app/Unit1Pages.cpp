// The pages not on screen at start: the Lua editor's and the support page. Each is built into
// its tab the first time the tab is shown or a handler needs one of its controls, so that the
// window's start does not wait for the editor.
#include <Qsci/qscilexerlua.h>
#include <Qsci/qsciscintilla.h>
#include <QFont>

#include "app/AppText.h"
#include "app/InitialTexts.h"
#include "app/Unit1.h"
#include "app/Widgets.h"
#include "platform/Autostart.h"
#include "ui_LuaPage.h"
#include "ui_SupportPage.h"
#include "ui_Unit1.h"

namespace padex::app {

std::function<void()> TForm1::Guarded(void (TForm1::*handler)()) {
    return [this, handler] {
        try {
            (this->*handler)();
        } catch (const std::exception& e) {
            ShowMessageBox(kAppTitle, QString::fromUtf8(e.what()));
        }
    };
}

Ui::LuaPage& TForm1::LuaControls() {
    if (lua_) return *lua_;
    lua_ = std::make_unique<Ui::LuaPage>();
    lua_->setupUi(ui->tslua);
    SizeLabels(ui->tslua);
    QFont mono;
    mono.setFamilies({QStringLiteral("Courier New"), QStringLiteral("DejaVu Sans Mono"),
                      QStringLiteral("Monospace")});
    mono.setStyleHint(QFont::TypeWriter);
    mono.setPointSize(10);
    QsciScintilla* editor = lua_->SynEdit1;
    auto* lexer = new QsciLexerLua(editor);
    lexer->setDefaultFont(mono);
    lexer->setFont(mono);
    editor->setLexer(lexer);
    QFont gutter = mono;
    gutter.setPointSize(8);
    editor->setMarginsFont(gutter);
    editor->setMarginType(0, QsciScintilla::NumberMargin);
    editor->setMarginWidth(0, QStringLiteral("00000"));
    editor->setMarginLineNumbers(0, true);
    editor->setUtf8(true);
    editor->setEolMode(QsciScintilla::EolWindows);
    editor->setText(InitialScriptText());
    lua_->chkAutostart->setChecked(platform::AutostartEnabled(ProgramName()));
    connect(lua_->btnRunLua, &QPushButton::clicked, this, Guarded(&TForm1::btnRunLuaClick));
    connect(lua_->chkAutostart, &QCheckBox::clicked, this, Guarded(&TForm1::chkAutostartClick));
    ShowNewChildren(ui->tslua);
    return *lua_;
}

Ui::SupportPage& TForm1::SupportControls() {
    if (support_) return *support_;
    support_ = std::make_unique<Ui::SupportPage>();
    support_->setupUi(ui->tsabout);
    SizeLabels(ui->tsabout);
    support_->Memo2->setPlainText(InitialMemo2Text());
    connect(support_->Button2, &QPushButton::clicked, this, Guarded(&TForm1::Button2Click));
    connect(support_->Button4, &QPushButton::clicked, this, Guarded(&TForm1::Button4Click));
    ShowNewChildren(ui->tsabout);
    return *support_;
}

}  // namespace padex::app
