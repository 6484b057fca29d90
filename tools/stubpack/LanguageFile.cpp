/*
 * Parses the builder's language file into named entries, keeping their order, and flattens them
 * into the launcher's language block. Characters 1 and 2 separate the parts of that block, which
 * is why the reader refuses any line that holds either of them.
 */
#include "tools/stubpack/LanguageFile.h"

#include <fstream>
#include <stdexcept>

namespace {

// Strips spaces and tabs only.
std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

}  // namespace

std::vector<LanguageEntry> ReadLanguageFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read language file " + path);
  std::vector<LanguageEntry> entries;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    // Drops the carriage return of CRLF line ends.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string where = path + ":" + std::to_string(number) + ": ";
    // This check runs on the raw line before comments are skipped, so even a comment line may not
    // hold these characters.
    if (line.find('\1') != std::string::npos || line.find('\2') != std::string::npos)
      throw std::runtime_error(where + "characters 1 and 2 cannot appear in a language text");
    const std::string t = Trim(line);
    if (t.empty() || t[0] == '#' || t[0] == ';') continue;
    if (t.front() == '[') {
      // The size check refuses "[]", which would name an empty language.
      if (t.back() != ']' || t.size() < 3) throw std::runtime_error(where + "a section line must be [Language]");
      entries.push_back({Trim(t.substr(1, t.size() - 2)), {}});
      continue;
    }
    // The split is made on the untrimmed line: the key is trimmed but the value is not. "Charset =
    // 0" gives key Charset and value " 0".
    const size_t eq = line.find('=');
    if (eq == std::string::npos) throw std::runtime_error(where + "expected key=value");
    if (entries.empty()) throw std::runtime_error(where + "key=value before the first [Language] line");
    const std::string key = Trim(line.substr(0, eq));
    if (key.empty()) throw std::runtime_error(where + "empty key");
    entries.back().texts.emplace_back(key, line.substr(eq + 1));
  }
  return entries;
}

// No entries gives an empty block rather than a lone character 2. One entry English with Charset=0
// gives 2, 1, English, 1, Charset=0, 1, 2.
std::string BuildLanguageBlock(const std::vector<LanguageEntry>& entries) {
  if (entries.empty()) return std::string();
  std::string block(1, '\2');
  for (const LanguageEntry& e : entries) {
    block += '\1';
    block += e.name;
    block += '\1';
    for (const auto& [key, value] : e.texts) {
      block += key;
      block += '=';
      block += value;
      block += '\1';
    }
    block += '\2';
  }
  return block;
}
