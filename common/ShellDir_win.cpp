// The shell's and the system's answers for the folder routines. Both shell
// queries are bound by name on first use (their libraries stay loaded); a
// missing library or function answers empty.
#include <windows.h>

#include <vector>

#include "common/ShellDir.h"
#include "common/Utils.h"
#include "stub/CommandLine.h"
#include "stub/Switches.h"

namespace {

using FolderPathProc = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPSTR);
using SpecialFolderProc = BOOL(WINAPI*)(HWND, LPSTR, int, BOOL);

const DWORD kCurrentPath = 0;  // SHGFP_TYPE_CURRENT
const size_t kPathBuffer = 1025;

std::string FolderPathQuery(int csidl) {
  static const auto proc = reinterpret_cast<FolderPathProc>(GetLibraryProc("SHFolder.dll", "SHGetFolderPathA"));
  if (!proc) return std::string();
  std::vector<char> buffer(kPathBuffer, '\0');
  if (FAILED(proc(nullptr, csidl, nullptr, kCurrentPath, buffer.data()))) return std::string();
  return std::string(buffer.data());
}

std::string SpecialFolderQuery(int csidl) {
  static const auto proc =
      reinterpret_cast<SpecialFolderProc>(GetLibraryProc("shell32.dll", "SHGetSpecialFolderPathA"));
  if (!proc) return std::string();
  std::vector<char> buffer(kPathBuffer, '\0');
  if (!proc(nullptr, buffer.data(), csidl, FALSE)) return std::string();
  return std::string(buffer.data());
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
  s.registry = [](const std::string& key, const std::string& value) { return ReadRegistryString(key, value, ""); };
  s.originSwitch = [] { return GetSwitch(Switches::OriginExe, ""); };
  s.ownExePath = [] { return OwnExePath(false); };
  s.ownExeDir = [] { return OwnExeDir(false); };
  return s;
}
