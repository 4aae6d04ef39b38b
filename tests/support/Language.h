#pragma once
// A test's language: while a ScopedLanguage lives, the process shows `language` as the program
// does once it has taken it at start (its choice and the translation installed for it), even
// in a build with a fixed variant. Makes an application object for tests that have none.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QString>

#include <string>

#include "base/Language.h"
#include "base/Translation.h"

namespace padex::test {

inline QCoreApplication& TestApplication() {
    if (QCoreApplication* app = QCoreApplication::instance()) return *app;
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);  // lives to the end
    return *app;
}

// A text as this process shows it, where the two languages differ: `chinese` or `english`
// (UTF-8) by the language taken at start or by a ScopedLanguage.
inline QString Shown(const char* chinese, const char* english) {
    return QString::fromUtf8(CurrentLanguage() == LanguageVariant::English ? english : chinese);
}
inline std::string ShownUtf8(const char* chinese, const char* english) {
    return CurrentLanguage() == LanguageVariant::English ? english : chinese;
}

class ScopedLanguage {
public:
    explicit ScopedLanguage(LanguageVariant language) : before_(CurrentLanguage()) {
        Take(language);
    }
    ~ScopedLanguage() { Take(before_); }
    ScopedLanguage(const ScopedLanguage&) = delete;
    ScopedLanguage& operator=(const ScopedLanguage&) = delete;

private:
    static void Take(LanguageVariant language) {
        detail::LanguageOfProcess().store(language, std::memory_order_relaxed);
        if (!InstallTranslation(TestApplication()))
            ADD_FAILURE() << "the English translation is not in the resources";
    }
    LanguageVariant before_;
};

}  // namespace padex::test
