// Utils, Win32 part: the program's own paths and the system folders, the
// message pumps on the performance counter, registry and profile files,
// system information and the overloads that ask the system for separators,
// resolution and lead bytes. See Utils.h.
#include <windows.h>
#include <shellapi.h>

#include <cstring>
#include <cwchar>
#include <vector>

#include "common/CodePagePaths_win.h"
#include "common/Utils.h"
#include "common/VelDebug.h"
#include "common/WinHandle_win.h"

namespace {

// Module state, main thread only.
int g_pixelsPerInch = 0;
// MilliTicks fills this on its first call, and later calls reuse the stored answer.
int64_t g_counterFrequency = -1;  // -1: not asked yet; 0: no counter
// Zero while suppression is off. Otherwise it holds the registered message id, cut to 16 bits.
UINT g_autoPlayMessage = 0;

// IsLeadByte and the installed path test both go through this, so they answer alike for the
// current ANSI code page.
bool SystemLeadByte(unsigned char b) { return IsDBCSLeadByte(b) != FALSE; }

// The system's lead-byte test is in place before any path routine runs.
[[maybe_unused]] const bool g_leadBytesInstalled = (SetLeadByteTest(&SystemLeadByte), true);

// A system folder in the ANSI form that reaches it (see CodePagePaths_win.h);
// fits tells whether that form is exact.
std::string FolderFromSystem(UINT (WINAPI* get)(LPWSTR, UINT), bool withBackslash, bool* fits = nullptr) {
  // The getters return the length without the zero when the folder fits, and the size they need
  // when it does not. So n >= 261 means the folder did not fit, and like a failure (0) it gives an
  // empty string.
  wchar_t buf[261] = {};
  const UINT n = get(buf, 261);
  if (n == 0 || n >= 261) return std::string();
  return SetTrailingBackslash(AnsiPathOf(std::wstring(buf, n), fits), withBackslash);
}

// GetTempPathW takes its size first; this swaps the arguments to the (buffer, size) shape that
// FolderFromSystem calls.
UINT WINAPI TempPathAsFolder(LPWSTR buffer, UINT size) { return GetTempPathW(size, buffer); }

std::string LocaleText(LCTYPE type, const char* fallback) {
  char buf[16] = {};
  // GetLocaleInfoA counts the closing zero, so n > 1 means at least one character came back. A
  // failure (0), including a text too long for 16 bytes, or an empty answer (1) gives the
  // fallback.
  const int n = GetLocaleInfoA(LOCALE_USER_DEFAULT, type, buf, sizeof buf);
  return n > 1 ? std::string(buf) : std::string(fallback);
}

HKEY RootKeyHandle(RegistryRoot root) {
  switch (root) {
    case RegistryRoot::ClassesRoot: return HKEY_CLASSES_ROOT;
    case RegistryRoot::LocalMachine: return HKEY_LOCAL_MACHINE;
    case RegistryRoot::Users: return HKEY_USERS;
    case RegistryRoot::CurrentConfig: return HKEY_CURRENT_CONFIG;
    case RegistryRoot::DynData: return HKEY_DYN_DATA;
    case RegistryRoot::CurrentUser: break;
  }
  // CurrentUser, and any value outside the listed cases, lands here.
  return HKEY_CURRENT_USER;
}

// ReadRegistryPath counts this capacity in wide characters; the other reads count it in bytes.
constexpr DWORD kValueBufferSize = 10241;

// Opens the key of a full key path ("HKEY_...\\sub\\key") for reading.
bool OpenKeyForReading(const std::string& keyPath, RegKey& key) {
  const RegistryPath path = SplitRegistryPath(keyPath);
  // True only for ERROR_SUCCESS; the opened handle is written through key.put().
  return RegOpenKeyExA(RootKeyHandle(path.root), path.subKey.c_str(), 0, KEY_READ, key.put()) == ERROR_SUCCESS;
}

}  // namespace

// Pending messages of the thread, translated and dispatched. false when a
// WM_QUIT was met: it is posted again and the rest stays queued.
bool DispatchPendingMessages() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // Posting it again keeps the quit request and its exit code for the outer loop that checks
      // for WM_QUIT.
      PostQuitMessage(static_cast<int>(msg.wParam));
      return false;
    }
    try {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    } catch (...) {
      ReportCurrentException("YieldX");
    }
  }
  return true;
}

// --- overloads that ask the system ----------------------------------------------

