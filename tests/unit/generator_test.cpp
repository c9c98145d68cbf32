#include "model/generator.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace mozaru {
namespace {

// The published reference outputs of PCG32 for state 42, stream 54: if these
// hold, a seed replays the same run with any compiler on any platform.
TEST(GeneratorTest, MatchesReferenceSequence) {
  Generator generator(42, 54);
  const std::array<uint32_t, 6> expected{0xa15c02b7, 0x7b47f409, 0xba1d3330,
                                         0x83d2f293, 0xbfa4784b, 0xcbed606e};
  for (uint32_t value : expected) EXPECT_EQ(generator.Next(), value);
}

TEST(GeneratorTest, SameSeedSameDraws) {
  Generator a(2026), b(2026), c(2027);
  std::vector<int> da, db, dc;
  for (int i = 0; i < 100; ++i) {
    da.push_back(a.Draw(150));
    db.push_back(b.Draw(150));
    dc.push_back(c.Draw(150));
  }
  EXPECT_EQ(da, db);
  EXPECT_NE(da, dc);
}

// Each value of a small range comes up about equally often and nothing
// outside it ever does.
TEST(GeneratorTest, DrawIsUniformOverItsRange) {
  for (int n : {1, 4, 16, 20, 150}) {
    Generator generator(7);
    std::vector<int> counts(n, 0);
    const int draws = 2000 * n;
    for (int i = 0; i < draws; ++i) {
      const int r = generator.Draw(n);
      ASSERT_GE(r, 0);
      ASSERT_LT(r, n);
      ++counts[r];
    }
    for (int count : counts) {
      EXPECT_NEAR(count, 2000, 250) << "n = " << n;
    }
  }
}

TEST(GeneratorTest, RejectsEmptyRange) {
  Generator generator(1);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(generator.Draw(0), "check failed: n >= 1");
}

}  // namespace
}  // namespace mozaru
