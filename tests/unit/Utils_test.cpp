/*
 * Calls the shared string, path, number, date, registry, hex and scrambling helpers with fixed
 * inputs and compares exact results, mostly by looping over local case tables. Each failure
 * message streams the input, so a failing row can be identified. Random helpers are checked
 * through the seeded variant, so results repeat between runs. TrailingBackslashes is the one test
 * that changes shared state: it swaps in a fake lead-byte predicate through SetLeadByteTest and
 * restores the previous one before it returns.
 */
#include "common/Utils.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// One replace scenario: noCase selects ReplaceTextNoCase over ReplaceText, and expected is the
// whole result string.
struct ReplaceCase {
  const char* text;
  const char* find;
  const char* replacement;
  bool noCase;
  const char* expected;
};

// The scan resumes after each insertion, so "aaa" with a→aa gives six a's instead of looping, and
// deleting "ab" from "aabb" leaves "ab" because the join is not rescanned; an empty find returns
// the text unchanged.
TEST(Utils, ReplaceScansOnceAndNeverLooksAtWhatItInserted) {
  const ReplaceCase cases[] = {
      {"aaa", "a", "aa", false, "aaaaaa"},
      {"aabb", "ab", "", false, "ab"},  // no new match across the join
      {"abab", "ab", "", false, ""},
      {"xaaay", "aa", "a", false, "xaay"},
      {"keep", "", "x", false, "keep"},
      {"keep", "z", "x", false, "keep"},
      {"Line<p>two<P>three", "<p>", "\r\n", true, "Line\r\ntwo\r\nthree"},
      {"Line<p>two<P>three", "<p>", "\r\n", false, "Line\r\ntwo<P>three"},
      {"<InstallDir>\\a", "<installdir>", "C:\\P", true, "C:\\P\\a"},
      {"abc", "abc", "abcabc", false, "abcabc"},
  };
  for (const ReplaceCase& c : cases) {
    const std::string got = c.noCase ? ReplaceTextNoCase(c.text, c.find, c.replacement)
                                     : ReplaceText(c.text, c.find, c.replacement);
    EXPECT_EQ(got, c.expected) << c.text << " / " << c.find;
  }
  // Bytes above 127 and zero bytes are plain characters.
  EXPECT_EQ(ReplaceText(std::string("a\0b\xE9", 4), std::string("\0", 1), "-"), "a-b\xE9");
  // 0xE9 and 0xC9 differ only in the ASCII case bit, yet they do not match.
  EXPECT_EQ(ReplaceTextNoCase("\xE9\xC9", "\xE9", "e"), "e\xC9");  // only ASCII letters fold
}

// Replacing a character with itself changes nothing, a zero byte is replaced like any other, and
// ReverseText reverses bytes.
TEST(Utils, ReplaceCharAndReverseText) {
  EXPECT_EQ(ReplaceChar("a/b/c", '/', '\\'), "a\\b\\c");
  EXPECT_EQ(ReplaceChar("abc", 'b', 'b'), "abc");
  EXPECT_EQ(ReplaceChar("", 'a', 'b'), "");
  EXPECT_EQ(ReplaceChar(std::string("a\0a", 3), '\0', 'x'), "axa");
  EXPECT_EQ(ReverseText("abc\xE9"), "\xE9" "cba");
  EXPECT_EQ(ReverseText(""), "");
}

// Every search returns a 1-based position with 0 for no match, and PosText ignores case ("CD" is
// found at 3).
TEST(Utils, PositionsAreOneBasedWithZeroForNotFound) {
  EXPECT_EQ(PosText("CD", "abcdcd"), 3);
  EXPECT_EQ(PosText("", "abc"), 0);
  // With the flag false the match is case-sensitive: "B" is not found, while PosFromText finds it
  // at 4.
  EXPECT_EQ(PosFrom("b", "abab", 0, false), 2);
  EXPECT_EQ(PosFrom("b", "abab", 3, false), 4);
  EXPECT_EQ(PosFrom("B", "abab", 3, false), 0);
  EXPECT_EQ(PosFromText("B", "abab", 3), 4);
  EXPECT_EQ(PosFrom("a", "abab", 5, false), 0);  // text shorter than start
  EXPECT_EQ(LastPos("ab", "abxab"), 4);
  EXPECT_EQ(LastPos("ab", "abx"), 1);
  EXPECT_EQ(LastPos("q", "abx"), 0);
  // PosFromEndText gives the match's last character counted from the end: "setup" ends at 5 of 9
  // characters, so 9-5+1 = 5.
  EXPECT_EQ(PosFromEndText(".EXE", "setup.exe"), 1);
  EXPECT_EQ(PosFromEndText("setup", "setup.exe"), 5);
  EXPECT_EQ(PosFromEndText("z", "setup.exe"), 0);
}

