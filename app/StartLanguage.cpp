/*
 * Picks the interface language at start and installs its translators. The command-line option
 * outranks the setting, which outranks the locale; a name that is not recognised counts as not
 * given and falls through to the next source. Choosing works on plain strings, while installing
 * needs the application object.
 */
#include "app/StartLanguage.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cstring>

#include "base/Translation.h"

namespace padex::app {

std::optional<LanguageVariant> ParseLanguageName(const QString& name) {
    const QString n = name.trimmed().toLower();
    if (n == QLatin1String("zh")) return LanguageVariant::Chinese;
    if (n == QLatin1String("en")) return LanguageVariant::English;
    return std::nullopt;
}

LanguageVariant LanguageOfLocale(const QString& localeName) {
    // The language is what stands before the territory, the code set and the modifier.
    QString language = localeName.trimmed();
    // Each cut keeps what stands before its mark: "zh_CN.UTF-8" becomes "zh_CN" at the dot and
    // "zh" at the underscore. A mark that does not occur leaves the text whole.
    for (const char* cut : {".", "@", "_", "-"})
        language = language.section(QLatin1String(cut), 0, 0);
    language = language.toLower();
    // A locale that names no language counts as Chinese; any other language, such as "de", gets
    // English.
    if (language.isEmpty() || language == QLatin1String("c") ||
        language == QLatin1String("posix") || language == QLatin1String("zh"))
        return LanguageVariant::Chinese;
    return LanguageVariant::English;
}

QString MessagesLocaleName() {
#ifdef _WIN32
    return QLocale::system().name();
#else
    // The POSIX order of precedence; a variable set to nothing counts as unset.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const QString value = qEnvironmentVariable(name); !value.isEmpty()) return value;
    return {};
#endif
}

LanguageVariant ChooseStartLanguage(const QString& option, const QString& setting,
                                    const QString& localeName) {
    if (const auto chosen = ParseLanguageName(option)) return *chosen;
    if (const auto chosen = ParseLanguageName(setting)) return *chosen;
    return LanguageOfLocale(localeName);
}

QString LanguageOption(int argc, char** argv) {
    static constexpr char kName[] = "--language";
    const size_t length = std::strlen(kName);
    for (int i = 1; i < argc; ++i) {
        // As the last argument the option has no value: the empty result names no language, so the
        // setting decides.
        if (std::strcmp(argv[i], kName) == 0)
            return i + 1 < argc ? QString::fromLocal8Bit(argv[i + 1]) : QString();
        if (std::strncmp(argv[i], kName, length) == 0 && argv[i][length] == '=')
            return QString::fromLocal8Bit(argv[i] + length + 1);
    }
    return {};
}

bool InstallTranslations(QCoreApplication& app) {
    if (!InstallTranslation(app)) return false;
    // Qt's built-in texts are English already, so its own catalogue is needed only for Chinese.
    if (CurrentLanguage() != LanguageVariant::Chinese) return true;
    // Owned by the application, since installTranslator takes no ownership and the translator must
    // outlive this call.
    auto* qt = new QTranslator(&app);
    if (!qt->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                  QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete qt;
        return false;
    }
    return QCoreApplication::installTranslator(qt);
}

}  // namespace padex::app
