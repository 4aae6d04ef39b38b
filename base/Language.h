#pragma once
// The user-interface language: Chinese or English. One binary offers both; the process takes
// one at start (from --language, the user's setting or the locale) before any text is made,
// and keeps it. A build may fix one variant (PADEX_LANGUAGE=zh or en, or PADEX_ENGLISH): the
// choice at start is then ignored.
//
// The texts themselves are Qt translations (base/Translate.h): written in Chinese, the English
// variant's translator installed at start. The language is asked only where more than a text
// differs (the English window's layout, the board line only the Chinese variant logs).
#include <atomic>

namespace padex {

enum class LanguageVariant { Chinese, English };

// Whether the build fixes the variant, and the variant a process starts with. Defined in
// base/Language.cpp, the one file the build's language (PADEX_LANGUAGE) is compiled into:
// another language rebuilds that file and links again, nothing more.
extern const bool kLanguageFixed;
extern const LanguageVariant kBuildLanguage;

namespace detail {
std::atomic<LanguageVariant>& LanguageOfProcess();
}  // namespace detail

// The variant this process shows.
inline LanguageVariant CurrentLanguage() {
    return detail::LanguageOfProcess().load(std::memory_order_relaxed);
}

// Takes the variant for this process; a build with a fixed variant keeps its own. The texts
// follow once InstallTranslation (base/Translation.h) has run for the application.
inline void ChooseLanguage(LanguageVariant language) {
    if (!kLanguageFixed) detail::LanguageOfProcess().store(language, std::memory_order_relaxed);
}

}  // namespace padex
