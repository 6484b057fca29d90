/*
 * Reads and writes lists held in one string. The list starts and ends with the same separator
 * character, e.g. "|a|b|" holds the fields a and b, and only the text before the first zero byte
 * counts. FieldCount and GetField walk the separators from position 1. GetValue finds "key=value"
 * fields with an ASCII case-blind match. SetField rebuilds the whole list with zero bytes as
 * temporary separators. It then turns them back into the old separator, or lets ChangeSeparator
 * pick another one when a field contains the old one.
 */
#include "common/VelSUB.h"

#include <climits>

namespace {

// Lists are scanned as zero-terminated text.
std::string UpToNul(const std::string& s) { return s.substr(0, s.find('\0')); }

std::string UpperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// One pass from left to right; what was put in is not looked at again.
std::string ReplaceAll(const std::string& text, const std::string& from, const std::string& to) {
  std::string out;
  size_t at = 0;
  for (size_t hit; (hit = text.find(from, at)) != std::string::npos; at = hit + from.size()) {
    out.append(text, at, hit - at);
    out += to;
  }
  out.append(text, at, std::string::npos);
  return out;
}

// Takes an optional sign and then digits only, with no blanks; an empty text or a bare sign fails.
// v may reach INT_MAX + 1 so that "-2147483648" fits, while "2147483648" fails at the range check.
bool ParseDecimalInt(const std::string& text, int& value) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return false;
  long long v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
    if (v > static_cast<long long>(INT_MAX) + 1) return false;
  }
  if (negative) v = -v;
  if (v < INT_MIN || v > INT_MAX) return false;
  value = static_cast<int>(v);
  return true;
}

}  // namespace

int SUB::FieldCount(const std::string& list) {
  const std::string l = UpToNul(list);
  // The first and last characters must match, and each later occurrence of that character closes
  // one field, e.g. "|a|b|" gives 2 and "|" gives 0.
  if (l.empty() || l.front() != l.back()) return 0;
  int count = 0;
  for (size_t i = 1; i < l.size(); ++i)
    if (l[i] == l[0]) ++count;
  return count;
}

std::string SUB::GetField(const std::string& list, int index, const std::string& def) {
  const std::string l = UpToNul(list);
  if (l.empty() || index < 0) return def;
  const char sep = l[0];
  size_t start = 1;
  for (int k = 0;; ++k) {
    const size_t end = l.find(sep, start);
    if (end == std::string::npos) return def;  // the text after the last separator is no field
    if (k == index) {
      std::string field = l.substr(start, end - start);
      // An empty field gives def, the same as a missing one.
      return field.empty() ? def : field;
    }
    start = end + 1;
  }
}

int SUB::GetIntField(const std::string& list, int index, int def) {
  int value;
  // Empty, missing or non-numeric fields all give def.
  return ParseDecimalInt(GetField(list, index, ""), value) ? value : def;
}

std::string SUB::GetValue(const std::string& list, const std::string& key, const std::string& emptyValue,
                          const std::string& def) {
  if (list.size() <= 2 || list.front() != list.back()) return def;
  const std::string s(1, list[0]);
  // The separator in front means the key matches only at the start of a field; a key that already
  // ends in '=' gets no second one.
  std::string search = s + key;
  if (search.back() != '=') search += '=';

  // Drops one blank after each separator and one before each '='. Only the first is removed, so "|
  // a|" keeps one blank.
  std::string work = ReplaceAll(list, s + " ", s);
  work = ReplaceAll(work, " =", "=");
  // For example, "|a=1| b=2|" with key "B" becomes "|a=1|b=2|", matches "|B=" at 4, and gives "2".
  const size_t at = UpperAscii(work).find(UpperAscii(search));
  if (at == std::string::npos) return def;
  const size_t start = at + search.size();
  const size_t end = work.find(s, start);
  std::string value = work.substr(start, end == std::string::npos ? std::string::npos : end - start);
  // A key with nothing after '=' gives emptyValue; a missing key gives def.
  return value.empty() ? emptyValue : value;
}

std::string SUB::SetField(const std::string& list, int index, const std::string& value) {
  // An index past the end adds empty fields, e.g. SetField("|a|", 2, "c") builds "\0a\0\0c\0" and
  // returns "|a||c|".
  const std::string l = list.empty() ? std::string("|") : list;
  int n = FieldCount(l);
  if (n <= index) n = index + 1;
  const char sep = l[0];

  std::string t(1, '\0');
  for (int i = 0; i < n; ++i) {
    t += i == index ? value : GetField(l, i, "");
    t += '\0';
  }
  if (t.find(sep) == std::string::npos) {
    for (char& c : t)
      if (c == '\0') c = sep;
    return t;
  }
  const std::string changed = ChangeSeparator(t);
  // With every candidate taken the list would keep character 0 as separator,
  // which no reader can take apart: refuse the change instead.
  return changed[0] == '\0' ? list : changed;
}

std::string SUB::ChangeSeparator(const std::string& t) {
  if (t.empty()) return t;
  // The candidates are tried in this order. The first one absent from the text replaces every
  // occurrence of the text's first character.
  static const char kCandidates[] = {'|', '*', '^', '!', '~', '@', '#', '$', '&', static_cast<char>(255)};
  for (char c : kCandidates) {
    if (t.find(c) != std::string::npos) continue;
    std::string out = t;
    for (char& ch : out)
      if (ch == t[0]) ch = c;
    return out;
  }
  // Returned unchanged when every candidate already occurs.
  return t;
}
