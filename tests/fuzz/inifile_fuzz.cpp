// Fuzz target over the reader and writer of initialisation files. The input
// is: a section name, a key name, a value, a second section and key (each
// ended by a byte 0), then the file's content.
// Properties held: a value written with IniUpdate under a name the file
// format can hold reads back with IniLookup exactly; no other key changes.
// (Files with a UTF-16 byte-order mark, and non-ASCII text in a UTF-8 file,
// are not the portable writer's: it writes 8-bit text as it is.)
#include <cstdint>
#include <string>

#include "common/IniFile.h"
#include "tests/fuzz/FuzzInput.h"

namespace {

bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r') || c == '\x1a'; }

bool Trimmed(const std::string& s) { return s.empty() || (!IsBlank(s.front()) && !IsBlank(s.back())); }

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const char x = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 32) : a[i];
    const char y = b[i] >= 'a' && b[i] <= 'z' ? static_cast<char>(b[i] - 32) : b[i];
    if (x != y) return false;
  }
  return true;
}

// What a line of the format can hold as a section name, a key and a value.
bool Holdable(const std::string& section, const std::string& key, const std::string& value) {
  if (section.empty() || key.empty() || !Trimmed(section) || !Trimmed(key) || !Trimmed(value)) return false;
  if (section.find_first_of("[]\r\n") != std::string::npos) return false;
  if (key.find_first_of("=\r\n") != std::string::npos || key[0] == '[') return false;
  if (value.find_first_of("\r\n") != std::string::npos || value.size() >= 10240) return false;
  // One pair of enclosing quotes is taken off when read.
  if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0]) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  const std::string section = in.Text(), key = in.Text(), value = in.Text();
  const std::string otherSection = in.Text(), otherKey = in.Text();
  const std::string content = in.Rest();

  IniLookup(content, section, key, " default  ");
  IniLookup(content, section, key, "def", in.Empty() ? 1 : 3);
  const std::string updated = IniUpdate(content, section, key, value);
  // A file with a UTF-16 byte-order mark is read converted: not this writer's form.
  const bool utf16 = content.compare(0, 2, "\xFF\xFE") == 0 || content.compare(0, 2, "\xFE\xFF") == 0;
  if (utf16 || !Holdable(section, key, value)) return 0;
  // Into a UTF-8 file the writer puts its 8-bit text as it is: only ASCII
  // reads back the same.
  if (content.compare(0, 3, "\xEF\xBB\xBF") == 0)
    for (const std::string* s : {&section, &key, &value})
      for (char c : *s)
        if (static_cast<unsigned char>(c) >= 0x80) return 0;
  if (IniLookup(updated, section, key, "\x01" "missing") != value)
    fuzz::Fail("a written value does not read back: [" + section + "] " + key + "=" + value);
  // Names are looked up trimmed.
  if (!otherKey.empty() && !(SameName(Trim(otherSection), section) && SameName(Trim(otherKey), key)) &&
      IniLookup(updated, otherSection, otherKey, "\x01" "missing") != IniLookup(content, otherSection, otherKey, "\x01" "missing"))
    fuzz::Fail("writing [" + section + "] " + key + " changed [" + otherSection + "] " + otherKey);
  return 0;
}
