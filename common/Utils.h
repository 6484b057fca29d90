// Utils: the launcher's toolbox of small routines over 8-bit system code page
// text. Positions are 1-based, 0 meaning "not found"; comparisons that ignore
// letter case upper-case the ASCII letters a to z only.
//
// The routines in the first half are portable (Utils.cpp, unit-tested on the
// host); where one needs an answer from the system (separators, screen
// resolution, lead bytes) it takes it as a parameter, and the Win32 layer
// (Utils_win.cpp) adds the overload that asks the system. The second half is
// Win32 only. The command-line readers live in stub/CommandLine.h, the
// message-box front end in ui/.
#pragma once

#include <cstdint>
#include <string>

// Opaque forms of the Win32 handle types, so this header stays portable; they
// are the very types windows.h declares (STRICT).
struct HWND__;
struct HINSTANCE__;

// ---------------------------------------------------------------------------
// Plain text helpers shared by every module.

// Upper-cases ASCII a..z only; every other byte stays.
std::string UpperCase(const std::string& text);
char UpperChar(char c);
// Removes leading and trailing blanks and control characters (bytes <= ' ').
std::string Trim(const std::string& text);
std::string TrimLeft(const std::string& text);
std::string TrimRight(const std::string& text);
// Decimal text with an optional sign, blanks around allowed; def otherwise
// (also on overflow).
int64_t TextToInt64Def(const std::string& text, int64_t def);
// A program path put at the start of a command line: quoted when it holds a
// blank, as it is otherwise.
std::string QuotePathIfBlank(const std::string& path);

// ---------------------------------------------------------------------------
// Text search and comparison.

int PosText(const std::string& sub, const std::string& text);
int PosFrom(const std::string& sub, const std::string& text, int start, bool ignoreCase);
int PosFromText(const std::string& sub, const std::string& text, int start);
int LastPos(const std::string& sub, const std::string& text);
int PosFromEndText(const std::string& sub, const std::string& text);
bool StartsWith(const std::string& prefix, const std::string& text, bool ignoreCase);
bool EndsWith(const std::string& suffix, const std::string& text, bool ignoreCase);
bool SameTextTrimmed(const std::string& a, const std::string& b);
std::string TextBefore(const std::string& text, const std::string& sub, const std::string& def);
std::string TextAfter(const std::string& text, const std::string& sub, const std::string& def);
std::string IfThenStr(bool condition, const std::string& a, const std::string& b);
std::string BoolText(bool value);

// ---------------------------------------------------------------------------
// Text editing.

// One scan from left to right: replaced text is never searched again.
#ifdef ReplaceText
#undef ReplaceText  // windows.h's name for its find-and-replace dialog
#endif
std::string ReplaceText(const std::string& text, const std::string& find, const std::string& replacement);
// A windows.h included after this header renames calls to ReplaceTextA.
inline std::string ReplaceTextA(const std::string& text, const std::string& find, const std::string& replacement) {
  return (ReplaceText)(text, find, replacement);
}
std::string ReplaceTextNoCase(const std::string& text, const std::string& find, const std::string& replacement);
std::string ReplaceChar(const std::string& text, char from, char to);
std::string ReverseText(const std::string& text);
std::string StripQuotes(const std::string& text, char quote, bool force, bool onlyOne);
std::string TrimQuotes(const std::string& text, bool force);
std::string PadLeft(const std::string& text, int width, char fill);
std::string ZeroPad(const std::string& text, int width);
std::string IntToZeroPadded(int64_t value, int width);
// Fixed-point text; the Win32 overload uses the system's decimal separator.
std::string FloatToFixed(double number, int decimals, char decimalSeparator);
std::string FloatToFixed(double number, int decimals);
std::string RandomRangeText(int32_t maximum, int64_t minimum);
// minimum + a random number from 0 to maximum - minimum (both ends included),
// the generator re-seeded on every call from the high-resolution clock.
int64_t RandomRange64(int32_t maximum, int64_t minimum);
// The same draw from a given seed (the deterministic core, for tests).
int64_t RandomRange64Seeded(uint32_t seed, int32_t maximum, int64_t minimum);

