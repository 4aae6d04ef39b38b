#pragma once
// Small controls the window needs beyond Qt's own: a label with click and double-click
// events, a group box with a click event, and a radio group (a captioned group of radio
// buttons in columns with one item index).
#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QStringList>
#include <QTabBar>
#include <QTabWidget>

namespace padex::app {

// The wait cursor over every window of the program while it lives: for work that holds the
// GUI thread, which then paints nothing and takes no input.
// Makes a message box at least as wide as the window manager's title bar needs to show its
// caption whole (a short text would otherwise make a box too narrow for its title).
void FitTitle(QMessageBox& box);

// The labels below root that the layout marks autoSize take the size of their text in the
// font they show it in.
void SizeLabels(QWidget* root);

// Children made in a widget already on screen show as those made before it was shown: each
// one not explicitly hidden.
void ShowNewChildren(QWidget* parent);

class BusyCursor {
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

class TLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
signals:
    void clicked();
    void doubleClicked();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
};

class TGroupBox : public QGroupBox {
    Q_OBJECT
public:
    using QGroupBox::QGroupBox;
signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* e) override;
};

class TRadioGroup : public QGroupBox {
    Q_OBJECT
    // Designer sets the items and their columns (uic: setItems, setColumns).
    Q_PROPERTY(QStringList items READ items WRITE setItems)
    Q_PROPERTY(int columns READ columns WRITE setColumns)
public:
    explicit TRadioGroup(QWidget* parent = nullptr);
    TRadioGroup(const QString& caption, const QStringList& items, int columns,
                QWidget* parent = nullptr);
    int itemIndex() const;  // -1 when none
    // Selecting from code raises clicked() when the index changes, as a click would.
    void setItemIndex(int index);
    int count() const;
    QString itemText(int index) const;
    void setItemText(int index, const QString& text);
    // New texts keep the buttons there are, and with them the selection; buttons beyond the
    // list are removed.
    QStringList items() const;
    void setItems(const QStringList& items);
    int columns() const { return columns_; }
    void setColumns(int columns);

signals:
    void clicked();

private:
    void Arrange();
    QButtonGroup group_;
    QGridLayout* grid_;
    int columns_ = 1;
};

// A page control whose tabs all have one fixed size.
class TPageControl : public QTabWidget {
    Q_OBJECT
public:
    // Tabs of 90 by 25 pixels, the window's.
    explicit TPageControl(QWidget* parent = nullptr) : TPageControl(QSize(90, 25), parent) {}
    TPageControl(QSize tabSize, QWidget* parent = nullptr);

private:
    class FixedTabBar : public QTabBar {
    public:
        FixedTabBar(QSize size, QWidget* parent) : QTabBar(parent), size_(size) {}

    protected:
        QSize tabSizeHint(int) const override { return size_; }
        QSize minimumTabSizeHint(int) const override { return size_; }

    private:
        QSize size_;
    };
};

// A list box that, while it holds no entry, shows a grey hint in its place. The hint is
// drawn, not an entry, so the list's rows, count and selection are those of its entries.
class TListBox : public QListWidget {
    Q_OBJECT
public:
    using QListWidget::QListWidget;
    void setEmptyHint(const QString& hint);
    QString emptyHint() const { return hint_; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QString hint_;
};

}  // namespace padex::app