std::string FloatToFixed(double number, int decimals) {
  // LocaleText never returns empty, so [0] always exists; only the first character of the decimal
  // separator is used.
  return FloatToFixed(number, decimals, LocaleText(LOCALE_SDECIMAL, ".")[0]);
}

std::string FormatShortDateTime(bool fullYear, const DateTimeParts& when) {
  DateTimeSeparators separators;
  separators.date = LocaleText(LOCALE_SDATE, "/");
  separators.time = LocaleText(LOCALE_STIME, ":");
  return FormatShortDateTime(fullYear, when, separators);
}

// Copies the local clock field by field; the day of the week is not carried over.
DateTimeParts LocalNow() {
  SYSTEMTIME st;
  GetLocalTime(&st);
  DateTimeParts d;
  d.year = st.wYear;
  d.month = st.wMonth;
  d.day = st.wDay;
  d.hour = st.wHour;
  d.minute = st.wMinute;
  d.second = st.wSecond;
  d.millisecond = st.wMilliseconds;
  return d;
}

bool IsLeadByte(unsigned char b) { return SystemLeadByte(b); }

// --- own paths and system folders --------------------------------------------------

std::string OwnExePath(bool nameOnly) {
  // The buffer starts at MAX_PATH + 1 and doubles. A path that does not fit comes back cut with n
  // equal to the buffer size, so only n < size proves it is whole. For example, a 300-character
  // path fills 261 and then fits in 522.
  std::vector<wchar_t> buf(MAX_PATH + 1);
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return std::string();
    if (n < buf.size()) {
      const std::string path = AnsiPathOf(std::wstring(buf.data(), n));
      return nameOnly ? FileBaseName(path, false) : path;
    }
    buf.resize(buf.size() * 2);
  }
}

// Built from the executable's full path, not from the current directory.
std::string OwnExeDir(bool withBackslash) { return SetTrailingBackslash(FolderPart(OwnExePath()), withBackslash); }

std::string WindowsDir(bool withBackslash) { return FolderFromSystem(&GetWindowsDirectoryW, withBackslash); }
std::string SystemDir(bool withBackslash) { return FolderFromSystem(&GetSystemDirectoryW, withBackslash); }

std::string TempDir(bool withBackslash) {
  // Starts true; FolderFromSystem reports through it whether the ANSI form of the temporary path
  // is exact.
  bool fits = true;
  const std::string temp = FolderFromSystem(&TempPathAsFolder, withBackslash, &fits);
  if (fits) return temp;
  // A temporary path that cannot be named here (no short names on its
  // drive): the system's own temporary folder, which the launcher, running
  // with administrator rights, may use.
  const std::string system = WindowsDir(true) + "Temp";
  const DWORD attributes = GetFileAttributesA(system.c_str());
  // The Windows Temp folder is used only if it exists as a directory; otherwise the inexact
  // temporary path is returned after all.
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return temp;
  return SetTrailingBackslash(system, withBackslash);
}

// --- timing and messages ---------------------------------------------------------------

int64_t MilliTicks() {
  if (g_counterFrequency < 0) {
    LARGE_INTEGER f;
    // Asked once only. A failed or zero answer is stored as 0, so later calls go straight to the
    // tick-count fallback.
    g_counterFrequency = QueryPerformanceFrequency(&f) && f.QuadPart > 0 ? f.QuadPart : 0;
  }
  LARGE_INTEGER c;
  // GetTickCount64 already counts milliseconds, so it needs no conversion.
  if (g_counterFrequency == 0 || !QueryPerformanceCounter(&c)) return static_cast<int64_t>(GetTickCount64());
  return MilliTicksFromCount(c.QuadPart, g_counterFrequency);
}

bool YieldX(int64_t milliseconds) {
  const bool going = DispatchPendingMessages();
  // The sleep happens even after WM_QUIT was met. The clamp turns negative values into 0 and keeps
  // large ones below INFINITE.
  Sleep(static_cast<DWORD>(Clamp64(milliseconds, 0, 0x7FFFFFFF)));
  return going;
}

bool WaitWithMessages(int64_t step, int64_t duration) {
  step = WaitStep(step, duration);
  // The deadline is fixed before the first step. The do-loop runs at least once, so a zero
  // duration still pumps messages and sleeps one step.
  const int64_t end = MilliTicks() + duration;
  do {
    if (!YieldX(step)) return false;  // the outer loop is to end
  } while (MilliTicks() < end);
  return true;
}

void SetAutoPlaySuppression(bool on) {
  // RegisterWindowMessageA gives the same id for the same name on every call.
  g_autoPlayMessage = on ? (RegisterWindowMessageA("QueryCancelAutoPlay") & 0xFFFF) : 0;
}