// A true flag means case-insensitive; an empty prefix never matches, and a pattern longer than the
// text fails.
TEST(Utils, StartsEndsAndTrimmedComparison) {
  EXPECT_TRUE(StartsWith("X_", "X_Agent.exe", false));
  EXPECT_FALSE(StartsWith("x_", "X_Agent.exe", false));
  EXPECT_TRUE(StartsWith("x_", "X_Agent.exe", true));
  EXPECT_FALSE(StartsWith("", "abc", false));
  EXPECT_FALSE(StartsWith("abcd", "abc", false));
  EXPECT_TRUE(EndsWith(".EXE", "a.exe", true));
  EXPECT_FALSE(EndsWith(".EXE", "a.exe", false));
  EXPECT_FALSE(EndsWith("long.exe", ".exe", true));
  EXPECT_TRUE(SameTextTrimmed("  Agent.EXE\t", "agent.exe"));
  EXPECT_FALSE(SameTextTrimmed("Agent.exe", "X_Agent.exe"));
  // Both split at the first separator and return the default, not the text, when there is none.
  EXPECT_EQ(TextBefore("key=value=x", "=", "d"), "key");
  EXPECT_EQ(TextAfter("key=value=x", "=", "d"), "value=x");
  EXPECT_EQ(TextBefore("novalue", "=", "d"), "d");
  EXPECT_EQ(TextAfter("novalue", "=", "d"), "d");
  EXPECT_EQ(IfThenStr(true, "a", "b"), "a");
  EXPECT_EQ(BoolText(false), "FALSE");
  EXPECT_EQ(BoolText(true), "TRUE");
}

// Matching quotes are stripped repeatedly from both ends unless the fourth flag limits it to one
// layer; an unmatched opening quote goes only when the third flag is set.
TEST(Utils, QuotesPaddingAndNumbers) {
  EXPECT_EQ(StripQuotes("\"", '"', false, false), "");
  EXPECT_EQ(StripQuotes("\"\"a b\"\"", '"', false, false), "a b");
  EXPECT_EQ(StripQuotes("\"\"a b\"\"", '"', false, true), "\"a b\"");
  EXPECT_EQ(StripQuotes("\"a b", '"', false, false), "\"a b");
  EXPECT_EQ(StripQuotes("\"a b", '"', true, false), "a b");
  EXPECT_EQ(TrimQuotes("  \"C:\\Program Files\\x\"  ", false), "C:\\Program Files\\x");

  // A negative width truncates longer text to its magnitude, marking the cut with a dot ("abcdef"
  // at -4 gives "abc."), and pads shorter text as a positive width would.
  EXPECT_EQ(PadLeft("abcdef", -4, ' '), "abc.");
  EXPECT_EQ(PadLeft("abcdef", 8, '0'), "00abcdef");
  EXPECT_EQ(PadLeft("abcdef", -2, ' '), "abcdef");
  EXPECT_EQ(PadLeft("ab", -4, '*'), "**ab");
  EXPECT_EQ(PadLeft("12", 5, ' '), "   12");
  // Padding never truncates, even for values beyond 32 bits.
  EXPECT_EQ(ZeroPad("7", 3), "007");
  EXPECT_EQ(ZeroPad("1234", 3), "1234");
  EXPECT_EQ(IntToZeroPadded(5, 2), "05");
  EXPECT_EQ(IntToZeroPadded(5000000000LL, 2), "5000000000");
  // The last argument is the decimal separator, and the value is rounded: 2/3 at zero places gives
  // 1.
  EXPECT_EQ(FloatToFixed(1234.5, 2, ','), "1234,50");
  EXPECT_EQ(FloatToFixed(2.0 / 3.0, 0, '.'), "1");

  // Surrounding blanks are ignored; any value outside the signed 64-bit range, trailing junk,
  // empty text or a sign alone yields the default.
  EXPECT_EQ(TextToInt64Def(" -42 ", 7), -42);
  EXPECT_EQ(TextToInt64Def("9223372036854775807", 7), INT64_MAX);
  EXPECT_EQ(TextToInt64Def("9223372036854775808", 7), 7);
  EXPECT_EQ(TextToInt64Def("-9223372036854775808", 7), INT64_MIN);
  EXPECT_EQ(TextToInt64Def("12a", 7), 7);
  EXPECT_EQ(TextToInt64Def("", 7), 7);
  EXPECT_EQ(TextToInt64Def("-", 7), 7);

  EXPECT_EQ(QuotePathIfBlank("C:\\Temp\\Setup.exe"), "C:\\Temp\\Setup.exe");
  EXPECT_EQ(QuotePathIfBlank("C:\\My Temp\\Setup.exe"), "\"C:\\My Temp\\Setup.exe\"");
}

