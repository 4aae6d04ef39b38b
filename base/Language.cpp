/*
 * Fixes at compile time which language the process starts with and whether it may change, and
 * holds the current choice in one atomic.
 */
#include "base/Language.h"

namespace padex {

#if defined(PADEX_ENGLISH)
const bool kLanguageFixed = true;
const LanguageVariant kBuildLanguage = LanguageVariant::English;
#elif defined(PADEX_CHINESE)
const bool kLanguageFixed = true;
const LanguageVariant kBuildLanguage = LanguageVariant::Chinese;
#else
const bool kLanguageFixed = false;
const LanguageVariant kBuildLanguage = LanguageVariant::Chinese;  // until chosen
#endif

namespace detail {
std::atomic<LanguageVariant>& LanguageOfProcess() {
    // Initialised at the first call, so callers need no start-up order.
    static std::atomic<LanguageVariant> language{kBuildLanguage};
    return language;
}
}  // namespace detail

}  // namespace padex
