#pragma once
// Which language the process shows, decided once at start: the option --language, else the
// user's setting "Language", else the locale of messages. "zh" and "en" name the variants.
#include <QString>
#include <optional>

#include "base/Language.h"

class QCoreApplication;

namespace padex::app {

// "zh" or "en" (any case, blanks around ignored); nothing for anything else.
std::optional<LanguageVariant> ParseLanguageName(const QString& name);

// Chinese for a zh locale ("zh_CN.UTF-8", "zh_TW", "zh"); also for a locale that names no
// language ("C", "POSIX", "C.UTF-8", empty), where the shipped variant stands; English for
// every other.
LanguageVariant LanguageOfLocale(const QString& localeName);

// The messages' locale of this process: LC_ALL, LC_MESSAGES, LANG, the first one set (the
// system's own on Windows).
QString MessagesLocaleName();

// The option's value wins, then the setting's, then the locale's. A value that names no
// variant is passed over.
LanguageVariant ChooseStartLanguage(const QString& option, const QString& setting,
                                    const QString& localeName);

// The value of --language in argv ("--language X" or "--language=X"); empty when none.
QString LanguageOption(int argc, char** argv);

// Gives the application the texts of the process's language: for English the translation of
// our texts (the source texts are Chinese), for Chinese Qt's own translations (file dialogs,
// message-box buttons) from Qt's translations folder. Every application object the process
// makes takes it before it makes a text. False where a translation could not be loaded (Qt's
// are not installed).
bool InstallTranslations(QCoreApplication& app);

}  // namespace padex::app
