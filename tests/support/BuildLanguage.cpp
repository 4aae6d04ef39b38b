// Tests without an application object of their own take the build's language as the
// program's start does: a build with English fixed installs its translation (in an
// application object made for it); the Chinese texts need none.
#include <gtest/gtest.h>

#include <memory>

#include "tests/support/Language.h"

namespace {

class BuildLanguage : public ::testing::Environment {
public:
    void SetUp() override {
        if (padex::CurrentLanguage() == padex::LanguageVariant::English)
            english_ =
                std::make_unique<padex::test::ScopedLanguage>(padex::LanguageVariant::English);
    }
    void TearDown() override { english_.reset(); }

private:
    std::unique_ptr<padex::test::ScopedLanguage> english_;
};

const auto* const kBuildLanguage = ::testing::AddGlobalTestEnvironment(new BuildLanguage);

}  // namespace
