// Stored tokens built byte by byte, to reach the damaged cases the builder
// never writes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "package/Token.h"

namespace {

// Letters of the stored form: a hexadecimal digit plus 50.
std::string Encode(const std::vector<uint8_t>& d) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (uint8_t b : d) {
    out += static_cast<char>(kDigits[b >> 4] + 50);
    out += static_cast<char>(kDigits[b & 15] + 50);
  }
  return out;
}

// d(1), P, Q, the middle bytes, a check byte and d(n); k = 0 so nothing is
// XORed, and the check byte is filled in unless told otherwise.
std::vector<uint8_t> Token(uint8_t p, uint8_t q, const std::vector<uint8_t>& middle, bool goodCheck = true) {
  std::vector<uint8_t> d = {0x41, p, q};
  d.insert(d.end(), middle.begin(), middle.end());
  d.push_back(0);
  d.push_back(0x41);
  uint8_t sum = 0;
  for (size_t i = 0; i < d.size(); ++i)
    if (i != d.size() - 2) sum = static_cast<uint8_t>(sum + d[i]);
  d[d.size() - 2] = static_cast<uint8_t>(goodCheck ? sum : sum + 1);
  return d;
}

bool IsNumberText(const std::string& s) {
  return !s.empty() && s.size() <= 5 && s.find_first_not_of("0123456789") == std::string::npos &&
         std::stoi(s) <= 99998;
}

TEST(Unscramble, HandMadeTokens) {
  // P = 1, Q = 2: one filler byte, the value "ab", one filler byte.
  const UnscrambledToken t = UnscrambleToken(Encode(Token(1, 2, {0xEE, 'a', 'b', 0xEE})));
  EXPECT_FALSE(t.damaged);
  EXPECT_EQ(t.text, "ab");
  // P + Q + 4 = n exactly: an empty value, still a sound token.
  const UnscrambledToken empty = UnscrambleToken(Encode(Token(1, 1, {0xEE})));
  EXPECT_FALSE(empty.damaged);
  EXPECT_EQ(empty.text, "");
}

TEST(Unscramble, DamagedTokensGiveANumberTextAndSaySo) {
  const struct {
    const char* what;
    std::string stored;
  } cases[] = {
      {"empty text", ""},
      {"8 characters", Encode({1, 2, 3, 4})},
      {"check byte wrong", Encode(Token(1, 1, {0xEE, 'x', 'y'}, false))},
      {"P and Q claim more bytes than there are", Encode(Token(200, 100, {'x', 'y', 'z'}))},
      {"P + Q + 4 one past n", Encode(Token(2, 1, {0xEE}))},
      {"largest P and Q", Encode(Token(255, 255, {}))},
      {"odd last character", Encode(Token(1, 1, {0xEE, 'v'})) + "b"},
      {"not letters of the stored form", "hello world, this is no token"},
  };
  for (const auto& c : cases) {
    const UnscrambledToken t = UnscrambleToken(c.stored);
    EXPECT_TRUE(t.damaged) << c.what;
    EXPECT_TRUE(IsNumberText(t.text)) << c.what << ": " << t.text;
    EXPECT_TRUE(IsNumberText(Unscramble(c.stored))) << c.what;
    EXPECT_FALSE(SameToken(c.stored, c.stored)) << c.what;
  }
}

TEST(Unscramble, BuilderTokensOfEveryLengthRoundTrip) {
  std::mt19937_64 rng(3);
  for (size_t length = 0; length < 40; ++length) {
    std::string plain;
    for (size_t i = 0; i < length; ++i) plain += static_cast<char>(rng() & 0xFF);
    for (int repeat = 0; repeat < 8; ++repeat) {
      const std::string stored = ScrambleToken(plain, rng);
      EXPECT_EQ(stored.size() % 2, 0u);
      const UnscrambledToken t = UnscrambleToken(stored);
      ASSERT_FALSE(t.damaged) << length;
      ASSERT_EQ(t.text, plain);
    }
  }
}

}  // namespace
