#pragma once
// A control of the window by its object name, as the window's layout (app/Unit1.ui) names it.
// A missing one, or one of another type, fails the test there. The window's control types come
// with it.
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QObject>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSystemTrayIcon>
#include <stdexcept>
#include <string>

#include "app/Widgets.h"

template <class W>
W* Find(const QObject& form, const char* name) {
    W* w = form.findChild<W*>(QString::fromLatin1(name));
    if (!w) {
        ADD_FAILURE() << "the window has no " << W::staticMetaObject.className() << " named "
                      << name;
        throw std::runtime_error(std::string("no control ") + name);
    }
    return w;
}

// Shows the page as a click on its tab does: a page that is not on screen at start is built
// then.
inline void ShowPage(const QObject& form, const char* page) {
    Find<QTabWidget>(form, "PageControl1")->setCurrentWidget(Find<QWidget>(form, page));
}
