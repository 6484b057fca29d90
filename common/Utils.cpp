// Utils, portable part: text, numbers, dates, paths, hexadecimal text and the
// "Scrambled=01" transform. See Utils.h.
#include "common/Utils.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace {

// The process's lead-byte test; none until the Win32 layer installs one.
LeadByteTest g_leadByteTest = nullptr;

// A character's digit value is its index here: BaseTextToInt64 searches the table and BytesToHex
// indexes it by nibble.
const char kDigits[] = "0123456789ABCDEF";
// Four bytes per entry hold three letters and the terminator; DateStamp indexes it with month - 1.
const char kMonths[][4] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// The unsigned cast keeps bytes 0x80 and above (code page letters) from counting as blank; every
// control byte and the space do count.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

// Pads to at least two digits; a wider value stays whole, so 123 gives "123".
std::string TwoDigits(int n) { return IntToZeroPadded(n, 2); }

// 1-based position of sub in text at or after the 1-based start, 0 if none.
int FindFrom(const std::string& sub, const std::string& text, size_t start) {
  // An empty sub, a start of 0 or a start past the end all answer 0.
  if (sub.empty() || start < 1 || start > text.size()) return 0;
  // Converts the 1-based start to an index and back, so FindFrom("b", "abcb", 3) searches from
  // index 2 and returns 4.
  const size_t at = text.find(sub, start - 1);
  return at == std::string::npos ? 0 : static_cast<int>(at + 1);
}

std::string Replace(const std::string& text, const std::string& find, const std::string& replacement,
                    bool ignoreCase) {
  // An empty key would match at every position without advancing.
  if (find.empty()) return text;
  // UpperCase changes only a..z byte for byte, so lengths stay equal and every position found in
  // work is valid in text.
  const std::string work = ignoreCase ? UpperCase(text) : text;
  const std::string key = ignoreCase ? UpperCase(find) : find;
  // One scan over the unchanged text: what was put in is never looked at
  // again, so no match can form across a join.
  std::string result;
  size_t from = 0;
  for (size_t at = work.find(key); at != std::string::npos; at = work.find(key, from)) {
    // Copies from the original text, so letter case outside the matches is kept.
    result.append(text, from, at - from);
    result += replacement;
    from = at + key.size();
  }
  // The key is non-empty, so any match moves from past 0; from still 0 means nothing matched and
  // the text returns as it came.
  if (from == 0) return text;
  result.append(text, from, std::string::npos);
  return result;
}

}  // namespace

// --- plain text helpers ------------------------------------------------------

