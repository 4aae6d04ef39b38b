#pragma once
// The user-interface language is chosen when the program is built (PADEX_ENGLISH); it never
// changes at run time. Logic takes it as a parameter so tests cover both variants.

namespace padex {

enum class LanguageVariant { Chinese, English };

#ifdef PADEX_ENGLISH
inline constexpr LanguageVariant kLanguage = LanguageVariant::English;
#else
inline constexpr LanguageVariant kLanguage = LanguageVariant::Chinese;
#endif

}  // namespace padex
