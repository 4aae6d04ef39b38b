/*
 * Looks the text up through the application's installed translators at each call, without caching.
 */
#include "base/Translate.h"

#include <QCoreApplication>

namespace padex {

std::string Tr(const char* context, const char* source, const char* disambiguation) {
    return QCoreApplication::translate(context, source, disambiguation).toStdString();
}

}  // namespace padex