char UpperChar(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Works byte by byte; bytes outside a..z are left as they are.
std::string UpperCase(const std::string& text) {
  std::string r = text;
  for (char& c : r) c = UpperChar(c);
  return r;
}

std::string TrimLeft(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  return text.substr(i);
}

std::string TrimRight(const std::string& text) {
  size_t n = text.size();
  while (n > 0 && IsBlank(text[n - 1])) --n;
  return text.substr(0, n);
}

// Right side first, then left; an all-blank text yields "".
std::string Trim(const std::string& text) { return TrimLeft(TrimRight(text)); }

int64_t TextToInt64Def(const std::string& text, int64_t def) {
  const std::string t = Trim(text);
  size_t i = 0;
  bool negative = false;
  // The sign is consumed here, so "+" or "-" alone reaches the next line and answers def.
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  if (i >= t.size()) return def;
  uint64_t value = 0;
  // A negative number may reach one past INT64_MAX, the magnitude of INT64_MIN.
  const uint64_t limit = negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
  for (; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return def;
    const unsigned digit = static_cast<unsigned>(t[i] - '0');
    // value * 10 + digit stays within limit exactly when value <= (limit - digit) / 10; for limit
    // INT64_MAX, value 922337203685477580 accepts digit 7 and rejects digit 8.
    if (value > (limit - digit) / 10) return def;
    value = value * 10 + digit;
  }
  // INT64_MIN is returned directly because negating its magnitude as int64_t would overflow.
  if (negative) return value == uint64_t(INT64_MAX) + 1 ? INT64_MIN : -static_cast<int64_t>(value);
  return static_cast<int64_t>(value);
}

std::string QuotePathIfBlank(const std::string& path) {
  // Only the space character triggers quoting; tabs do not.
  return path.find(' ') == std::string::npos ? path : "\"" + path + "\"";
}

// --- search and comparison -----------------------------------------------------

int PosText(const std::string& sub, const std::string& text) { return FindFrom(UpperCase(sub), UpperCase(text), 1); }

int PosFrom(const std::string& sub, const std::string& text, int start, bool ignoreCase) {
  // Any start of 1 or below searches from the beginning.
  const size_t from = start <= 1 ? 1 : static_cast<size_t>(start);
  if (from > text.size()) return 0;
  return ignoreCase ? FindFrom(UpperCase(sub), UpperCase(text), from) : FindFrom(sub, text, from);
}

int PosFromText(const std::string& sub, const std::string& text, int start) { return PosFrom(sub, text, start, true); }

int LastPos(const std::string& sub, const std::string& text) {
  const int p = FindFrom(ReverseText(sub), ReverseText(text), 1);
  if (p == 0) return 0;
  // Converts the match's position in the reversed text back to the start of the last match:
  // LastPos("ab", "abxab") finds "ba" at 1 in "baxba" and returns 5 - 2 - 1 + 2 = 4.
  return static_cast<int>(text.size()) - static_cast<int>(sub.size()) - p + 2;
}

int PosFromEndText(const std::string& sub, const std::string& text) {
  // The answer is counted from the end of text: 1 means the last match ends at the last byte, as
  // in "ab" in "xxab".
  return FindFrom(UpperCase(ReverseText(sub)), UpperCase(ReverseText(text)), 1);
}

bool StartsWith(const std::string& prefix, const std::string& text, bool ignoreCase) {
  // An empty prefix answers false, while EndsWith accepts an empty suffix because its empty tail
  // compares equal.
  if (prefix.empty() || prefix.size() > text.size()) return false;
  const std::string head = text.substr(0, prefix.size());
  return ignoreCase ? UpperCase(head) == UpperCase(prefix) : head == prefix;
}

bool EndsWith(const std::string& suffix, const std::string& text, bool ignoreCase) {
  if (suffix.size() > text.size()) return false;
  const std::string tail = text.substr(text.size() - suffix.size());
  return ignoreCase ? UpperCase(tail) == UpperCase(suffix) : tail == suffix;
}

bool SameTextTrimmed(const std::string& a, const std::string& b) { return UpperCase(Trim(a)) == UpperCase(Trim(b)); }

std::string TextBefore(const std::string& text, const std::string& sub, const std::string& def) {
  const int p = FindFrom(sub, text, 1);
  // Case-sensitive and the first occurrence only; an empty sub or no match gives def.
  return p == 0 ? def : text.substr(0, static_cast<size_t>(p - 1));
}

std::string TextAfter(const std::string& text, const std::string& sub, const std::string& def) {
  const int p = FindFrom(sub, text, 1);
  // Skips sub itself, so TextAfter("a=b=c", "=", "") gives "b=c".
  return p == 0 ? def : text.substr(static_cast<size_t>(p - 1) + sub.size());
}

std::string IfThenStr(bool condition, const std::string& a, const std::string& b) { return condition ? a : b; }

std::string BoolText(bool value) { return value ? "TRUE" : "FALSE"; }

// --- editing -------------------------------------------------------------------

std::string ReplaceText(const std::string& text, const std::string& find, const std::string& replacement) {
  return Replace(text, find, replacement, false);
}

std::string ReplaceTextNoCase(const std::string& text, const std::string& find, const std::string& replacement) {
  return Replace(text, find, replacement, true);
}

std::string ReplaceChar(const std::string& text, char from, char to) {
  std::string r = text;
  if (from != to) std::replace(r.begin(), r.end(), from, to);
  return r;
}

// Reverses bytes, not characters; LastPos and PosFromEndText rely on it.
std::string ReverseText(const std::string& text) { return std::string(text.rbegin(), text.rend()); }

std::string StripQuotes(const std::string& text, char quote, bool force, bool onlyOne) {
  // A lone quote is treated as an empty quoted text.
  if (text.size() == 1 && text[0] == quote) return std::string();
  // Without force both ends must be the quote; with force either or neither may be.
  if (text.size() <= 1 || !(force || (text.front() == quote && text.back() == quote))) return text;
  size_t begin = 0;
  size_t end = text.size();
  // Without onlyOne every quote at each end goes: "\"\"a\"\"" gives "a", with onlyOne "\"a\"".
  while (begin < end && text[begin] == quote) {
    ++begin;
    if (onlyOne) break;
  }
  while (end > begin && text[end - 1] == quote) {
    --end;
    if (onlyOne) break;
  }
  return text.substr(begin, end - begin);
}

// Trims blanks first, so blanks outside the quotes do not stop the quote test.
std::string TrimQuotes(const std::string& text, bool force) { return StripQuotes(Trim(text), '"', force, false); }

std::string PadLeft(const std::string& text, int width, char fill) {
  std::string r = text;
  // A width below -2 is a maximum length: PadLeft("abcdef", -4, ' ') keeps three bytes and adds
  // ".", giving "abc."; -1 and -2 change nothing.
  if (width < -2) {
    width = -width;
    if (r.size() > static_cast<size_t>(width)) r = r.substr(0, static_cast<size_t>(width - 1)) + ".";
  }
  // PadLeft("7", 3, '0') gives "007"; a text already as wide stays.
  if (width > 0 && static_cast<size_t>(width) > r.size()) r.insert(0, static_cast<size_t>(width) - r.size(), fill);
  return r;
}

std::string ZeroPad(const std::string& text, int width) {
  // Computed signed, so a text longer than width leaves missing negative instead of wrapping to a
  // huge size_t.
  const long long missing = static_cast<long long>(width) - static_cast<long long>(text.size());
  return missing > 0 ? std::string(static_cast<size_t>(missing), '0') + text : text;
}

// The zeros go before the whole to_string text, its sign included.
std::string IntToZeroPadded(int64_t value, int width) { return ZeroPad(std::to_string(value), width); }

std::string FloatToFixed(double number, int decimals, char decimalSeparator) {
  // The clamp keeps the precision within what the 512-byte buffer holds next to the integer digits
  // of any finite double.
  decimals = std::clamp(decimals, 0, 18);
  char buf[512];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, number);
  // snprintf writes ".", which is then swapped for the caller's separator.
  return ReplaceChar(buf, '.', decimalSeparator);
}

