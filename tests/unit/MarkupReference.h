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

// Every occurrence replaced in one pass from left to right.
inline std::string ReplaceAll(const std::string& s, const char* what, const char* with, bool ignoreCase) {
  std::string out;
  const size_t n = std::char_traits<char>::length(what);
  size_t from = 0;
  for (;;) {
    const size_t at = ignoreCase ? FindTag(s.substr(from), what) : s.find(what, from);
    if (at == std::string::npos) break;
    const size_t hit = ignoreCase ? from + at : at;
    out += s.substr(from, hit - from) + with;
    from = hit + n;
  }
  return out + s.substr(from);
}

// ParseMarkup's result, every step done the plain way.
inline MarkupText Parse(const std::string& text) {
  std::string s = ReplaceAll(text, "\\\\n", "\r\n", false);
  s = ReplaceAll(s, "\\\\t", "\t", false);
  s = ReplaceAll(s, "<P>", "\r\n", true);
  s = ReplaceAll(s, "<T>", "\t", true);
  if (s.compare(0, 4, "<<b>") == 0) s.erase(0, 1);
  MarkupText out;
  out.bold = BoldRuns(s);
  s = ReplaceAll(s, "</B>", "", true);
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
