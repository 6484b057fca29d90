#include "common/IniFile.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "common/FileIO.h"

namespace {

// The system counts ^Z (an old end-of-file mark) as a blank, besides the
// ASCII white space.
bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r') || c == '\x1a'; }

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  return true;
}

// Names and values end at a zero byte, as the system's strings do.
std::string CutAtZero(std::string s) {
  const size_t z = s.find('\0');
  if (z != std::string::npos) s.resize(z);
  return s;
}

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// One line of the file, by byte offsets into the text it was found in.
struct Line {
  size_t begin = 0;  // first byte
  size_t end = 0;    // one past the last byte before the line break
  size_t next = 0;   // first byte of the next line
  size_t ownBreak = 0;  // one past its own CR LF, CR or LF (blank lines may follow)
  enum Kind { Blank, Section, Key } kind = Blank;
  std::string name;  // section or key name, trimmed
  bool hasValue = false;
  std::string value;  // trimmed
};

// A line ends at CR or LF; every CR and LF after it belongs to the break.
std::vector<Line> SplitLines(const std::string& text, size_t start) {
  std::vector<Line> lines;
  size_t at = start;
  while (at < text.size()) {
    Line line;
    line.begin = at;
    while (at < text.size() && text[at] != '\n' && text[at] != '\r') ++at;
    line.end = at;
    if (at < text.size()) at += text.compare(at, 2, "\r\n") == 0 ? 2 : 1;
    line.ownBreak = at;
    while (at < text.size() && (text[at] == '\n' || text[at] == '\r')) ++at;
    line.next = at;

    size_t b = line.begin, e = line.end;
    while (b < e && IsBlank(text[b])) ++b;
    while (e > b && IsBlank(text[e - 1])) --e;
    if (b < e) {
      if (text[b] == '[') {
        size_t close = e;
        while (close > b + 1 && text[close - 1] != ']') --close;
        if (close > b + 1) {  // the last "]" of the line closes the name; the rest is ignored
          line.kind = Line::Section;
          line.name = CutAtZero(Trim(text.substr(b + 1, close - 1 - (b + 1))));
        }
      }
      if (line.kind == Line::Blank) {  // no section header: a key line, "[" or not
        line.kind = Line::Key;
        const size_t eq = text.find('=', b);
        if (eq != std::string::npos && eq < e) {
          line.name = CutAtZero(Trim(text.substr(b, eq - b)));
          line.hasValue = true;
          line.value = CutAtZero(Trim(text.substr(eq + 1, e - eq - 1)));
        } else {
          line.name = CutAtZero(text.substr(b, e - b));
        }
      }
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

void AppendUtf8(std::string& out, uint32_t cp) {
  // Only the code points of the system's 8-bit code page survive the
  // conversion; this keeps the Latin-1 range and marks the rest.
  out += cp < 0x80 || (cp >= 0xA0 && cp < 0x100) ? static_cast<char>(cp) : '?';
}

std::string DecodeUtf8(const std::string& s, size_t from) {
  std::string out;
  for (size_t i = from; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    uint32_t cp = extra == 0 ? c : extra == 1 ? c & 0x1F : extra == 2 ? c & 0x0F : c & 0x07;
    ++i;
    bool ok = extra >= 0;
    // A sequence cut short ends before the byte that cuts it: that byte (a
    // line break, say) is read on its own.
    for (int k = 0; ok && k < extra; ++k) {
      if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
        ok = false;
      } else {
        cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
        ++i;
      }
    }
    AppendUtf8(out, ok ? cp : 0xFFFD);
  }
  return out;
}

std::string DecodeUtf16(const std::string& s, bool bigEndian) {
  std::string out;
  for (size_t i = 2; i + 1 < s.size(); i += 2) {
    const unsigned lo = static_cast<unsigned char>(s[i + (bigEndian ? 1 : 0)]);
    const unsigned hi = static_cast<unsigned char>(s[i + (bigEndian ? 0 : 1)]);
    AppendUtf8(out, (hi << 8) | lo);
  }
  return out;
}

// The text the system parses: a file with a byte-order mark is converted to
// the 8-bit code page first; any other file is taken byte for byte.
std::string DecodeFile(const std::string& raw) {
  if (raw.compare(0, 3, "\xEF\xBB\xBF") == 0) return DecodeUtf8(raw, 3);
  if (raw.compare(0, 2, "\xFF\xFE") == 0) return DecodeUtf16(raw, false);
  if (raw.compare(0, 2, "\xFE\xFF") == 0) return DecodeUtf16(raw, true);
  return raw;
}

std::string ReadWholeFile(const std::string& file, bool& ok) {
  std::string data;
  InputFile in(file);
  ok = in.IsOpen();
  if (!ok) return data;
  char chunk[65536];
  for (size_t n; (n = in.Read(chunk, sizeof chunk)) > 0;) data.append(chunk, n);
  return data;
}

// Copies as the system does into a buffer of size bytes; one pair of
// enclosing quotes goes, except when the value fills the buffer so exactly
// that the closing quote is already cut off (then its last character goes).
std::string CopyValue(const std::string& value, size_t size) {
  if (size == 0) return std::string();
  std::string v = value;
  bool quoted = false;
  if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0]) {
    quoted = true;
    v.erase(0, 1);
  }
  std::string out = v.substr(0, size - 1);
  if (quoted && size >= v.size() && !out.empty()) out.pop_back();
  return out;
}