int64_t RandomRange64Seeded(uint32_t seed, int32_t maximum, int64_t minimum) {
  // The span is taken in 64 bits, so it cannot overflow for any int32 maximum and int64 minimum.
  const int64_t span = static_cast<int64_t>(maximum) - minimum;
  // An empty or reversed range returns minimum without drawing.
  if (span <= 0) return minimum;
  std::mt19937 engine(seed);
  // Both ends are included: maximum 89 and minimum 0 draw from 0 to 89.
  std::uniform_int_distribution<int64_t> pick(0, span);
  return minimum + pick(engine);
}

int64_t RandomRange64(int32_t maximum, int64_t minimum) {
  // steady_clock is the performance counter on Windows.
  const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
  // Only the low 32 bits of the tick count seed the engine.
  return RandomRange64Seeded(static_cast<uint32_t>(ticks), maximum, minimum);
}

std::string RandomRangeText(int32_t maximum, int64_t minimum) { return std::to_string(RandomRange64(maximum, minimum)); }

// --- dates -------------------------------------------------------------------------

int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  // Counts January and February in the year before, so a year runs March to February and the leap
  // day is its last day.
  y -= m <= 2;
  // C++ division truncates toward zero, so negative years are shifted by 399 to floor into the
  // right 400-year era of 146097 days.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // (153 * month index + 2) / 5 is the days before a month counted from March: January of 2000
  // gives index 10 and 306 days.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 1 January 2000 gives 4 * 146097 + 146037 = 730425, 1 March 2000 gives 730485, 60 days later.
  return era * 146097 + doe;
}

