#include "base/Gbk.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tests/support/GbkCases.h"

namespace padex {
namespace {

TEST(Gbk, DecodesByThePromisedRules) {
    for (const auto& c : testing::kGbkDecodeCases) EXPECT_EQ(GbkToUtf8(c.gbk), c.utf8) << c.what;
}

TEST(Gbk, EncodesByThePromisedRules) {
    for (const auto& c : testing::kGbkEncodeCases) EXPECT_EQ(Utf8ToGbk(c.utf8), c.gbk) << c.what;
}

// Each thread converts with descriptors of its own, reset before every conversion: a case that
// ends inside a character leaves nothing behind for the next one, on any thread.
TEST(Gbk, ConversionsOnManyThreadsAtOnce) {
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int round = 0; round < 200; ++round) {
                for (const auto& c : testing::kGbkDecodeCases)
                    if (GbkToUtf8(c.gbk) != c.utf8) ++wrong;
                for (const auto& c : testing::kGbkEncodeCases)
                    if (Utf8ToGbk(c.utf8) != c.gbk) ++wrong;
            }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace padex
