/*
 * Encodes and decodes scrambled token fields. UnscrambleToken undoes the letter shift, reads the
 * hex pairs with PairToByte, checks the sum byte, removes the XOR key and cuts out the value;
 * ScrambleToken builds the same layout forward from rng. Every failed test leaves the token
 * damaged with a random number text, which SameToken refuses to compare.
 */
#include "package/Token.h"

#include <chrono>
#include <vector>

namespace {

// A hexadecimal pair read from its last character to its first; a character
// that is no digit counts as -1, as the stored format has always been read.
int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Blanks, control characters and a "0x" prefix are dropped; digits are weighted from the right, so
// "1F" gives 15 + 1*16 = 31, and only the low 8 bits are kept.
uint8_t PairToByte(std::string pair) {
  while (!pair.empty() && static_cast<unsigned char>(pair.front()) <= ' ') pair.erase(0, 1);
  while (!pair.empty() && static_cast<unsigned char>(pair.back()) <= ' ') pair.pop_back();
  if (pair.size() >= 2 && pair[0] == '0' && (pair[1] == 'x' || pair[1] == 'X')) pair.erase(0, 2);
  int64_t value = 0;
  int64_t weight = 1;
  for (size_t i = pair.size(); i-- > 0;) {
    value += HexDigitValue(pair[i]) * weight;
    weight *= 16;
  }
  return static_cast<uint8_t>(value & 0xFF);
}

std::string RandomNumberText() {
  // Seeded once from the steady clock on first use, then shared by every damaged token in the
  // process.
  static std::mt19937 rng(static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  return std::to_string(std::uniform_int_distribution<int>(0, 99998)(rng));
}

}  // namespace

UnscrambledToken UnscrambleToken(const std::string& stored) {
  UnscrambledToken result;
  result.damaged = true;

  std::string text = stored;
  for (char& c : text) c = static_cast<char>(static_cast<unsigned char>(c) - 50);
  std::vector<uint8_t> d;
  // An odd length leaves a last single letter, read as a one-digit pair.
  for (size_t i = 0; i < text.size(); i += 2) d.push_back(PairToByte(text.substr(i, 2)));
  // An empty field still yields one byte, so n is 1 and the size test below fails.
  if (text.empty()) d.push_back(0);

  const size_t n = d.size();
  // Five bytes at least: the random byte, P, Q, the check byte and the last byte.
  if (n > 4) {
    uint8_t sum = 0;
    for (size_t i = 0; i < n; ++i)
      if (i != n - 2) sum = static_cast<uint8_t>(sum + d[i]);
    if (sum == d[n - 2]) {
      // The first and last bytes are stored without the XOR, and the last is first XOR k, so
      // XORing the two gives back k.
      const uint8_t k = d[0] ^ d[n - 1];
      for (size_t i = 1; i + 1 < n; ++i) d[i] ^= k;
      const size_t p = d[1];
      const size_t q = d[2];
      // A token whose P and Q claim more bytes than it holds is damaged.
      if (p + q + 4 <= n) {
        // The value begins after the random byte, P, Q and P fillers, at P+3, and ends before Q-1
        // fillers, the check and the last byte. Example: P=2, Q=1 and 3 value bytes give n=10 and
        // the value at indices 5 to 7.
        result.text.assign(d.begin() + static_cast<std::ptrdiff_t>(p + 3),
                           d.begin() + static_cast<std::ptrdiff_t>(n - q - 1));
        result.damaged = false;
      }
    }
  }
  if (result.damaged) result.text = RandomNumberText();
  return result;
}

std::string Unscramble(const std::string& stored) { return UnscrambleToken(stored).text; }

std::string ScrambleToken(const std::string& plain, std::mt19937_64& rng) {
  auto byte = [&rng] { return static_cast<uint8_t>(rng() & 0xFF); };
  // P and Q each run from 1 to 4.
  const uint8_t p = static_cast<uint8_t>(1 + rng() % 4);
  const uint8_t q = static_cast<uint8_t>(1 + rng() % 4);
  const uint8_t first = byte();
  const uint8_t k = byte();

  std::vector<uint8_t> d;
  d.push_back(first);
  d.push_back(p);
  d.push_back(q);
  for (int i = 0; i < p; ++i) d.push_back(byte());
  d.insert(d.end(), plain.begin(), plain.end());
  // The value is read as n - P - Q - 4 bytes, so Q - 1 filler bytes follow it.
  for (int i = 0; i + 1 < q; ++i) d.push_back(byte());
  // Index 0 stays plain, so the decoder can rebuild k from it and the last byte.
  for (size_t i = 1; i < d.size(); ++i) d[i] ^= k;
  d.push_back(0);  // check byte, filled below
  d.push_back(static_cast<uint8_t>(first ^ k));

  uint8_t sum = 0;
  for (size_t i = 0; i < d.size(); ++i)
    if (i != d.size() - 2) sum = static_cast<uint8_t>(sum + d[i]);
  d[d.size() - 2] = sum;

  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (uint8_t b : d) {
    // Each nibble becomes a hex digit shifted by 50, two letters per byte, so the output always
    // has even length.
    out += static_cast<char>(kDigits[b >> 4] + 50);
    out += static_cast<char>(kDigits[b & 15] + 50);
  }
  return out;
}

bool SameToken(const std::string& storedA, const std::string& storedB) {
  const UnscrambledToken a = UnscrambleToken(storedA);
  const UnscrambledToken b = UnscrambleToken(storedB);
  // Two damaged tokens never count as equal, though their random texts could match.
  return !a.damaged && !b.damaged && a.text == b.text;
}
