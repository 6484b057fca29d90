// The builder's language file: a readable text form of the language block.
//
//   # comment lines start with '#' or ';'
//   [English]
//   Charset=0
//   s0=Torvix Installation Suite
//   [Spanish]
//   ...
//
// Each [section] is one language entry named by the section; each key=value
// line is one text of it, the value taken as written (markup included) up to
// the end of the line. Blank lines are ignored.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct LanguageEntry {
  std::string name;
  std::vector<std::pair<std::string, std::string>> texts;
};

// Reads a language file; throws std::runtime_error with a one-line reason.
std::vector<LanguageEntry> ReadLanguageFile(const std::string& path);

// The language block: character 2, then every entry followed by character 2;
// an entry is character 1, the name and each key=value, each followed by 1.
std::string BuildLanguageBlock(const std::vector<LanguageEntry>& entries);