TEST(Utils, RandomRangeStaysInsideBothEnds) {
  std::set<int64_t> seen;
  for (uint32_t seed = 0; seed < 2000; ++seed) {
    const int64_t v = RandomRange64Seeded(seed, 122, 33);
    ASSERT_GE(v, 33);
    ASSERT_LE(v, 122);
    seen.insert(v);
  }
  EXPECT_TRUE(seen.count(33) && seen.count(122));
  EXPECT_EQ(RandomRange64Seeded(1, 5, 5), 5);
  EXPECT_EQ(RandomRange64Seeded(1, 5, 9), 9);  // empty range: the minimum
  // The minimum exceeds the maximum here, so the unseeded variant must return that 64-bit minimum
  // untruncated.
  const int64_t big = RandomRange64(INT32_MAX, 4000000000LL);
  EXPECT_EQ(big, 4000000000LL);
  const int64_t t = std::stoll(RandomRangeText(10, 1));
  EXPECT_TRUE(t >= 1 && t <= 10);
}

// A true flag selects the four-digit year; the default separators are "/" and ":".
TEST(Utils, DateStamps) {
  DateTimeParts d;
  d.year = 2024;
  d.month = 3;
  d.day = 5;
  d.hour = 7;
  d.minute = 8;
  d.second = 9;
  EXPECT_EQ(DateStamp(d), "05-MAR-2024");
  EXPECT_EQ(DateTimeStamp(d), "05-MAR-2024 07:08:09");
  EXPECT_EQ(FormatShortDateTime(false, d, DateTimeSeparators{}), "05/03/24 07:08:09");
  EXPECT_EQ(FormatShortDateTime(true, d, DateTimeSeparators{".", "."}), "05.03.2024 07.08.09");
  d.month = 12;
  d.day = 9;
  d.year = 2005;
  EXPECT_EQ(DateStamp(d), "09-DEC-2005");
  EXPECT_EQ(FormatShortDateTime(false, d, DateTimeSeparators{"-", ":"}), "09-12-05 07:08:09");
}