unsigned AutoPlayMessageId() { return g_autoPlayMessage; }

// --- registry and profile files ----------------------------------------------------------

std::string ReadRegistryString(const std::string& keyPath, const std::string& valueName, const std::string& def) {
  RegKey key;
  if (!OpenKeyForReading(keyPath, key)) return def;
  std::vector<char> data(kValueBufferSize);
  DWORD type = 0;
  DWORD size = kValueBufferSize;
  if (RegQueryValueExA(key.get(), valueName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) !=
      ERROR_SUCCESS)
    return def;
  // A 4-byte REG_DWORD becomes unsigned decimal text, e.g. 0x2A gives "42".
  if (type == REG_DWORD && size == 4) {
    DWORD v = 0;
    memcpy(&v, data.data(), 4);
    return std::to_string(static_cast<unsigned long>(v));
  }
  // Trailing zeros are stripped and each zero between strings becomes "<0>", e.g. "a\0b\0\0" gives
  // "a<0>b".
  if (type == REG_MULTI_SZ && size > 2) {
    std::string t(data.data(), size);
    while (!t.empty() && t.back() == '\0') t.pop_back();
    return ReplaceText(t, std::string(1, '\0'), "<0>");
  }
  // Every other type, REG_SZ included, is cut at its first zero byte. A value larger than the
  // buffer fails the query above and gives def.
  const std::string t(data.data(), size);
  return t.substr(0, t.find('\0'));
}

std::string ReadRegistryPath(const std::string& keyPath, const std::string& valueName) {
  RegKey key;
  if (!OpenKeyForReading(keyPath, key)) return std::string();
  // The buffer has one zero element past the size it is given. wcsnlen is also bounded by the
  // returned byte count, so a value stored without a closing zero ends at its own data.
  std::vector<wchar_t> data(kValueBufferSize + 1, L'\0');
  DWORD type = 0;
  DWORD size = kValueBufferSize * sizeof(wchar_t);
  // REG_EXPAND_SZ text comes back as stored, with its variables not expanded.
  if (RegQueryValueExW(key.get(), WidePathOf(valueName).c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                       &size) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ))
    return std::string();
  const std::wstring value(data.data(), wcsnlen(data.data(), size / sizeof(wchar_t)));
  return value.empty() ? std::string() : AnsiPathOf(value);
}

std::string ReadIniString(const std::string& file, const std::string& section, const std::string& key,
                          const std::string& def) {
  std::string result = def;
  // With no section, the default comes back without asking the file.
  if (section.empty()) return result;
  try {
    std::vector<char> buf(kValueBufferSize);
    const DWORD n = GetPrivateProfileStringA(section.c_str(), key.c_str(), def.c_str(), buf.data(),
                                             kValueBufferSize, file.c_str());
    // A missing key makes the API copy def into buf. When n is 0, even for a key present with an
    // empty value, result stays def.
    if (n > 0) result.assign(buf.data(), n);
  } catch (...) {
    Log("EXCEPTION --- Utils.ReadIniString()  " + LastErrorText());
  }
  return result;
}

int64_t ReadIniInt64(const std::string& file, const std::string& section, const std::string& key, int64_t def) {
  // The default goes in as its decimal text, so a missing key yields that text and parses back to
  // def.
  return TextToInt64Def(ReadIniString(file, section, key, std::to_string(def)), def);
}

bool WriteIniString(const std::string& file, const std::string& section, const std::string& key,
                    const std::string& value) {
  return WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(), file.c_str()) != FALSE;
}

bool WriteIniInt64(const std::string& file, const std::string& section, const std::string& key, int64_t value) {
  return WriteIniString(file, section, key, std::to_string(value));
}

// --- system information ---------------------------------------------------------------------

std::string GetLoginUserName() {
  char buf[256] = {};
  DWORD size = sizeof buf;
  // A failed call, e.g. a name longer than the buffer, gives an empty string.
  return GetUserNameA(buf, &size) ? Trim(buf) : std::string();
}

std::string GetMachineName() {
  char buf[MAX_COMPUTERNAME_LENGTH + 2] = {};
  DWORD size = sizeof buf;
  return GetComputerNameA(buf, &size) ? Trim(buf) : std::string();
}

