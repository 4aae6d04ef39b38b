#pragma once
// The user-interface language: Chinese or English. One binary offers both; the process takes
// one at start (from --language, the user's setting or the locale) before any text is made,
// and keeps it. A build may fix one variant (PADEX_LANGUAGE=zh or en, or PADEX_ENGLISH): the
// choice at start is then ignored. Logic that differs by language takes it as a parameter, so
// tests cover both variants.
#include <atomic>
#include <string>

namespace padex {

enum class LanguageVariant { Chinese, English };

#if defined(PADEX_ENGLISH)
inline constexpr bool kLanguageFixed = true;
inline constexpr LanguageVariant kBuildLanguage = LanguageVariant::English;
#elif defined(PADEX_CHINESE)
inline constexpr bool kLanguageFixed = true;
inline constexpr LanguageVariant kBuildLanguage = LanguageVariant::Chinese;
#else
inline constexpr bool kLanguageFixed = false;
inline constexpr LanguageVariant kBuildLanguage = LanguageVariant::Chinese;  // until chosen
#endif

namespace detail {
inline std::atomic<LanguageVariant>& LanguageOfProcess() {
    static std::atomic<LanguageVariant> language{kBuildLanguage};
    return language;
}
}  // namespace detail

// The variant this process shows.
inline LanguageVariant CurrentLanguage() {
    return detail::LanguageOfProcess().load(std::memory_order_relaxed);
}

// Takes the variant for this process; a build with a fixed variant keeps its own.
inline void ChooseLanguage(LanguageVariant language) {
    if (!kLanguageFixed) detail::LanguageOfProcess().store(language, std::memory_order_relaxed);
}

// Of a text in both languages, the one this process shows.
inline std::string Text(const char* chinese, const char* english) {
    return CurrentLanguage() == LanguageVariant::English ? english : chinese;
}

}  // namespace padex
