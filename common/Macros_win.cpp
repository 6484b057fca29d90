// The running machine's values for the macro expansion: user, computer and
// domain names, the system and shell folders, the local time with the
// user's date and time separators and month names, and the system's
// full-path function.
#include <windows.h>

#include <vector>

#include "common/Macros.h"
#include "common/ShellDir.h"

namespace {

// GetLocaleInfoA returns 0 on failure, including a text too long for the 128-byte buffer, and then
// def is used; the zeroed buffer keeps the text terminated.
std::string LocaleText(LCTYPE what, const char* def) {
  char buffer[128] = {};
  return GetLocaleInfoA(LOCALE_USER_DEFAULT, what, buffer, sizeof buffer) > 0 ? std::string(buffer) : def;
}

// The first call, with no buffer, returns the size including the terminator; the second returns
// the length without it. When either call fails, or the second needs more than was allocated
// because the answer changed in between, the text comes back as given.
std::string FullPath(const std::string& text) {
  const DWORD needed = GetFullPathNameA(text.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return text;
  std::vector<char> buffer(needed + 1, '\0');
  const DWORD n = GetFullPathNameA(text.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
  return n == 0 || n >= buffer.size() ? text : std::string(buffer.data(), n);
}

// Every MacroSource has a case; the return after the switch answers only a value outside the
// enumeration.
std::string MachineValue(MacroSource source) {
  switch (source) {
    case MacroSource::LoginUserName: return GetLoginUserName();
    case MacroSource::RegisteredOwner: return GetRegisteredOwner();
    case MacroSource::RegisteredOrganization: return GetRegisteredOrganization();
    case MacroSource::MachineName: return GetMachineName();
    case MacroSource::UserDomain: return GetUserDomain();
    case MacroSource::WindowsDir: return WindowsDir(false);
    case MacroSource::SystemDir: return SystemDir(false);
    case MacroSource::System16Dir: return GetSystem16Dir();
    case MacroSource::StartMenuDir: return GetStartMenuDir();
    case MacroSource::ProgramFilesDir: return GetProgramFilesDir();
    case MacroSource::CommonFilesDir: return GetCommonFilesDir();
    case MacroSource::FontDir: return GetFontDir();
    case MacroSource::OwnExeDir: return OwnExeDir(false);
    case MacroSource::OriginDir: return GetOriginDir();
    case MacroSource::TempDir: return TempDir(false);
    case MacroSource::UserDir: return GetUserDir(false);
    case MacroSource::UserAppDataDir: return GetUserAppDataDir(false);
    case MacroSource::UserLocalAppDataDir: return GetUserLocalAppDataDir(false);
    case MacroSource::MyDocumentsDir: return GetMyDocumentsDir(false);
    case MacroSource::UserStartMenuDir: return GetUserStartMenuDir(false);
    case MacroSource::UserStartProgramMenuDir: return GetUserStartProgramMenuDir(false);
    case MacroSource::UserDesktopDir: return GetUserDesktopDir(false);
    case MacroSource::DocumentsAndSettingsDir: return GetDocumentsAndSettingsDir(false);
    case MacroSource::AllUsersDir: return GetAllUsersDir(false);
    case MacroSource::AllUsersAppDataDir: return GetAllUsersAppDataDir(false);
    case MacroSource::AllUsersDocumentsDir: return GetAllUsersDocumentsDir(false);
    case MacroSource::AllUsersStartMenuDir: return GetAllUsersStartMenuDir(false);
    case MacroSource::AllUsersStartProgramMenuDir: return GetAllUsersStartProgramMenuDir(false);
    case MacroSource::AllUsersDesktopDir: return GetAllUsersDesktopDir(false);
  }
  return std::string();
}

}  // namespace

// The machine's answers, used as the initial state and whenever SetMacroSystem gets an empty
// system. Separators and month names are read from the user's locale on every call, so a changed
// setting shows at the next expansion.
MacroSystem SystemMacroSystem() {
  MacroSystem s;
  s.value = MachineValue;
  s.now = LocalNow;
  s.dateSeparator = [] { return LocaleText(LOCALE_SDATE, "/"); };
  s.timeSeparator = [] { return LocaleText(LOCALE_STIME, ":"); };
  // The twelve month-name constants are consecutive, so month 3 reads LOCALE_SMONTHNAME3; a month
  // outside 1 to 12 gives an empty name.
  s.monthName = [](int month) {
    return month >= 1 && month <= 12 ? LocaleText(LOCALE_SMONTHNAME1 + static_cast<LCTYPE>(month - 1), "") : std::string();
  };
  s.fullPath = FullPath;
  return s;
}
