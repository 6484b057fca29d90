/*
 * Looks up texts in a package's language block: the first lookup picks one entry and keeps a copy
 * in a function-local static, so every later lookup, whatever block it is given, reads that same
 * entry. The charset and font getters read their values from it, the numeric ones falling back to
 * a default.
 */
#include "ui/LangStrings.h"

#include <climits>

#include "common/Utils.h"
#include "common/VelSUB.h"
#include "ui/SLangId.h"

namespace {

// The chosen entry, a copy kept until the process ends.
std::string& Chosen() {
  static std::string chosen;
  return chosen;
}

int IntValue(const std::string& text, int def) {
  const int64_t v = TextToInt64Def(text, def);
  // A number outside int range gives def rather than a truncated value, so "3000000000" yields
  // def.
  return v < INT_MIN || v > INT_MAX ? def : static_cast<int>(v);
}

}  // namespace

std::string FindLanguageEntry(const std::string& block, const std::string& name) {
  const int count = SUB::FieldCount(block);
  for (int i = 0; i < count; ++i) {
    const std::string entry = SUB::GetField(block, i, "");
    if (!entry.empty() && SameTextTrimmed(SUB::GetField(entry, 0, ""), name)) return entry;
  }
  // No name matched: a block with one entry still gives it; with more entries "*" marks no choice.
  if (count == 1) {
    const std::string only = SUB::GetField(block, 0, "");
    if (!only.empty()) return only;
  }
  return "*";
}

std::string GetLangStr(const std::string& block, const std::string& key, const std::string& def) {
  std::string& chosen = Chosen();
  if (chosen.empty()) {
    std::string e = FindLanguageEntry(block, UserLanguageName());
    if (e == "*") e = FindLanguageEntry(block, "English");
    chosen = e;
  }
  // A length of at most 1 covers "*", so with no entry chosen every key gives def.
  if (chosen.size() <= 1) return def;
  return SUB::GetValue(chosen, key, "", def);
}

int GetCharset(const std::string& block) { return IntValue(GetLangStr(block, "Charset", "0"), 0); }

int GetFontSize(const std::string& block) { return IntValue(GetLangStr(block, "FontSize", "8"), 8); }

std::string GetFontName(const std::string& block) { return GetLangStr(block, "FontName", "Tahoma"); }

std::string ChosenLanguageEntry() { return Chosen(); }

void ResetLanguageChoice() { Chosen().clear(); }

bool IsRightToLeftCharset(int charset) { return charset == 177 || charset == 178; }
