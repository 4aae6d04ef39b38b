#include "base/Gbk.h"

#include <gtest/gtest.h>

#include "tests/support/GbkCases.h"

namespace padex {
namespace {

TEST(Gbk, DecodesByThePromisedRules) {
    for (const auto& c : testing::kGbkDecodeCases) EXPECT_EQ(GbkToUtf8(c.gbk), c.utf8) << c.what;
}

TEST(Gbk, EncodesByThePromisedRules) {
    for (const auto& c : testing::kGbkEncodeCases) EXPECT_EQ(Utf8ToGbk(c.utf8), c.gbk) << c.what;
}

}  // namespace
}  // namespace padex