// Treats 0x81–0x9F and 0xE0–0xFC as lead bytes, so double-byte handling can be tested on any code
// page.
bool FakeShiftJisLead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// When removing, a bare "\" is kept by SetTrailingBackslash but emptied by
// RemoveTrailingBackslash.
TEST(Utils, TrailingBackslashes) {
  struct Case {
    const char* path;
    bool add;
    const char* expected;
  };
  const Case set[] = {{"C:\\", false, "C:"},     {"C:\\", true, "C:\\"},   {"C:", true, "C:\\"},
                      {"C:\\a\\", false, "C:\\a"}, {"C:\\a", true, "C:\\a\\"}, {"\\", false, "\\"},
                      {"ab", false, "ab"}};
  for (const Case& c : set) EXPECT_EQ(SetTrailingBackslash(c.path, c.add), c.expected) << c.path;
  EXPECT_EQ(RemoveTrailingBackslash("\\"), "");
  EXPECT_EQ(RemoveTrailingBackslash("C:\\"), "C:");
  EXPECT_EQ(RemoveTrailingBackslash("a\\"), "a");
  EXPECT_EQ(RemoveTrailingBackslash(""), "");

  // A "\" that is the second byte of a double-byte character stays.
  const LeadByteTest old = SetLeadByteTest(&FakeShiftJisLead);
  const std::string dbcs = "C:\\\x83\x5C";  // 0x83 0x5C is one character
  // 0x83 is a lead byte, so the final 0x5C is the second half of one character: nothing is
  // removed, and adding appends a real backslash.
  EXPECT_EQ(SetTrailingBackslash(dbcs, false), dbcs);
  EXPECT_EQ(SetTrailingBackslash(dbcs, true), dbcs + "\\");
  EXPECT_EQ(RemoveTrailingBackslash(dbcs), dbcs);
  EXPECT_EQ(CollapseBackslashes("C:\\\x83\\\\x", false), "C:\\\x83\\\\x");
  SetLeadByteTest(old);
  // With the previous predicate back, the same byte counts as a trailing backslash, which shows
  // the restore took effect.
  EXPECT_EQ(RemoveTrailingBackslash(dbcs), "C:\\\x83");
}

// Backslash runs shrink to one except at the start, where three become the two of a UNC prefix,
// and a leading quote does not stop collapsing.
TEST(Utils, CollapseBackslashesKeepsTheUncStart) {
  struct Case {
    const char* path;
    bool removeTrailing;
    const char* expected;
  };
  const Case set[] = {
      {"C:\\\\a\\\\\\b\\c", false, "C:\\a\\b\\c"},
      {"\\\\server\\\\share", false, "\\\\server\\share"},
      {"\\\\\\server\\share", false, "\\\\server\\share"},
      {"\"C:\\Prog\\\\x.exe\"", false, "\"C:\\Prog\\x.exe\""},
      {"C:\\dir\\", true, "C:\\dir"},
      {"C:\\", true, "C:"},
      {"\\\\", false, "\\\\"},
      {"\\", true, ""},
  };
  for (const Case& c : set) EXPECT_EQ(CollapseBackslashes(c.path, c.removeTrailing), c.expected) << c.path;
}

// Dots in folder names are ignored; true drops every extension. FileNamePart also splits after a
// drive colon.
TEST(Utils, FileNameParts) {
  EXPECT_EQ(FileBaseName("C:\\a.b\\Setup.tar.gz", false), "Setup.tar");
  EXPECT_EQ(FileBaseName("C:\\a.b\\Setup.tar.gz", true), "Setup");
  EXPECT_EQ(FileBaseName("Agent", false), "Agent");
  EXPECT_EQ(FileNamePart("C:\\dir\\X_Agent.exe"), "X_Agent.exe");
  EXPECT_EQ(FileNamePart("C:Agent.exe"), "Agent.exe");
  EXPECT_EQ(FolderPart("C:\\dir\\X_Agent.exe"), "C:\\dir\\");
  EXPECT_EQ(FolderPart("Agent.exe"), "");
}

// Results round half up (15 counts at 10000 Hz is 1.5 ms, giving 2) and stay exact over forty
// years of counts.
TEST(Utils, MilliTicksNeverLosesTheFrequency) {
  // "1000 / frequency" in integers is 0 for any real counter.
  EXPECT_EQ(MilliTicksFromCount(10000000, 10000000), 1000);
  EXPECT_EQ(MilliTicksFromCount(15, 10000), 2);  // 1.5 ms rounds up
  EXPECT_EQ(MilliTicksFromCount(14, 10000), 1);
  EXPECT_EQ(MilliTicksFromCount(3579545LL * 3600 * 24 * 365 * 40, 3579545), 1000LL * 3600 * 24 * 365 * 40);
  EXPECT_EQ(MilliTicksFromCount(INT64_MAX, 1000000000), INT64_MAX / 1000000 + 1);  // no overflow, rounded
  EXPECT_EQ(MilliTicksFromCount(5, 0), 0);
  // A zero first argument derives the step from the second: at least 1, a tenth of 100, capped at
  // 25 for large values.
  EXPECT_EQ(WaitStep(0, 0), 1);
  EXPECT_EQ(WaitStep(0, 100), 10);
  EXPECT_EQ(WaitStep(0, 100000), 25);
  EXPECT_EQ(WaitStep(7, 100000), 7);
  EXPECT_EQ(Min64(-1, 5000000000LL), -1);
  EXPECT_EQ(Max64(-1, 5000000000LL), 5000000000LL);
  EXPECT_EQ(Clamp64(9, 1, 5), 5);
  EXPECT_EQ(Clamp64(-9, 1, 5), 1);
  EXPECT_EQ(Clamp64(3, 1, 5), 3);
}