void CivilFromDays(int64_t z, int64_t& y, int& m, int& d) {
  // The same floor division for day numbers before day 0.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Subtracting doe / 1460 and adding doe / 36524 undo the leap days, so the last day of an era
  // maps to year 399, not 400.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // Moves January and February back into their civil year; day 730485 gives 1 March 2000.
  y = yoe + era * 400 + (m <= 2);
}

std::string DateStamp(const DateTimeParts& when) {
  // A month outside 1..12 leaves the name empty, as in "05--2024".
  const std::string month = when.month >= 1 && when.month <= 12 ? kMonths[when.month - 1] : "";
  return TwoDigits(when.day) + "-" + month + "-" + IntToZeroPadded(when.year, 4);
}

std::string DateTimeStamp(const DateTimeParts& when) {
  return DateStamp(when) + " " + TwoDigits(when.hour) + ":" + TwoDigits(when.minute) + ":" + TwoDigits(when.second);
}

std::string FormatShortDateTime(bool fullYear, const DateTimeParts& when, const DateTimeSeparators& separators) {
  // The double modulo keeps two-digit years in 0..99 for negative years too: 2024 gives "24", -1
  // gives "99".
  const std::string year = fullYear ? IntToZeroPadded(when.year, 4) : TwoDigits(((when.year % 100) + 100) % 100);
  return TwoDigits(when.day) + separators.date + TwoDigits(when.month) + separators.date + year + " " +
         TwoDigits(when.hour) + separators.time + TwoDigits(when.minute) + separators.time + TwoDigits(when.second);
}

// --- paths ---------------------------------------------------------------------------

LeadByteTest SetLeadByteTest(LeadByteTest test) {
  // Returning the previous test lets a caller restore it later.
  const LeadByteTest previous = g_leadByteTest;
  g_leadByteTest = test;
  return previous;
}

// With no test installed every byte is a character of its own.
bool IsLeadByteOfCodePage(unsigned char byte) { return g_leadByteTest != nullptr && g_leadByteTest(byte); }

namespace {

// The path ends with a "\" that is a character of its own (not the second
// byte of a double-byte character).
bool EndsWithRealBackslash(const std::string& path) {
  if (path.empty() || path.back() != '\\') return false;
  // Only the byte just before the backslash is tested; a one-byte "\" counts as a real backslash.
  return path.size() < 2 || !IsLeadByteOfCodePage(static_cast<unsigned char>(path[path.size() - 2]));
}

}  // namespace

std::string SetTrailingBackslash(const std::string& path, bool add) {
  std::string r = path;
  // Paths of two bytes or less keep their ending; "C:\Temp\" with add false gives "C:\Temp",
  // "C:\Temp" with add true gives "C:\Temp\".
  if (r.size() > 2 && EndsWithRealBackslash(r)) r.pop_back();
  if (add) r += '\\';
  return r;
}

std::string RemoveTrailingBackslash(const std::string& path) {
  // A root backslash alone becomes empty, while "C:\" becomes "C:".
  if (path == "\\") return std::string();
  std::string r = path;
  // At most one backslash is removed per call.
  if (r.size() > 1 && EndsWithRealBackslash(r)) r.pop_back();
  return r;
}