bool IsWinNT() {
  OSVERSIONINFOA info = {};
  info.dwOSVersionInfoSize = sizeof info;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  if (!GetVersionExA(&info)) return true;
#pragma GCC diagnostic pop
  return info.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

std::string WindowsVersionKey() { return WindowsVersionKeyFor(IsWinNT()); }

std::string GetRegisteredOwner() {
  // When the value cannot be read, the login user name is returned instead, trimmed the same way.
  return Trim(ReadRegistryString(WindowsVersionKey(), "RegisteredOwner", GetLoginUserName()));
}

std::string GetRegisteredOrganization() {
  return Trim(ReadRegistryString(WindowsVersionKey(), "RegisteredOrganization", ""));
}

std::string GetUserDomain() {
  const std::string user = GetLoginUserName();
  DWORD sidSize = 0;
  DWORD domainSize = 0;
  SID_NAME_USE use;
  // The first lookup only tells the sizes.
  LookupAccountNameA(nullptr, user.c_str(), nullptr, &sidSize, nullptr, &domainSize, &use);
  if (sidSize == 0 || domainSize == 0) return std::string();
  std::vector<char> sid(sidSize);
  // The extra byte keeps the domain text ended by a zero whether or not domainSize counted it.
  std::vector<char> domain(domainSize + 1);
  if (!LookupAccountNameA(nullptr, user.c_str(), sid.data(), &sidSize, domain.data(), &domainSize, &use))
    return std::string();
  return std::string(domain.data());
}

std::string FileVersionText(const std::string& file) {
  const std::string path = file.empty() ? OwnExePath() : file;
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
  if (size == 0) return "0.0.0.0";
  std::vector<char> data(size);
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  // The "\\" query returns the root VS_FIXEDFILEINFO; the length check keeps a short block from
  // being read.
  if (!GetFileVersionInfoA(path.c_str(), 0, size, data.data()) ||
      !VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&fixed), &length) || fixed == nullptr ||
      length < sizeof(VS_FIXEDFILEINFO))
    return "0.0.0.0";
  return FormatVersionText(fixed->dwFileVersionMS, fixed->dwFileVersionLS);
}

std::string LastErrorText() {
  // Read first, before any other call can overwrite it.
  const DWORD code = GetLastError();
  char* text = nullptr;
  const DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                     FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
  if (n == 0 || text == nullptr) return "Error Reading \"FormatMessage\"";
  std::string r(text, n);
  // The system allocated the text because of FORMAT_MESSAGE_ALLOCATE_BUFFER, so it is freed here
  // after the copy.
  LocalFree(text);
  return TrimRight(r);  // the system ends its texts with a line break
}

std::string GetWindowTextString(HWND window) {
  if (window == nullptr) return std::string();
  char buf[1024] = {};
  // Titles longer than 1023 characters come back cut.
  const int n = GetWindowTextA(window, buf, sizeof buf);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

int ScreenPixelsPerInch() {
  // Cached after the first success. If no screen DC is available, 0 is returned and the next call
  // tries again.
  if (g_pixelsPerInch == 0) {
    WindowDc dc(nullptr);
    if (dc) g_pixelsPerInch = GetDeviceCaps(dc.get(), LOGPIXELSY);
  }
  return g_pixelsPerInch;
}

// MulDiv rounds, e.g. 12 points at 96 pixels per inch give 12*96/72 = 16 pixels.
int PointsToPixels(int points) { return MulDiv(points, ScreenPixelsPerInch(), 72); }

ScreenPoint CenterInWorkArea(int width, int height) {
  RECT work = {};
  if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0)) {
    // Falls back to the whole primary screen from 0,0, since work was zeroed.
    work.right = GetSystemMetrics(SM_CXSCREEN);
    work.bottom = GetSystemMetrics(SM_CYSCREEN);
  }
  return CenterInArea(work.left, work.top, work.right - work.left, work.bottom - work.top, width, height);
}

bool ShellOpen(const std::string& file, const std::string& parameters, int showCommand) {
  const HINSTANCE answer = ShellExecuteA(GetDesktopWindow(), nullptr, file.c_str(),
                                         parameters.empty() ? nullptr : parameters.c_str(), nullptr, showCommand);
  // Values of 32 or less are error codes.
  return reinterpret_cast<INT_PTR>(answer) > 32;
}

void* GetLibraryProc(const std::string& library, const std::string& function, HINSTANCE__** loaded) {
  const HMODULE module = LoadLibraryA(library.c_str());
  if (loaded) *loaded = module;
  // The same threshold covers a null result. Nothing here frees the module; it is handed out
  // through loaded when that is given.
  if (reinterpret_cast<UINT_PTR>(module) <= 32) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(module, function.c_str()));
}
