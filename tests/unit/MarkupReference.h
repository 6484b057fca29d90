// The bold-run rule of the message markup done the plain way, one search and
// one shift of the whole text per tag: the reference that the parser's own
// (faster) way must agree with, in the unit tests and the fuzzer.
#pragma once

#include <string>
#include <vector>

#include "ui/Markup.h"

namespace reference {

inline size_t FindTag(const std::string& s, const char* tag) {
  const size_t n = std::char_traits<char>::length(tag);
  for (size_t i = 0; i + n <= s.size(); ++i) {
    size_t k = 0;
    while (k < n && (s[i + k] >= 'a' && s[i + k] <= 'z' ? s[i + k] - 32 : s[i + k]) == tag[k]) ++k;
    if (k == n) return i;
  }
  return std::string::npos;
}

// The text with its tags taken out (closing tags left over still in it) and
// the runs, from a text whose breaks, tabs and header form are done.
inline std::vector<BoldRun> BoldRuns(std::string& s) {
  std::vector<BoldRun> runs;
  for (;;) {
    const size_t open = FindTag(s, "<B>");
    if (open == std::string::npos) break;
    s.erase(open, 3);
    const size_t close = FindTag(s, "</B>");
    if (close != std::string::npos && close > open) {
      s.erase(close, 4);
      runs.push_back({open, close});
    }
  }
  return runs;
}

// ParseMarkup's result for a text holding only bold tags and plain characters
// (the header form "<<b>" included).
inline MarkupText Parse(const std::string& text) {
  std::string s = text;
  if (s.compare(0, 4, "<<b>") == 0) s.erase(0, 1);
  MarkupText out;
  out.bold = BoldRuns(s);
  // Every closing tag left goes, in one pass from left to right.
  std::string rest;
  for (size_t from = 0;;) {
    const size_t at = FindTag(s.substr(from), "</B>");
    if (at == std::string::npos) {
      rest += s.substr(from);
      break;
    }
    rest += s.substr(from, at);
    from += at + 4;
  }
  s = rest;
  out.text = s;
  std::vector<BoldRun> kept;
  for (BoldRun r : out.bold) {
    if (r.end > out.text.size()) r.end = out.text.size();
    if (r.start < r.end) kept.push_back(r);
  }
  out.bold = kept;
  return out;
}

}  // namespace reference