// Root names match in short or long form regardless of case and blanks are trimmed; an unknown HK
// prefix is dropped and maps to CurrentUser, while a path with no root stays whole.
TEST(Utils, RegistryPaths) {
  struct Case {
    const char* path;
    RegistryRoot root;
    const char* subKey;
  };
  const Case set[] = {
      {"Software\\X", RegistryRoot::CurrentUser, "Software\\X"},
      {"hklm\\Software", RegistryRoot::LocalMachine, "Software"},
      {"HKCU", RegistryRoot::CurrentUser, ""},
      {"  HKEY_CLASSES_ROOT\\.txt ", RegistryRoot::ClassesRoot, ".txt"},
      {"HKU\\S-1\\a", RegistryRoot::Users, "S-1\\a"},
      {"HKCC\\System", RegistryRoot::CurrentConfig, "System"},
      {"HKDD\\x", RegistryRoot::DynData, "x"},
      {"HKX\\x", RegistryRoot::CurrentUser, "x"},
      {"HKEY_CURRENT_USER\\Software\\Corvane\\Torvix\\AutoUpdate", RegistryRoot::CurrentUser,
       "Software\\Corvane\\Torvix\\AutoUpdate"},
  };
  for (const Case& c : set) {
    const RegistryPath p = SplitRegistryPath(c.path);
    EXPECT_EQ(p.root, c.root) << c.path;
    EXPECT_EQ(p.subKey, c.subKey) << c.path;
  }
}

// Rounds half away from zero and returns -1 on division by zero or a result beyond 32 bits.
TEST(Utils, SystemInformationCores) {
  EXPECT_EQ(MulDivRounded(10, 96, 72), 13);  // 13.33
  EXPECT_EQ(MulDivRounded(3, 1, 2), 2);      // half away from zero
  EXPECT_EQ(MulDivRounded(-3, 1, 2), -2);
  EXPECT_EQ(MulDivRounded(1, 1, 0), -1);
  EXPECT_EQ(MulDivRounded(INT32_MAX, 4, 1), -1);
  // Scales points by dpi/72: 8*96/72 = 10.67 rounds to 11.
  EXPECT_EQ(PointsToPixels(8, 96), 11);
  EXPECT_EQ(PointsToPixels(9, 120), 15);
  // Offsets are half the size difference, truncated: (738-101)/2 = 318.5 gives 318.
  const ScreenPoint p = CenterInArea(0, 0, 1024, 738, 300, 101);
  EXPECT_EQ(p.x, 362);
  EXPECT_EQ(p.y, 318);
  const ScreenPoint wide = CenterInArea(10, 20, 100, 100, 201, 103);
  EXPECT_EQ(wide.x, 10 - 50);  // -101 / 2 halves toward zero
  EXPECT_EQ(wide.y, 20 - 1);
  // Each 32-bit word is printed as its high and low 16-bit halves.
  EXPECT_EQ(FormatVersionText(0x00020003, 0x0004FFFF), "2.3.4.65535");
  // Only the exact text "294" passes; blanks, extra or missing digits, empty text and null fail.
  EXPECT_TRUE(IsDeveloperSwitchValue("294"));
  for (const char* v : {"", "2940", " 294", "294 ", "29"}) EXPECT_FALSE(IsDeveloperSwitchValue(v)) << v;
  EXPECT_FALSE(IsDeveloperSwitchValue(nullptr));
  EXPECT_EQ(WindowsVersionKeyFor(true), "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion");
  EXPECT_EQ(WindowsVersionKeyFor(false), "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion");
}

