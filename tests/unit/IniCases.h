// Awkward initialisation files and what the system's profile-string function
// answers for them (buffer of 10,241 bytes). The native tests hold the
// portable reader to these answers; under Wine the same table is read through
// the system's function and through the portable reader.
#pragma once

#include <string>
#include <vector>

// One lookup: the raw file bytes, the asked section and key, the default, and the string the
// system's function returns for them.
struct IniCase {
  const char* what;
  std::string content;
  std::string section;
  std::string key;
  std::string def;
  std::string expected;
};

// Builds a UTF-16 file from ASCII text: the byte-order mark for the chosen order, then each byte
// paired with a zero. The zero comes after the byte for little-endian and before it for
// big-endian.
inline std::string Utf16(const std::string& ascii, bool bigEndian) {
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char c : ascii) {
    if (bigEndian) out += '\0';
    out += c;
    if (!bigEndian) out += '\0';
  }
  return out;
}

// The shared file contents below serve several rows, each asking for a different key of the same
// file.
inline std::vector<IniCase> AwkwardIniCases() {
  using namespace std::string_literals;
  // No file content below holds this marker, so getting it back shows that the key was not found.
  const std::string D = "<DEF>";
  // A matching pair of double or single quotes around the whole value is removed and inner blanks
  // are kept. A quote without a partner at the other end stays. Blanks outside the quotes are
  // trimmed first, as q12 shows.
  const std::string quotes =
      "[A]\r\nq1=\"value\"\r\nq2='value'\r\nq3=\"value\r\nq4=value\"\r\nq5=\"\"\r\nq6=\"\r\n"
      "q7=\" spaced \"\r\nq8=\"a\"b\"\r\nq9 = \" 1 \"\r\nq10=\"a'\r\nq11='\r\nq12=  \"x\"  \r\n";
  // Section A appears twice and only the first A is searched: k2 reads as missing and k reads
  // "first".
  const std::string dupSections = "[A]\r\nk1=1\r\nk=first\r\n[B]\r\nb=1\r\n[A]\r\nk2=2\r\nk=second\r\n";
  // A header name runs to the last ']' on its line, and text after that ']' is ignored. So "[B]]"
  // names "B]" and "[a]b]" names "a]b". A line with no ']' starts no section, and keys under it
  // stay in the section before it.
  const std::string headers = "[A] junk\r\nk=1\r\n[B]]\r\nk=2\r\n[C\r\nk=3\r\n[a]b]\r\nk=4\r\n";
  // There is no comment syntax: ';' and '#' lines are ordinary keys, and text after ';' stays in
  // the value.
  const std::string comments = "[A]\r\n;k=v\r\n#j=w\r\nk2=v ; c\r\n";
  // A line without '=' holds no key, a leading '=' gives an empty key name, and a value of only
  // blanks reads as empty.
  const std::string noEquals = "[A]\r\nk\r\n=v\r\nj= \r\n";
  // The 20000-character value is cut to 10240, one less than the buffer, and j on the next line
  // still reads normally. A 70000-character key name follows it.
  const std::string longLines = "[A]\r\nk=" + std::string(20000, 'x') + "\r\nj=2\r\n" + std::string(70000, 'L') + "=3\r\n";
  // Near the limit, a quoted value of 10239 comes back whole, one of 10240 comes back one
  // character short, and one of 10241 comes back as 10240.
  auto quotedOf = [](size_t n) { return "[A]\r\nk=\"" + std::string(n, 'x') + "\"\r\n"; };
  auto plainOf = [](size_t n) { return "[A]\r\nk=" + std::string(n, 'x') + "\r\n"; };
  // Each row gives a description, the file bytes, the section, the key, the default and the
  // expected answer. Names match after trimming, ignoring the letter case of ASCII letters only.
  // Keys before any header belong to the empty section name, while "[]" and "[ ]" sections never
  // match. A zero byte ends its line's value but not the file. The default loses trailing spaces
  // but not tabs, and a default of only blanks keeps one.
  return {
      {"names in any letter case", "[originalsetup]\r\nversionoriginal=5\r\n", "OriginalSetup", "VersionOriginal", D, "5"},
      {"names in upper case", "[originalsetup]\r\nversionoriginal=5\r\n", "ORIGINALSETUP", "VERSIONORIGINAL", D, "5"},
      {"missing key in a present section", "[originalsetup]\r\nversionoriginal=5\r\n", "OriginalSetup", "Stamp", D, D},
      {"blanks around names and values", "  [OriginalSetup]  \r\n  Key  =  value  \r\nK2\t=\tv2\t\r\n", "OriginalSetup", "Key", D, "value"},
      {"blanks around the asked names", "  [OriginalSetup]  \r\n  Key  =  value  \r\n", " OriginalSetup ", "Key ", D, "value"},
      {"tabs around names and values", "  [OriginalSetup]  \r\nK2\t=\tv2\t\r\n", "OriginalSetup", "K2", D, "v2"},
      {"blanks inside the brackets", "[ OriginalSetup ]\r\nKey=1\r\n", "OriginalSetup", "Key", D, "1"},
      {"tabs inside the brackets", "[\tA\t]\r\nk=1\r\n", "A", "k", D, "1"},
      {"a blank before the 1", "[A]\r\nk= 1\r\n", "A", "k", D, "1"},
      {"double quotes", quotes, "A", "q1", D, "value"},
      {"single quotes", quotes, "A", "q2", D, "value"},
      {"opening quote only", quotes, "A", "q3", D, "\"value"},
      {"closing quote only", quotes, "A", "q4", D, "value\""},
      {"empty quotes", quotes, "A", "q5", D, ""},
      {"a lone quote", quotes, "A", "q6", D, "\""},
      {"quotes keep inner blanks", quotes, "A", "q7", D, " spaced "},
      {"a quote inside quotes", quotes, "A", "q8", D, "a\"b"},
      {"quoted 1 with blanks", quotes, "A", "q9", D, " 1 "},
      {"mixed quotes", quotes, "A", "q10", D, "\"a'"},
      {"a lone single quote", quotes, "A", "q11", D, "'"},
      {"quotes inside blanks", quotes, "A", "q12", D, "x"},
      {"a quoted key name", "[A]\r\n\"k\"=1\r\n", "A", "k", D, D},
      {"a quoted key name asked with its quotes", "[A]\r\n\"k\"=1\r\n", "A", "\"k\"", D, "1"},
      {"duplicate sections: first one's key", dupSections, "A", "k1", D, "1"},
      {"duplicate sections: second one is not read", dupSections, "A", "k2", D, D},
      {"duplicate sections: first one's value", dupSections, "A", "k", D, "first"},
      {"duplicate sections: the one between", dupSections, "B", "b", D, "1"},
      {"duplicate sections in other spellings", "[A]\r\nk=1\r\n  [B]  \r\nk=2\r\n[ b ] \r\nk=3\r\n", "b", "k", D, "2"},
      {"duplicate keys: the first counts", "[A]\r\nk=1\r\nK=2\r\nk=3\r\n", "A", "k", D, "1"},
      {"no final line end", "[A]\r\nk=v", "A", "k", D, "v"},
      {"no final line end after quotes", "[A]\r\nk=\"v\"", "A", "k", D, "v"},
      {"only a header without line end", "[A]", "A", "k", D, D},
      {"LF line ends", "[A]\nk=v\nj=w\n", "A", "j", D, "w"},
      {"CR line ends", "[A]\rk=v\rj=w\r", "A", "j", D, "w"},
      {"CR CR LF line ends", "[A]\r\r\nk=1\r\r\n", "A", "k", D, "1"},
      {"a comment line is a key", comments, "A", ";k", D, "v"},
      {"a comment line hides nothing", comments, "A", "k", D, D},
      {"a hash line is a key", comments, "A", "#j", D, "w"},
      {"no comments after a value", comments, "A", "k2", D, "v ; c"},
      {"a key without =", noEquals, "A", "k", D, D},
      {"an empty key name", noEquals, "A", "", D, "v"},
      {"an empty value", noEquals, "A", "j", D, ""},
      {"text after the closing bracket", headers, "A", "k", D, "1"},
      {"text after the bracket is no name", headers, "A] junk", "k", D, D},
      {"the last bracket closes", headers, "B", "k", D, D},
      {"the last bracket closes, name with bracket", headers, "B]", "k", D, "2"},
      {"an unclosed header is no section", headers, "C", "k", D, D},
      {"an unclosed header is no name", headers, "[C", "k", D, D},
      {"a bracket inside the name", headers, "a]b", "k", D, "4"},
      {"keys after an unclosed header stay in the section", "[B]\r\nx=0\r\n[C\r\nk=3\r\n[D]\r\n", "B", "k", D, "3"},
      {"an = inside the value", "[A]\r\nk=a=b\r\n", "A", "k", D, "a=b"},
      {"blanks inside a key name", "[A]\r\nmy key=1\r\n", "A", "my key", D, "1"},
      {"blanks inside a key name must match", "[A]\r\nmy key=1\r\n", "A", "my  key", D, D},
      {"blanks then a second =", "[A]\r\nk  =  =x\r\n", "A", "k", D, "=x"},
      {"UTF-8 byte-order mark", "\xEF\xBB\xBF[A]\r\nk=v\r\n", "A", "k", D, "v"},
      {"only a byte-order mark", "\xEF\xBB\xBF", "A", "k", D, D},
      {"a UTF-8 sequence cut short by a line break keeps the break", "\xEF\xBB\xBF[A]\nj=\xE2\x82\nk=v\n",
       "A", "k", D, "v"},
      {"UTF-16 little-endian file", Utf16("[A]\r\nk=v\r\n", false), "A", "k", D, "v"},
      {"UTF-16 big-endian file", Utf16("[A]\r\nk=v\r\n", true), "A", "k", D, "v"},
      {"tabs around a key line", "[A]\r\n\tk\t=\t1\t\r\n", "A", "k", D, "1"},
      {"vertical tab and form feed are blanks", "[A]\r\nk=\x0b" "1\x0c\r\n", "A", "k", D, "1"},
      {"^Z is a blank", "[A]\r\nk=1\x1a\r\n\x1a", "A", "k", D, "1"},
      {"a no-break space is no blank", "[A]\r\nk=\xa0" "1\xa0\r\n", "A", "k", D, "\xa0" "1\xa0"},
      {"an empty file", "", "A", "k", D, D},
      {"a zero byte ends a value", "[A]\r\nk=1\r\n[B]\r\nj=a\0b\r\n"s, "B", "j", D, "a"},
      {"a zero byte ends only its line", "[A]\r\nk=1\r\nj=a\0b\r\nm=1\r\n"s, "A", "m", D, "1"},
      {"keys before any section", "k=0\r\n[A]\r\nk=1\r\n", "A", "k", D, "1"},
      {"keys before any section, empty name", "k=0\r\n[A]\r\nk=1\r\n", "", "k", D, "0"},
      {"an empty section name never counts", "[]\r\nk=1\r\n", "", "k", D, D},
      {"a blank section name never counts", "[ ]\r\nk=1\r\n", " ", "k", D, D},
      {"a long value is cut to 10240", longLines, "A", "k", D, std::string(10240, 'x')},
      {"the line after a long value", longLines, "A", "j", D, "2"},
      {"a value of 10240", plainOf(10240), "A", "k", D, std::string(10240, 'x')},
      {"a value of 10241", plainOf(10241), "A", "k", D, std::string(10240, 'x')},
      {"quoted value of 10239", quotedOf(10239), "A", "k", D, std::string(10239, 'x')},
      {"quoted value of 10240 loses a character", quotedOf(10240), "A", "k", D, std::string(10239, 'x')},
      {"quoted value of 10241", quotedOf(10241), "A", "k", D, std::string(10240, 'x')},
      {"letter case of ASCII letters only", "[\xc4]\r\nk=1\r\n", "\xe4", "k", D, D},
      {"8-bit names match themselves", "[\xc4]\r\nk=1\r\n", "\xc4", "k", D, "1"},
      {"the default loses trailing blanks", "[A]\r\n", "A", "k", "  def  ", "  def"},
      {"the default keeps trailing tabs", "[A]\r\n", "A", "k", "def\t \t", "def\t \t"},
      {"a default of blanks keeps one", "[A]\r\n", "A", "k", "   ", " "},
      {"an empty default", "[A]\r\n", "A", "k", "", ""},
  };
}