std::string CollapseBackslashes(const std::string& path, bool removeTrailing) {
  // Paths this short are too short to hold a pair the loop could reach.
  if (path.size() <= 2) return removeTrailing ? RemoveTrailingBackslash(path) : path;
  const char first = path.front();
  const char last = path.back();
  // The first byte is kept aside, so a UNC path's leading "\\" stays as first plus t's single
  // leading "\".
  std::string t = path.substr(1);
  // k is 1-based in t, as the pair (k, k+1) and the byte before it at k-1.
  for (long k = static_cast<long>(t.size()) - 2; k >= 2; --k) {
    const size_t i = static_cast<size_t>(k - 1);
    if (i + 1 >= t.size() || t[i] != '\\' || t[i + 1] != '\\') continue;
    const char before = t[i - 1];
    // The first backslash of the pair is the second byte of a double-byte character and belongs to
    // it.
    if (IsLeadByteOfCodePage(static_cast<unsigned char>(before))) continue;
    if (first == last && before == first) continue;  // e.g. the UNC pair after a quote
    // "\\srv\\x" keeps first "\", erases at the pair after "v" and returns "\\srv\x".
    t.erase(i, 1);
  }
  // The pair right after the first byte, which the loop never tests, is reduced here without the
  // lead-byte test: "C\\\\x" (two backslashes) gives "C\x".
  if (t.size() >= 2 && t[0] == '\\' && t[1] == '\\') t.erase(0, 1);
  std::string r = first + t;
  return removeTrailing ? RemoveTrailingBackslash(r) : r;
}

std::string FileNamePart(const std::string& path) {
  // ":" counts, so "C:file" gives "file"; a path without any separator is all name.
  const size_t at = path.find_last_of("\\/:");
  return at == std::string::npos ? path : path.substr(at + 1);
}

std::string FolderPart(const std::string& path) {
  const size_t at = path.find_last_of("\\/:");
  // "C:file" gives "C:", the separator kept.
  return at == std::string::npos ? std::string() : path.substr(0, at + 1);
}

