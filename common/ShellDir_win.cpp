// The shell's and the system's answers for the folder routines. Both shell
// queries are bound by name on first use (their libraries stay loaded); a
// missing library or function answers empty. They are asked in UTF-16 and
// the answer named in the code page through short names where needed: a
// profile folder under a name the code page cannot hold ("Łukasz" on a
// Western system) must not come back with "?" in it.
#include <windows.h>

#include <vector>

#include "common/CodePagePaths_win.h"
#include "common/ShellDir.h"
#include "common/Utils.h"
#include "stub/CommandLine.h"
#include "stub/Switches.h"

namespace {

using FolderPathProc = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPWSTR);
using SpecialFolderProc = BOOL(WINAPI*)(HWND, LPWSTR, int, BOOL);

const DWORD kCurrentPath = 0;  // SHGFP_TYPE_CURRENT
const size_t kPathBuffer = 1025;

std::string InCodePage(const std::vector<wchar_t>& buffer) {
  const std::wstring path(buffer.data());
  return path.empty() ? std::string() : AnsiPathOf(path);
}

std::string FolderPathQuery(int csidl) {
  static const auto proc = reinterpret_cast<FolderPathProc>(GetLibraryProc("SHFolder.dll", "SHGetFolderPathW"));
  if (!proc) return std::string();
  std::vector<wchar_t> buffer(kPathBuffer, L'\0');
  if (FAILED(proc(nullptr, csidl, nullptr, kCurrentPath, buffer.data()))) return std::string();
  return InCodePage(buffer);
}

std::string SpecialFolderQuery(int csidl) {
  static const auto proc =
      reinterpret_cast<SpecialFolderProc>(GetLibraryProc("shell32.dll", "SHGetSpecialFolderPathW"));
  if (!proc) return std::string();
  std::vector<wchar_t> buffer(kPathBuffer, L'\0');
  if (!proc(nullptr, buffer.data(), csidl, FALSE)) return std::string();
  return InCodePage(buffer);
}

bool FolderExists(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

ShellDirSystem SystemShellDirSystem() {
  ShellDirSystem s;
  s.folderPath = FolderPathQuery;
  s.specialFolder = SpecialFolderQuery;
  s.folderExists = FolderExists;
  s.windowsDir = [] { return WindowsDir(false); };
  s.systemDir = [] { return SystemDir(false); };
  s.registeredOwner = GetRegisteredOwner;
  s.registry = ReadRegistryPath;  // every value asked for names a folder
  s.originSwitch = [] { return GetSwitch(Switches::OriginExe, ""); };
  s.ownExePath = [] { return OwnExePath(false); };
  s.ownExeDir = [] { return OwnExeDir(false); };
  return s;
}
