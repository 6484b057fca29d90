// Macro expansion of stored paths and texts: names in angle brackets such as
// <InstallDir>, <TempDir> or <Date=4> replaced by their values on the running
// machine, in a fixed order, with the rule that joins a folder to the text
// after it, the date formats and the clean-up of the result. Owns the three
// install folders.
//
// The rules are portable; the machine's values come through MacroSystem,
// which the Win32 layer fills and tests fake.
#pragma once

#include <functional>
#include <string>

#include "common/Utils.h"

// Every value a macro can stand for, besides the install folders.
enum class MacroSource {
  LoginUserName, RegisteredOwner, RegisteredOrganization, MachineName, UserDomain,
  WindowsDir, SystemDir, System16Dir, StartMenuDir, ProgramFilesDir, CommonFilesDir, FontDir,
  OwnExeDir, OriginDir, TempDir,
  UserDir, UserAppDataDir, UserLocalAppDataDir, MyDocumentsDir, UserStartMenuDir, UserStartProgramMenuDir,
  UserDesktopDir, DocumentsAndSettingsDir, AllUsersDir, AllUsersAppDataDir, AllUsersDocumentsDir,
  AllUsersStartMenuDir, AllUsersStartProgramMenuDir, AllUsersDesktopDir,
};

struct MacroSystem {
  // Folders come without a trailing backslash, registry folders as stored.
  std::function<std::string(MacroSource)> value;
  std::function<DateTimeParts()> now;  // local time
  std::function<std::string()> dateSeparator;
  std::function<std::string()> timeSeparator;
  std::function<std::string(int month)> monthName;  // full name, 1 = January
  std::function<std::string(const std::string&)> fullPath;  // the system's full-path function
};

// Replaces the machine's answers (tests); an empty one restores the program's own.
void SetMacroSystem(MacroSystem system);
MacroSystem SystemMacroSystem();

// The installation's main, shared and auxiliary folders, empty at start.
void SetInstallDirs(const std::string& mainDir, const std::string& sharedDir, const std::string& auxDir);

// The update agent calls it with suffix "\", normalize and foldersOn set.
std::string ExpandMacros(const std::string& text, const std::string& suffix, bool normalize, bool foldersOn);

// Every occurrence of macro replaced by value, followed by suffix unless the
// macro ends the text, stands before a blank or ends a field of a field
// list, or the value is empty.
std::string ReplaceFolderMacro(const std::string& text, const std::string& macro, const std::string& value,
                               const std::string& suffix);

// The first <Date=X> (X one of # 0 1 2 3 4 5 6 7, ">" right after it)
// replaced by the current local date or time in format X.
std::string ReplaceDateMacro(const std::string& text);
std::string FormatDateMacro(char format, const DateTimeParts& now, const std::string& dateSeparator,
                            const std::string& timeSeparator, const std::string& monthName);

// Fields (of a "," or "|" field list) or the whole text holding "\.." or
// "..\" made into full paths.
std::string NormalizeRelativePaths(const std::string& text);