std::string FileBaseName(const std::string& path, bool allExtensions) {
  const std::string name = FileNamePart(path);
  // "a.tar.gz" gives "a" with allExtensions and "a.tar" without; ".profile" gives "" either way.
  const size_t dot = allExtensions ? name.find('.') : name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// --- timing ---------------------------------------------------------------------------

int64_t MilliTicksFromCount(int64_t count, int64_t frequency) {
  // A zero or negative frequency answers 0 instead of dividing by it.
  if (frequency <= 0) return 0;
  // Whole seconds and the rest apart, so count x 1000 never overflows.
  const int64_t seconds = count / frequency;
  const int64_t rest = count % frequency;
  // Adding half the frequency rounds half up: count 25000000 at 10000000 per second gives 2 * 1000
  // + 500 = 2500.
  return seconds * 1000 + (rest * 1000 + frequency / 2) / frequency;
}

int64_t WaitStep(int64_t step, int64_t duration) {
  if (step != 0) return step;
  // duration 100 gives 10, 1000 gives 25, 5 gives 1 because 0 is raised to the floor.
  return std::clamp<int64_t>(duration / 10, 1, 25);
}

int64_t Min64(int64_t a, int64_t b) { return a < b ? a : b; }
int64_t Max64(int64_t a, int64_t b) { return a > b ? a : b; }
int64_t Clamp64(int64_t value, int64_t low, int64_t high) { return value < low ? low : value > high ? high : value; }

// --- registry paths -------------------------------------------------------------------

RegistryRoot RegistryRootFromName(const std::string& name) {
  const std::string n = UpperCase(Trim(name));
  if (n == "HKEY_CLASSES_ROOT" || n == "HKCR") return RegistryRoot::ClassesRoot;
  if (n == "HKEY_LOCAL_MACHINE" || n == "HKLM") return RegistryRoot::LocalMachine;
  if (n == "HKEY_USERS" || n == "HKU") return RegistryRoot::Users;
  if (n == "HKEY_CURRENT_CONFIG" || n == "HKCC") return RegistryRoot::CurrentConfig;
  if (n == "HKEY_DYN_DATA" || n == "HKDD") return RegistryRoot::DynData;
  // Any other name, empty or HKEY_CURRENT_USER and HKCU included, lands on CurrentUser.
  return RegistryRoot::CurrentUser;
}

RegistryPath SplitRegistryPath(const std::string& keyPath) {
  const std::string path = Trim(keyPath);
  RegistryPath r;
  r.subKey = path;
  // A path without the HK prefix (any case) is a subkey of the default CurrentUser root.
  if (!StartsWith("HK", path, true)) return r;
  const size_t slash = path.find('\\');
  if (slash == std::string::npos) {
    r.root = RegistryRootFromName(path);
    r.subKey.clear();
  } else {
    // "HKLM\Software\X" gives LocalMachine and "Software\X"; a root name alone gives an empty
    // subkey.
    r.root = RegistryRootFromName(path.substr(0, slash));
    r.subKey = path.substr(slash + 1);
  }
  return r;
}

// --- system information cores ---------------------------------------------------------

int MulDivRounded(int number, int numerator, int denominator) {
  if (denominator == 0) return -1;
  // The product of two ints always fits in 64 bits, so only the final result can overflow.
  const int64_t product = static_cast<int64_t>(number) * numerator;
  const int64_t d = denominator;
  const bool negative = (product < 0) != (d < 0);
  // Rounds the magnitudes and restores the sign, so halves go away from zero: 10 * 3 / 4 gives 8
  // and -10 * 3 / 4 gives -8.
  const int64_t magnitude = ((product < 0 ? -product : product) + (d < 0 ? -d : d) / 2) / (d < 0 ? -d : d);
  const int64_t r = negative ? -magnitude : magnitude;
  return r > INT32_MAX || r < INT32_MIN ? -1 : static_cast<int>(r);
}

// 72 points per inch: 12 points at 96 pixels per inch give 16 pixels.
int PointsToPixels(int points, int pixelsPerInch) { return MulDivRounded(points, pixelsPerInch, 72); }

ScreenPoint CenterInArea(int left, int top, int areaWidth, int areaHeight, int width, int height) {
  // Integer division halves toward zero, also for a window larger than the area.
  return ScreenPoint{left + (areaWidth - width) / 2, top + (areaHeight - height) / 2};
}

std::string FormatVersionText(uint32_t mostSignificant, uint32_t leastSignificant) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%d.%d.%d.%d", static_cast<int>(mostSignificant >> 16),
                static_cast<int>(mostSignificant & 0xFFFF), static_cast<int>(leastSignificant >> 16),
                static_cast<int>(leastSignificant & 0xFFFF));
  return buf;
}

// An exact byte match: blanks or a null pointer fail.
bool IsDeveloperSwitchValue(const char* value) { return value != nullptr && std::string(value) == "294"; }

bool IsDeveloperMode() {
  // The function-local static reads the environment once, at first call; later changes are not
  // seen.
  static const bool on = IsDeveloperSwitchValue(std::getenv("DVX"));
  return on;
}

std::string WindowsVersionKeyFor(bool nt) {
  return nt ? "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion"
            : "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
}

// --- hexadecimal text ---------------------------------------------------------------------

int64_t BaseTextToInt64(const std::string& text, int base) {
  const std::string t = UpperCase(Trim(text));
  // Unsigned arithmetic: a long text wraps instead of overflowing.
  uint64_t result = 0;
  uint64_t weight = 1;
  for (size_t i = t.size(); i-- > 0;) {
    // Looks only at the 16 digit characters, so the terminator is never matched; a digit's value
    // is its index.
    const char* at = std::char_traits<char>::find(kDigits, 16, t[i]);
    const int64_t digit = at ? at - kDigits : -1;
    // Reads right to left, each place weighted by the next power of base: "1F" in base 16 is 15 *
    // 1 + 1 * 16 = 31; empty text gives 0.
    result += static_cast<uint64_t>(digit) * weight;
    weight *= static_cast<uint64_t>(static_cast<int64_t>(base));
  }
  return static_cast<int64_t>(result);
}

