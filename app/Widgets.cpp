/*
 * Gives Qt's stock widgets click signals, an indexed radio group, fixed-size tabs and a hint in an
 * empty list, with helpers for sizing and showing widgets. The mouse overrides let the base class
 * handle the event first, then emit. The radio group keeps its state in a button group whose ids
 * are the item indexes, from 0 without gaps. Changes to its items or columns end in one layout
 * step, and both user clicks and selection from code come out as the same signal.
 */
#include "app/Widgets.h"

#include <QApplication>
#include <QGridLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <algorithm>

namespace padex::app {

void FitTitle(QMessageBox& box) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid) return;
    // The title bar's font is the window manager's; the box's own, a little larger, stands
    // for it, and the frame's buttons and margins take about 150 pixels beside the caption.
    QFont font = box.font();
    font.setPointSizeF(font.pointSizeF() * 1.15);
    const int width = QFontMetrics(font).horizontalAdvance(box.windowTitle()) + 150;
    // A spacer of no height in a new row below the others, spanning every column, sets the box's
    // least width: a caption 200 pixels wide asks for 350.
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

void SizeLabels(QWidget* root) {
    for (QLabel* label : root->findChildren<QLabel*>())
        if (label->property("autoSize").toBool()) label->adjustSize();
}

void ShowNewChildren(QWidget* parent) {
    if (!parent->isVisible()) return;  // they show with it
    // Qt sets this attribute on an explicit show or hide, so a child hidden on purpose stays
    // hidden.
    for (QWidget* w : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!w->testAttribute(Qt::WA_WState_ExplicitShowHide)) w->show();
}

// Qt stacks override cursors, so nested objects are fine: each destructor pops one.
BusyCursor::BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
BusyCursor::~BusyCursor() { QApplication::restoreOverrideCursor(); }

void TLabel::mousePressEvent(QMouseEvent* e) {
    QLabel::mousePressEvent(e);
    if (e->button() == Qt::LeftButton) emit clicked();
}

void TLabel::mouseDoubleClickEvent(QMouseEvent* e) {
    // Qt's default handler calls mousePressEvent, so a left double click emits clicked() for each
    // of its two presses, then doubleClicked().
    QLabel::mouseDoubleClickEvent(e);
    emit doubleClicked();
}

void TGroupBox::mousePressEvent(QMouseEvent* e) {
    QGroupBox::mousePressEvent(e);
    if (e->button() == Qt::LeftButton) emit clicked();
}

TRadioGroup::TRadioGroup(QWidget* parent) : QGroupBox(parent), grid_(new QGridLayout(this)) {
    grid_->setContentsMargins(6, 2, 6, 2);
    grid_->setSpacing(1);
    group_.setExclusive(true);
    // idClicked comes from clicks, not from setChecked(), which is why setItemIndex emits
    // clicked() itself.
    connect(&group_, &QButtonGroup::idClicked, this, [this](int) { emit clicked(); });
}

TRadioGroup::TRadioGroup(const QString& caption, const QStringList& items, int columns,
                         QWidget* parent)
    : TRadioGroup(parent) {
    setTitle(caption);
    // Set before setItems, whose Arrange divides by it; the minimum of 1 keeps that division
    // valid.
    columns_ = std::max(columns, 1);
    setItems(items);
}

QStringList TRadioGroup::items() const {
    QStringList out;
    for (int i = 0; i < count(); ++i) out << itemText(i);
    return out;
}

void TRadioGroup::setItems(const QStringList& items) {
    const int n = int(items.size());
    // Removing from the end keeps the remaining ids contiguous. If the checked button goes, the
    // index becomes -1 without a clicked().
    for (int i = count() - 1; i >= n; --i) {
        QAbstractButton* b = group_.button(i);
        group_.removeButton(b);
        delete b;
    }
    for (int i = 0; i < n; ++i) {
        if (QAbstractButton* b = group_.button(i)) {
            b->setText(items[i]);
        } else {
            auto* rb = new QRadioButton(items[i], this);
            group_.addButton(rb, i);
        }
    }
    Arrange();
}

void TRadioGroup::setColumns(int columns) {
    columns_ = std::max(columns, 1);
    Arrange();
}

void TRadioGroup::Arrange() {
    const int n = count();
    if (n == 0) return;
    for (int i = 0; i < n; ++i) grid_->removeWidget(group_.button(i));
    // Rounded up: 5 items in 2 columns give 3 rows, so item 3 lands in row 0, column 1.
    const int rows = (n + columns_ - 1) / columns_;
    // Items fill column by column, as a radio group does.
    for (int i = 0; i < n; ++i) grid_->addWidget(group_.button(i), i % rows, i / rows);
}

int TRadioGroup::itemIndex() const { return group_.checkedId(); }

void TRadioGroup::setItemIndex(int index) {
    if (index == itemIndex()) return;
    if (QAbstractButton* b = group_.button(index)) {
        b->setChecked(true);
    } else if (QAbstractButton* c = group_.checkedButton()) {
        // An exclusive group refuses to uncheck its checked button, so exclusivity is lifted for
        // the moment.
        group_.setExclusive(false);
        c->setChecked(false);
        group_.setExclusive(true);
    }
    emit clicked();
}

int TRadioGroup::count() const { return int(group_.buttons().size()); }

QString TRadioGroup::itemText(int index) const {
    QAbstractButton* b = group_.button(index);
    return b ? b->text() : QString();
}

void TRadioGroup::setItemText(int index, const QString& text) {
    if (QAbstractButton* b = group_.button(index)) b->setText(text);
}

TPageControl::TPageControl(QSize tabSize, QWidget* parent) : QTabWidget(parent) {
    auto* bar = new FixedTabBar(tabSize, this);
    // The longest caption, seven Chinese characters, must fit a 90-pixel tab with the
    // style's margins.
    QFont f = bar->font();
    f.setPixelSize(10);
    bar->setFont(f);
    // The bar must be in place before any page is added, and before the two settings below, which
    // are passed on to the current bar.
    setTabBar(bar);
    setUsesScrollButtons(true);
    setElideMode(Qt::ElideNone);
}

void TListBox::setEmptyHint(const QString& hint) {
    if (hint == hint_) return;
    hint_ = hint;
    viewport()->update();
}

void TListBox::paintEvent(QPaintEvent* e) {
    QListWidget::paintEvent(e);
    if (count() > 0 || hint_.isEmpty()) return;
    // A scroll area's contents are painted on its viewport, so the painter opens there, after the
    // base class has drawn the background.
    QPainter p(viewport());
    p.setPen(palette().color(QPalette::Disabled, QPalette::Text));
    p.drawText(viewport()->rect().adjusted(4, 0, -4, 0),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, hint_);
}

}  // namespace padex::app