// ---------------------------------------------------------------------------
// Dates. A broken-down local date-time, as the system clock reports it.

struct DateTimeParts {
  int year = 1899;
  int month = 12;  // 1..12
  int day = 30;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};

struct DateTimeSeparators {
  std::string date = "/";
  std::string time = ":";
};

// Day numbers of the proleptic Gregorian calendar (day 0 is 1 March of
// year 0), and back: the day arithmetic of the stamps and date macros.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d);
void CivilFromDays(int64_t z, int64_t& y, int& m, int& d);

std::string DateStamp(const DateTimeParts& when);      // 05-MAR-2024
std::string DateTimeStamp(const DateTimeParts& when);  // 05-MAR-2024 14:03:07
// "dd/mm/yy HH:NN:SS" ("yyyy" with fullYear), "/" and ":" being the given
// separators; the Win32 overload uses the user's locale separators.
std::string FormatShortDateTime(bool fullYear, const DateTimeParts& when, const DateTimeSeparators& separators);
std::string FormatShortDateTime(bool fullYear, const DateTimeParts& when);
DateTimeParts LocalNow();  // Win32: the local time

// ---------------------------------------------------------------------------
// Paths. The trailing-backslash routines never take a "\" that is the second
// byte of a double-byte character; the lead-byte test is the system's in the
// Win32 build (installed by the Win32 layer) and "none" on the host.

using LeadByteTest = bool (*)(unsigned char);
// Installs the process's lead-byte test and returns the previous one
// (nullptr: single-byte code page).
LeadByteTest SetLeadByteTest(LeadByteTest test);
bool IsLeadByteOfCodePage(unsigned char byte);  // the installed test

std::string SetTrailingBackslash(const std::string& path, bool add);
std::string RemoveTrailingBackslash(const std::string& path);
std::string CollapseBackslashes(const std::string& path, bool removeTrailing);
std::string FileBaseName(const std::string& path, bool allExtensions);
// The file name part of a path (after the last "\", "/" or ":").
std::string FileNamePart(const std::string& path);
// The folder part of a path including its trailing "\" (empty without one).
std::string FolderPart(const std::string& path);

// Win32: the running program and the system folders (buffers of 261 bytes).
std::string OwnExePath(bool nameOnly = false);
std::string OwnExeDir(bool withBackslash);
std::string WindowsDir(bool withBackslash);
std::string SystemDir(bool withBackslash);
std::string TempDir(bool withBackslash);

// ---------------------------------------------------------------------------
// Timing and messages.

// count x 1000 / frequency in 64 bits, rounded, without overflow.
int64_t MilliTicksFromCount(int64_t count, int64_t frequency);
// The sleep step of WaitWithMessages: step, or duration / 10 limited to
// 1..25 ms when step is 0.
int64_t WaitStep(int64_t step, int64_t duration);

int64_t Min64(int64_t a, int64_t b);
int64_t Max64(int64_t a, int64_t b);
int64_t Clamp64(int64_t value, int64_t low, int64_t high);

// Win32.
int64_t MilliTicks();
// Dispatches every pending message of the thread, without sleeping, not even
// a yield of the processor (which on a busy machine can cost a whole time
// slice): for loops that pump between pieces of work. A WM_QUIT met on the
// way stops the dispatching and is posted again for the outer loop; the
// result is then false. Exceptions of the dispatch are reported, not passed on.
bool DispatchPendingMessages();
// Dispatches every pending message of the thread, then sleeps. A WM_QUIT met
// on the way stops the dispatching and is posted again for the outer loop;
// the result is then false. Exceptions of the dispatch are reported, not
// passed on.
bool YieldX(int64_t milliseconds);
// Waits duration ms while dispatching messages (at least one round); false
// when it stopped early because of a WM_QUIT (which is posted again).
bool WaitWithMessages(int64_t step, int64_t duration);
void SetAutoPlaySuppression(bool on);
unsigned AutoPlayMessageId();