int64_t HexToInt64(const std::string& text) {
  std::string t = text;
  // The prefix is stripped only at the very start, in either letter case.
  if (t.size() >= 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) t.erase(0, 2);
  return BaseTextToInt64(t, 16);
}

std::string BytesToHex(const std::string& bytes, bool separate, bool prefix) {
  std::string r;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (prefix) r += "0x";
    r += kDigits[b >> 4];
    r += kDigits[b & 15];
    if (separate) {
      r += ' ';
      // Each byte is followed by a blank and every eighth by a second one; the separators remain
      // after the last byte as well.
      if ((i + 1) % 8 == 0) r += ' ';
    }
  }
  return r;
}

std::string HexToBytes(const std::string& text) {
  // A single digit is one byte of its value; longer texts are read in pairs.
  if (text.size() == 1) return std::string(1, static_cast<char>(HexToInt64(text)));
  std::string r;
  // "4142" gives two bytes, 0x41 and 0x42; an odd last digit is dropped, so "ABC" gives only 0xAB.
  for (size_t i = 0; i + 1 < text.size(); i += 2) r += static_cast<char>(HexToInt64(text.substr(i, 2)));
  return r;
}

// --- "Scrambled=01" --------------------------------------------------------------------------

const char ScrambleMarker[] = "Scrambled=01";

std::string ScrambleTextWithKey(const std::string& text, bool scramble, bool hexForm, int key) {
  if (text.empty()) return text;
  // Only unscrambling decodes hex; scrambling works on the raw text and encodes at the end.
  std::string t = hexForm && !scramble ? HexToBytes(text) : text;
  const size_t markerLength = sizeof ScrambleMarker - 1;
  const bool marked = t.compare(0, markerLength, ScrambleMarker) == 0;
  // Scrambling a marked text or unscrambling an unmarked one returns the input untouched, hex form
  // included.
  if (marked == scramble) return text;
  if (marked) {
    // A text that is the marker alone holds nothing: it unscrambles to nothing.
    if (t.size() <= markerLength) return std::string();
    // The key is the byte right after the marker, read unsigned.
    key = static_cast<unsigned char>(t[markerLength]);
    t.erase(0, markerLength + 1);
  }
  // chosen keeps the starting key, since the loop flips key's sign each step.
  const int chosen = key;
  for (size_t i = 1; i <= t.size(); ++i) {
    // Masks alternate with the key's sign: key 40 gives 41, (2 - 40) & 0xFF = 218, 43, and so on;
    // XOR with the same masks undoes itself, so one loop serves both directions.
    const auto mask = static_cast<unsigned char>((static_cast<int64_t>(i) + key) & 0xFF);
    t[i - 1] = static_cast<char>(mask ^ static_cast<unsigned char>(t[i - 1]));
    key = -key;
  }
  // The output is the marker, then the key byte, then the masked bytes.
  if (scramble) t = std::string(ScrambleMarker) + static_cast<char>(chosen < 0 ? -chosen : chosen) + t;
  // Hex without blanks or prefixes, which HexToBytes reads back in pairs.
  if (hexForm && scramble) t = BytesToHex(t, false, false);
  return t;
}

std::string ScrambleText(const std::string& text, bool scramble, bool hexForm) {
  // RandomRange64(89, 0) draws 0..89, so the key lies in 33..122.
  return ScrambleTextWithKey(text, scramble, hexForm, static_cast<int>(RandomRange64(89, 0)) + 33);
}
