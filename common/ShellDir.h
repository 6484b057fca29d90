// ShellDir: the special folders the folder macros stand for (profiles, start
// menu, desktop, application data, documents, fonts, program files, the
// 16-bit system folder and the folder of the file the user started), found
// on any Windows version: the shell is asked first, and when it cannot answer
// or its folder does not exist, paths built from the Windows folder stand in,
// step by step. Owns the two origin caches.
//
// The fallback chains are portable; what they ask the system comes through
// ShellDirSystem, which the Win32 layer fills and tests fake.
#pragma once

#include <functional>
#include <string>

// Folder ids of the shell.
enum : int {
  CSIDL_PERSONAL_ID = 5,
  CSIDL_APPDATA_ID = 26,
  CSIDL_LOCAL_APPDATA_ID = 28,
  CSIDL_COMMON_APPDATA_ID = 35,
  CSIDL_COMMON_DOCUMENTS_ID = 46,
  CSIDL_FLAG_CREATE_ID = 0x8000,
  CSIDL_PROGRAMS_ID = 2,
  CSIDL_STARTMENU_ID = 11,
  CSIDL_DESKTOPDIRECTORY_ID = 16,
  CSIDL_COMMON_STARTMENU_ID = 22,
  CSIDL_COMMON_PROGRAMS_ID = 23,
  CSIDL_COMMON_DESKTOPDIRECTORY_ID = 25,
};

struct ShellDirSystem {
  // "SHGetFolderPathA" of "SHFolder.dll" and "SHGetSpecialFolderPathA" of
  // "shell32.dll": the folder, or empty when the call fails or is missing.
  std::function<std::string(int csidl)> folderPath;
  std::function<std::string(int csidl)> specialFolder;
  std::function<bool(const std::string& path)> folderExists;
  std::function<std::string()> windowsDir;  // without trailing backslash
  std::function<std::string()> systemDir;   // without trailing backslash
  std::function<std::string()> registeredOwner;
  // A registry value naming a folder (key path, value name); empty when absent.
  std::function<std::string(const std::string& key, const std::string& value)> registry;
  std::function<std::string()> originSwitch;  // the value of "/OriginExe"
  std::function<std::string()> ownExePath;
  std::function<std::string()> ownExeDir;  // without trailing backslash
};

// Replaces what the routines ask (tests); an empty one restores the
// program's own. Both also empty the origin caches.
void SetShellDirSystem(ShellDirSystem system);
ShellDirSystem SystemShellDirSystem();

// The first table: with or without one trailing backslash as asked.
std::string GetProfilesDir(bool trailing);
std::string GetDocumentsAndSettingsDir(bool trailing);
std::string GetUserDir(bool trailing);
std::string GetAllUsersDir(bool trailing);
std::string GetUserAppDataDir(bool trailing);
std::string GetUserLocalAppDataDir(bool trailing);
std::string GetAllUsersAppDataDir(bool trailing);
std::string GetMyDocumentsDir(bool trailing);
std::string GetAllUsersDocumentsDir(bool trailing);
std::string GetUserStartMenuDir(bool trailing);
std::string GetAllUsersStartMenuDir(bool trailing);
std::string GetUserStartProgramMenuDir(bool trailing);
std::string GetAllUsersStartProgramMenuDir(bool trailing);
std::string GetUserDesktopDir(bool trailing);
std::string GetAllUsersDesktopDir(bool trailing);

// Further sources of the folder macros. Registry values come as stored.
std::string GetSystem16Dir();
std::string GetFontDir();
std::string GetStartMenuDir();
std::string GetProgramFilesDir();
std::string GetCommonFilesDir();
std::string GetOriginExe();  // the "/OriginExe" switch, else the running program
std::string GetOriginDir();  // its folder without trailing backslash
