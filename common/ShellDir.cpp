/*
 * Finds the shell's special folders through fallback chains. Each getter asks the ShellDirSystem
 * held in the one function-local ShellDirState for a folder and keeps it while folderExists
 * confirms it; otherwise it builds a path from the Windows, profiles, user or all-users folder.
 * Finish then cuts the result to zero or one trailing backslash. A function missing from the
 * system answers empty, and an empty path never exists. SetShellDirSystem replaces every answer at
 * once and empties the origin caches.
 */
#include "common/ShellDir.h"

#include <utility>

#include "common/Utils.h"

#ifndef _WIN32
// No shell here: every query answers empty until a test puts its own answers in.
ShellDirSystem SystemShellDirSystem() { return ShellDirSystem(); }
#endif

namespace {

struct ShellDirState {
  ShellDirSystem system = SystemShellDirSystem();
  // An empty cache is filled again on the next call, so a failed lookup is retried each time.
  std::string originExe;  // the origin caches, empty at start
  std::string originDir;
};

ShellDirState& State() {
  static ShellDirState state;
  return state;
}

const ShellDirSystem& Sys() { return State().system; }

std::string Ask(const std::function<std::string()>& f) { return f ? f() : std::string(); }
std::string Ask(const std::function<std::string(int)>& f, int id) { return f ? f(id) : std::string(); }

bool Exists(const std::string& path) { return !path.empty() && Sys().folderExists && Sys().folderExists(path); }

// The create flag is ORed into the id, so 5 (personal) is asked as 0x8005.
std::string FolderPath(int csidl) { return Ask(Sys().folderPath, csidl | CSIDL_FLAG_CREATE_ID); }
std::string SpecialFolder(int csidl) { return Ask(Sys().specialFolder, csidl); }
std::string Windows(bool trailing) { return SetTrailingBackslash(Ask(Sys().windowsDir), trailing); }

// The path up to its last backslash, without it.
std::string Parent(const std::string& path) {
  // "C:\\A\\B" gives "C:\\A"; a path without a backslash gives an empty parent.
  const size_t at = path.rfind('\\');
  return at == std::string::npos ? std::string() : path.substr(0, at);
}

// Every trailing backslash goes, then exactly one comes back when asked; a
// folder that could not be found stays empty rather than becoming "\".
std::string Finish(std::string path, bool trailing) {
  if (path.empty()) return path;
  // The loop repeats until SetTrailingBackslash changes nothing, so "C:\\X\\\\" becomes "C:\\X"
  // whatever the number of backslashes.
  for (std::string shorter; (shorter = SetTrailingBackslash(path, false)) != path;) path = shorter;
  return SetTrailingBackslash(path, trailing);
}

// The first answer; while the folder found so far does not exist, the next
// fallback. The last fallback is taken as it is.
template <typename... Fallbacks>
std::string FirstExisting(std::string path, Fallbacks... fallbacks) {
  ((path = Exists(path) ? path : fallbacks()), ...);
  // The fold runs left to right, and a fallback is only called while the path before it does not
  // exist, so later fallbacks cost nothing once one is found.
  return path;
}

const char kShellFolders[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
const char kCurrentVersion[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion";

std::string Registry(const std::string& key, const std::string& value) {
  return Sys().registry ? Sys().registry(key, value) : std::string();
}

}  // namespace

void SetShellDirSystem(ShellDirSystem system) {
  // Only these four members decide emptiness: a system giving only, say, registry or originSwitch
  // counts as empty and is replaced by the program's own.
  const bool empty = !system.folderPath && !system.specialFolder && !system.folderExists && !system.windowsDir;
  // Assigning a fresh state also clears originExe and originDir.
  State() = ShellDirState{empty ? SystemShellDirSystem() : std::move(system), {}, {}};
}

std::string GetProfilesDir(bool trailing) {
  // With windowsDir "C:\\WIN" and owner "Owner" this is "C:\\WIN\\Profiles\\Owner"; when it does
  // not exist the Windows folder itself is used, unchecked.
  const std::string profiles = Windows(true) + "Profiles\\" + Ask(Sys().registeredOwner);
  return Finish(Exists(profiles) ? profiles : Windows(false), trailing);
}

std::string GetDocumentsAndSettingsDir(bool trailing) {
  std::string path = FolderPath(CSIDL_PERSONAL_ID);
  // Each step up is taken only from a folder that exists: "C:\\D\\U\\Docs" becomes "C:\\D\\U",
  // then "C:\\D". A path that never existed falls through to the profiles folder.
  if (Exists(path)) {
    path = Parent(path);
    if (Exists(path)) path = Parent(path);
  }
  return Finish(FirstExisting(path, [] { return GetProfilesDir(false); }), trailing);
}

std::string GetUserDir(bool trailing) {
  std::string path = FolderPath(CSIDL_PERSONAL_ID);
  if (Exists(path)) path = Parent(path);
  return Finish(FirstExisting(path, [] { return GetProfilesDir(false); }), trailing);
}

std::string GetAllUsersDir(bool trailing) {
  std::string path = FolderPath(CSIDL_COMMON_APPDATA_ID);
  if (Exists(path)) path = Parent(path);
  return Finish(FirstExisting(path, [] { return Windows(false); }), trailing);
}

// The roaming and local getters share the same "Application Data" fallback.
std::string GetUserAppDataDir(bool trailing) {
  return Finish(FirstExisting(FolderPath(CSIDL_APPDATA_ID), [] { return GetProfilesDir(true) + "Application Data"; }),
                trailing);
}

std::string GetUserLocalAppDataDir(bool trailing) {
  return Finish(
      FirstExisting(FolderPath(CSIDL_LOCAL_APPDATA_ID), [] { return GetProfilesDir(true) + "Application Data"; }),
      trailing);
}

std::string GetAllUsersAppDataDir(bool trailing) {
  return Finish(FirstExisting(FolderPath(CSIDL_COMMON_APPDATA_ID), [] { return Windows(true) + "Application Data"; }),
                trailing);
}

std::string GetMyDocumentsDir(bool trailing) {
  return Finish(FirstExisting(FolderPath(CSIDL_PERSONAL_ID), [] { return GetProfilesDir(true) + "My Documents"; }),
                trailing);
}

std::string GetAllUsersDocumentsDir(bool trailing) {
  return Finish(FirstExisting(FolderPath(CSIDL_COMMON_DOCUMENTS_ID), [] { return Windows(true) + "Documents"; }),
                trailing);
}

std::string GetUserStartMenuDir(bool trailing) {
  // The second fallback, under the all-users folder, is returned even when it does not exist
  // either.
  return Finish(FirstExisting(SpecialFolder(CSIDL_STARTMENU_ID), [] { return GetUserDir(true) + "Start Menu"; },
                              [] { return GetAllUsersDir(true) + "Start Menu"; }),
                trailing);
}

std::string GetAllUsersStartMenuDir(bool trailing) {
  return Finish(
      FirstExisting(SpecialFolder(CSIDL_COMMON_STARTMENU_ID), [] { return GetAllUsersDir(true) + "Start Menu"; }),
      trailing);
}

std::string GetUserStartProgramMenuDir(bool trailing) {
  return Finish(FirstExisting(SpecialFolder(CSIDL_PROGRAMS_ID), [] { return GetUserDir(true) + "Start Menu\\Programs"; },
                              [] { return GetAllUsersDir(true) + "Start Menu\\Programs"; }),
                trailing);
}

std::string GetAllUsersStartProgramMenuDir(bool trailing) {
  return Finish(FirstExisting(SpecialFolder(CSIDL_COMMON_PROGRAMS_ID),
                              [] { return GetAllUsersDir(true) + "Start Menu\\Programs"; }),
                trailing);
}

std::string GetUserDesktopDir(bool trailing) {
  return Finish(FirstExisting(SpecialFolder(CSIDL_DESKTOPDIRECTORY_ID), [] { return GetUserDir(true) + "Desktop"; },
                              [] { return GetAllUsersDir(true) + "Desktop"; }),
                trailing);
}

std::string GetAllUsersDesktopDir(bool trailing) {
  return Finish(
      FirstExisting(SpecialFolder(CSIDL_COMMON_DESKTOPDIRECTORY_ID), [] { return GetAllUsersDir(true) + "Desktop"; }),
      trailing);
}

std::string GetSystem16Dir() {
  const std::string system = Ask(Sys().systemDir);
  const int at = LastPos("32", system);
  // Removes the two characters at indexes at-1 and at; when at is 0 or less the system folder is
  // kept whole.
  const std::string without32 = at > 0 ? system.substr(0, at - 1) + system.substr(at + 1) : system;
  if (Exists(without32)) return without32;
  const std::string old = Windows(true) + "System";
  // Order: the cut text, then Windows\\System, then the system folder unchecked.
  return Exists(old) ? old : system;
}

std::string GetFontDir() {
  const std::string fonts = Registry(std::string("HKEY_CURRENT_USER\\") + kShellFolders, "Fonts");
  // The registry value is trusted only when the folder exists; Windows\\Fonts is taken without a
  // check.
  return Exists(fonts) ? fonts : Windows(true) + "Fonts";
}

std::string GetStartMenuDir() {
  // The stored value is returned as it is, never checked for existence.
  return Registry("HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                  "Start Menu");
}

std::string GetProgramFilesDir() { return Registry(kCurrentVersion, "ProgramFilesDir"); }
std::string GetCommonFilesDir() { return Registry(kCurrentVersion, "CommonFilesDir"); }

std::string GetOriginExe() {
  ShellDirState& s = State();
  if (s.originExe.empty()) s.originExe = StripQuotes(Ask(s.system.originSwitch), '"', false, false);
  // Without the switch the program's own path is returned but not cached.
  return s.originExe.empty() ? Ask(s.system.ownExePath) : s.originExe;
}

std::string GetOriginDir() {
  ShellDirState& s = State();
  // Takes the folder of whatever GetOriginExe gives, so the program's own folder is cached when no
  // switch was given.
  if (s.originDir.empty()) s.originDir = RemoveTrailingBackslash(FolderPart(GetOriginExe()));
  return s.originDir.empty() ? Ask(s.system.ownExeDir) : s.originDir;
}