std::string CopyDefault(const std::string& def, size_t size) {
  if (size == 0) return std::string();
  size_t len = def.size();
  while (len > 1 && def[len - 1] == ' ') --len;
  return def.substr(0, len).substr(0, size - 1);
}

}  // namespace

std::string IniLookup(const std::string& content, const std::string& section, const std::string& key,
                      const std::string& def, size_t bufferSize) {
  const std::string text = DecodeFile(content);
  const std::string wantSection = Trim(CutAtZero(section)), wantKey = Trim(CutAtZero(key));
  // Keys before the first header form a section without a name, which is
  // always the first one, so a later "[]" never counts.
  bool inSection = wantSection.empty();
  for (const Line& line : SplitLines(text, 0)) {
    if (line.kind == Line::Section) {
      if (inSection) break;  // only the first section of a name is read
      inSection = SameName(line.name, wantSection);
    } else if (line.kind == Line::Key && inSection && SameName(line.name, wantKey)) {
      return line.hasValue ? CopyValue(line.value, bufferSize) : CopyDefault(def, bufferSize);
    }
  }
  return CopyDefault(def, bufferSize);
}

std::string IniReadString(const std::string& file, const std::string& section, const std::string& key,
                          const std::string& def, size_t bufferSize) {
  bool ok = false;
  const std::string content = ReadWholeFile(file, ok);
  return IniLookup(ok ? content : std::string(), section, key, def, bufferSize);
}

std::string IniUpdate(const std::string& content, const std::string& section, const std::string& key,
                      const std::string& value) {
  const std::string wantSection = Trim(section), wantKey = Trim(key);
  const std::string entry = wantKey + "=" + value;
  const size_t start = content.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  const std::vector<Line> lines = SplitLines(content, start);

  bool inSection = wantSection.empty(), found = wantSection.empty();
  size_t insertAt = start;  // after the last key line of the section, or after its header
  bool insertNeedsBreak = false;
  for (const Line& line : lines) {
    if (line.kind == Line::Section) {
      if (inSection) break;
      inSection = !found && SameName(line.name, wantSection);
      found = found || inSection;
      if (inSection) {
        insertAt = line.ownBreak;
        insertNeedsBreak = line.ownBreak == line.end;
      }
    } else if (line.kind == Line::Key && inSection) {
      if (SameName(line.name, wantKey)) {
        size_t b = line.begin;
        while (b < line.end && IsBlank(content[b])) ++b;
        return content.substr(0, b) + entry + content.substr(line.end);
      }
      insertAt = line.ownBreak;
      insertNeedsBreak = line.ownBreak == line.end;
    }
  }
  if (found) {
    // Keep the line break that ends the previous line with the old text.
    std::string head = content.substr(0, insertAt);
    if (insertNeedsBreak) head += "\r\n";
    return head + entry + "\r\n" + content.substr(insertAt);
  }
  std::string out = content;
  if (out.size() > start && out.back() != '\n' && out.back() != '\r') out += "\r\n";
  out += "[" + wantSection + "]\r\n" + entry + "\r\n";
  return out;
}

bool IniWriteString(const std::string& file, const std::string& section, const std::string& key,
                    const std::string& value) {
  bool ok = false;
  const std::string updated = IniUpdate(ReadWholeFile(file, ok), section, key, value);
  std::FILE* f = std::fopen(file.c_str(), "wb");
  if (!f) return false;
  const bool written = std::fwrite(updated.data(), 1, updated.size(), f) == updated.size();
  return std::fclose(f) == 0 && written;
}
