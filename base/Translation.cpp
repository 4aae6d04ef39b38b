#include "base/Translation.h"

#include <QCoreApplication>
#include <QTranslator>

#include "base/Language.h"

namespace padex {

namespace {
constexpr char kTranslatorName[] = "padex-english";
}

bool InstallTranslation(QCoreApplication& app) {
    // One translator of ours per application, found again by name when the language changes
    // (tests switch it back and forth).
    QTranslator* english =
        app.findChild<QTranslator*>(QLatin1String(kTranslatorName), Qt::FindDirectChildrenOnly);
    if (CurrentLanguage() != LanguageVariant::English) {
        if (english) {
            QCoreApplication::removeTranslator(english);
            delete english;
        }
        return true;
    }
    if (english) return true;
    english = new QTranslator(&app);
    english->setObjectName(QLatin1String(kTranslatorName));
    if (!english->load(kEnglishTranslation)) {
        delete english;
        return false;
    }
    return QCoreApplication::installTranslator(english);
}

}  // namespace padex
