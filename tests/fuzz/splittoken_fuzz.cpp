// Fuzz target over the reading of a news file (SplitTokenText).
//
// Input: a news file as a server might send it.
//
// Properties held: the body is what follows the fourth '|' of the (plain)
// text, or empty; the "Scrambled=01" form reads the same as the plain text;
// a token stored by the builder's rule and put in front of any text comes
// back exactly, with the text as the body.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "autoupdate/AgentRules.h"
#include "common/Utils.h"
#include "package/Token.h"

namespace {

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "property broken: %s\n", why.c_str());
  std::abort();
}

std::string AfterFourthBar(const std::string& text) {
  size_t at = 0;
  for (int i = 0; i < 4; ++i) {
    const size_t bar = text.find('|', at);
    if (bar == std::string::npos) return std::string();
    at = bar + 1;
  }
  return text.substr(at);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const TokenText read = SplitTokenText(text);
  if (read.body != AfterFourthBar(ScrambleText(text, false, false))) Fail("body");

  if (text.compare(0, 12, ScrambleMarker) != 0) {
    const TokenText scrambled = SplitTokenText(ScrambleTextWithKey(text, true, false, 33 + static_cast<int>(size % 90)));
    if (scrambled.body != read.body || scrambled.damaged != read.damaged) Fail("scrambled form");
    if (!read.damaged && scrambled.token != read.token) Fail("scrambled token");
  }

  // A token of the input's first bytes, stored by the rule, in front of the rest.
  const size_t split = size ? data[0] % (size + 1) : 0;
  const std::string token = text.substr(0, split);
  std::mt19937_64 rng(size);
  const std::string body = text.substr(split);
  const TokenText round = SplitTokenText("News|" + ScrambleToken(token, rng) + "|1|x|" + body);
  if (round.damaged || round.token != token || round.body != body) Fail("round trip");
  return 0;
}