// Digits accumulate in the given base after trimming; an unknown character adds -1, so "1G" is
// 1*16-1 = 15.
TEST(Utils, HexadecimalText) {
  EXPECT_EQ(BaseTextToInt64("ff", 16), 255);
  EXPECT_EQ(BaseTextToInt64(" 101 ", 2), 5);
  EXPECT_EQ(BaseTextToInt64("777", 8), 511);
  EXPECT_EQ(BaseTextToInt64("G", 16), -1);  // outside the table counts as -1
  EXPECT_EQ(BaseTextToInt64("1G", 16), 15);
  EXPECT_EQ(BaseTextToInt64("", 16), 0);
  EXPECT_EQ(BaseTextToInt64(std::string(40, 'F'), 16), -1);  // wraps, no overflow trap
  EXPECT_EQ(HexToInt64("0x1F"), 31);
  EXPECT_EQ(HexToInt64("0X7fffffffffffffff"), INT64_MAX);
  EXPECT_EQ(HexToInt64("1f"), 31);

  const std::string bytes("\x00\x01\xAB\xFF", 4);
  // Output is upper case; the spacing flag adds a blank after each byte and another after every
  // eighth.
  EXPECT_EQ(BytesToHex(bytes, false, false), "0001ABFF");
  EXPECT_EQ(BytesToHex(bytes, false, true), "0x000x010xAB0xFF");
  EXPECT_EQ(BytesToHex(std::string(9, 'A'), true, false), "41 41 41 41 41 41 41 41  41 ");
  EXPECT_EQ(HexToBytes("0001ABff"), bytes);
  // A trailing odd digit is dropped, yet a lone digit becomes its own byte.
  EXPECT_EQ(HexToBytes("414"), "A");
  EXPECT_EQ(HexToBytes("7"), "\x07");
  EXPECT_EQ(HexToBytes(""), "");
  for (int b = 0; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    ASSERT_EQ(HexToBytes(BytesToHex(one, false, false)), one) << b;
  }
}

// The raw result is the 12-byte marker, a key byte in 33..122, and a body of the input's length;
// the hex flag hex-encodes all of it, and unscrambling with the same flag must return the input.
TEST(Utils, ScrambleRoundTripsAndLeavesOtherTextsAlone) {
  const std::string texts[] = {"a", "http://updates.example.com/product/", std::string("\0\xff\x80 x", 5),
                               std::string(300, 'z')};
  for (const std::string& t : texts) {
    for (bool hex : {false, true}) {
      const std::string s = ScrambleText(t, true, hex);
      const std::string raw = hex ? HexToBytes(s) : s;
      ASSERT_EQ(raw.compare(0, 12, "Scrambled=01"), 0);
      ASSERT_EQ(raw.size(), t.size() + 13);
      const int key = static_cast<unsigned char>(raw[12]);
      EXPECT_TRUE(key >= 33 && key <= 122) << key;
      EXPECT_EQ(ScrambleText(s, false, hex), t);
    }
  }
  // Fixed key: the body alternates the key's sign from one character to the next.
  const std::string s = ScrambleTextWithKey("AB", true, false, 40);
  // The key 40 is stored as '(', and each body byte is XORed with its 1-based position plus or
  // minus the key, masked to a byte: 1+40 = 41, then 2-40.
  EXPECT_EQ(s, std::string("Scrambled=01(") + static_cast<char>('A' ^ 41) + static_cast<char>('B' ^ ((2 - 40) & 0xFF)));
  EXPECT_EQ(ScrambleTextWithKey("AB", true, true, 40), BytesToHex(s, false, false));

  // Empty input and text already carrying the marker come back unchanged, as does unmarked text
  // when unscrambling.
  EXPECT_EQ(ScrambleText("", true, false), "");
  EXPECT_EQ(ScrambleText("Scrambled=01xyz", true, false), "Scrambled=01xyz");  // already marked
  EXPECT_EQ(ScrambleText("plain", false, false), "plain");
  EXPECT_EQ(ScrambleText("414243", false, true), "414243");  // unmarked hex comes back as given
  EXPECT_EQ(ScrambleText("Scrambled=01", false, false), "");  // the marker alone holds nothing
}

}  // namespace
