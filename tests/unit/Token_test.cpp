/*
 * Checks that a scrambled token decodes back to its plain value and uses only letters from two
 * ranges, and that a damaged or empty token never compares equal, not even to itself.
 */
#include "package/Token.h"

#include <gtest/gtest.h>

TEST(Token, ScrambleThenUnscrambleGivesThePlainValue) {
  std::mt19937_64 rng(7);
  for (const std::string& plain : {std::string(), std::string("a"), std::string("ProductToken-2024"), std::string(200, 'x')}) {
    const std::string stored = ScrambleToken(plain, rng);
    for (char c : stored) EXPECT_TRUE((c >= 'b' && c <= 'k') || (c >= 's' && c <= 'x')) << stored;
    const UnscrambledToken t = UnscrambleToken(stored);
    EXPECT_FALSE(t.damaged) << plain;
    EXPECT_EQ(t.text, plain);
  }
}

TEST(Token, DamagedTokensNeverCompareEqual) {
  std::mt19937_64 rng(1);
  const std::string good = ScrambleToken("secret", rng);
  std::string bad = good;
  bad[6] = bad[6] == 'b' ? 'c' : 'b';  // breaks the check byte
  EXPECT_TRUE(UnscrambleToken(bad).damaged);
  EXPECT_FALSE(SameToken(bad, bad));
  EXPECT_FALSE(SameToken("", ""));
  // The second scramble of the same value uses later draws from rng and still compares equal, so
  // SameToken compares the unscrambled text.
  EXPECT_TRUE(SameToken(good, ScrambleToken("secret", rng)));
}
