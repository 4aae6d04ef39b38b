#pragma once
// The English variant's translation, compiled from translations/padex-config_en.ts into the
// program's resources, and its installation into an application object.
#include <QString>

class QCoreApplication;

namespace padex {

// Where the resources hold the English variant's translation.
inline const QString kEnglishTranslation = QStringLiteral(":/i18n/padex-config_en.qm");

// Makes the application's texts those of the process's language (CurrentLanguage()): the
// English translation installed for English, none for Chinese (the source texts). Texts made
// before it keep the language they were made in. False when the English translation could
// not be loaded.
bool InstallTranslation(QCoreApplication& app);

}  // namespace padex