// ---------------------------------------------------------------------------
// Registry and profile files.

enum class RegistryRoot { ClassesRoot, CurrentUser, LocalMachine, Users, CurrentConfig, DynData };

struct RegistryPath {
  RegistryRoot root = RegistryRoot::CurrentUser;
  std::string subKey;
};

RegistryPath SplitRegistryPath(const std::string& keyPath);
RegistryRoot RegistryRootFromName(const std::string& name);
// Win32 readers and writers: they never fail loudly.
std::string ReadRegistryString(const std::string& keyPath, const std::string& valueName, const std::string& def);
// A string value that names a path, read in UTF-16 and named in the code
// page as AnsiPathOf does (short names for what the code page cannot hold);
// empty when absent or not a string.
std::string ReadRegistryPath(const std::string& keyPath, const std::string& valueName);
std::string ReadIniString(const std::string& file, const std::string& section, const std::string& key,
                          const std::string& def);
int64_t ReadIniInt64(const std::string& file, const std::string& section, const std::string& key, int64_t def);
bool WriteIniString(const std::string& file, const std::string& section, const std::string& key,
                    const std::string& value);
bool WriteIniInt64(const std::string& file, const std::string& section, const std::string& key, int64_t value);

// ---------------------------------------------------------------------------
// System information.

struct ScreenPoint {
  int x = 0;
  int y = 0;
};

// Portable cores of the Win32 routines below.
// MulDiv as the system does it: rounded half away from zero, -1 when the
// divisor is 0 or the result does not fit 32 bits.
int MulDivRounded(int number, int numerator, int denominator);
int PointsToPixels(int points, int pixelsPerInch);
ScreenPoint CenterInArea(int left, int top, int areaWidth, int areaHeight, int width, int height);
std::string FormatVersionText(uint32_t mostSignificant, uint32_t leastSignificant);
// "294" exactly, the developer switch's value.
bool IsDeveloperSwitchValue(const char* value);
bool IsDeveloperMode();  // environment variable DVX, read once
std::string WindowsVersionKeyFor(bool nt);

// Win32.
std::string GetLoginUserName();
std::string GetMachineName();
std::string WindowsVersionKey();
std::string GetRegisteredOwner();
std::string GetRegisteredOrganization();
std::string GetUserDomain();
bool IsWinNT();
// "a.b.c.d" of the file's fixed version (own program when empty); "0.0.0.0"
// for a file without version information.
std::string FileVersionText(const std::string& file);
bool IsLeadByte(unsigned char byte);
std::string LastErrorText();
std::string GetWindowTextString(HWND__* window);
int ScreenPixelsPerInch();
int PointsToPixels(int points);
ScreenPoint CenterInWorkArea(int width, int height);
bool ShellOpen(const std::string& file, const std::string& parameters, int showCommand);
// The function's address, or nullptr; *loaded receives the library handle
// (which stays loaded).
void* GetLibraryProc(const std::string& library, const std::string& function, HINSTANCE__** loaded = nullptr);

// ---------------------------------------------------------------------------
// Hexadecimal text and scrambling.

int64_t BaseTextToInt64(const std::string& text, int base);
int64_t HexToInt64(const std::string& text);
std::string BytesToHex(const std::string& bytes, bool separate, bool prefix);
std::string HexToBytes(const std::string& text);

extern const char ScrambleMarker[];  // "Scrambled=01"
// The "Scrambled=01" transform in either direction; a new random key for
// every scramble.
std::string ScrambleText(const std::string& text, bool scramble, bool hexForm);
// The same with the key given (33..122), for tests and reproducible output.
std::string ScrambleTextWithKey(const std::string& text, bool scramble, bool hexForm, int key);
