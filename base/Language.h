#pragma once
// The user-interface language is chosen when the program is built (PADEX_ENGLISH); it never
// changes at run time. Logic takes it as a parameter so tests cover both variants.
#include <string>

namespace padex {

enum class LanguageVariant { Chinese, English };

#ifdef PADEX_ENGLISH
inline constexpr LanguageVariant kLanguage = LanguageVariant::English;
#else
inline constexpr LanguageVariant kLanguage = LanguageVariant::Chinese;
#endif

// Of a text in both languages, the one of this build.
inline std::string Text(const char* chinese, const char* english) {
    return kLanguage == LanguageVariant::English ? english : chinese;
}

}  // namespace padex
