// MacroProbe: shows the end-to-end tests what the launcher's macro expansion,
// folder routines and settings accessors answer on this machine. One line
// per answer on standard output:
//   MacroProbe macros MAIN SHARED AUX   NAME=value for every macro (alone)
//   MacroProbe expand TEXT [MAIN SHARED AUX]
//                                       the expansion as the agent does it
//   MacroProbe folders                  NAME|with backslash|without
//   MacroProbe settings PACKAGE         the settings accessors, with PACKAGE
//                                       as the own package (agent folder:
//                                       this program's folder)
// Switches such as /OriginExe= are read from the command line as usual.
#include <windows.h>

#include <cstdio>
#include <string>

#include "common/Macros.h"
#include "common/ShellDir.h"
#include "common/Utils.h"
#include "stub/CommandLine.h"
#include "stub/StubState.h"
#include "tests/unit/SettingsCases.h"

namespace {

// Turns the mode word in argv[1] into calls on the launcher's routines and prints each answer
// through Line. The process command line is handed over first, so every mode works from the same
// switches. Macros and expand then set the three install folders from positional arguments before
// expanding, folders calls each kFolders routine twice, and settings brackets its reads between
// LoadOwnPackage and FreeOwnPackage. The two tables fix the order of the printed lines.
const char* const kMacros[] = {
    "<LoggedUserName>", "<UserName>", "<CompanyName>", "<ComputerName>", "<CurrentDomainName>",
    "<LastExecutableExitCode>", "<ReqFreeDiskSpaceMB>", "<EnteredUserName>", "<EnteredCompanyName>",
    "<EnteredStartProgramMenu>", "<VendorCompanyName>", "<ProjectName>", "<ProgramDescriptiveName>",
    "<ProgramVersion>", "<SelectedLanguage>", "<UnInstallExePath>", "<RunTimeDir_1>", "<RunTimeDir_8>",
    "<Application Folder>", "<Common Folder>", "<Auxiliary Folder>", "<Windows Directory>", "<System Directory>",
    "<System16 Directory>", "<AbsoluteDir>", "<InstallDir>", "<InstallCommonDir>", "<InstallAuxDir>", "<WinDir>",
    "<WinSysDir>", "<WinSys32Dir>", "<WinSys16Dir>", "<InstallDrive>", "<WinDrive>", "<WinSysDrive>",
    "<OriginDrive>", "<InstallDisk>", "<WinDisk>", "<WinSysDisk>", "<OriginDisk>", "<StartMenuDir>",
    "<ProgramFilesDir>", "<CommonFilesDir>", "<FontDir>", "<SrcDir>", "<OriginDir>", "<TempDir>", "<ServiceDir>",
    "<UserDir>", "<UserAppDataDir>", "<UserLocalAppDataDir>", "<MyDocumentsDir>", "<UserStartMenuDir>",
    "<UserStartProgramMenuDir>", "<UserDesktopDir>", "<DocumentsAndSettingsDir>", "<AllUsersDir>",
    "<AllUsersAppDataDir>", "<AllUsersDocumentsDir>", "<AllUsersStartMenuDir>", "<AllUsersStartProgramMenuDir>",
    "<AllUsersDesktopDir>", "<Date=#>", "<Date=0>", "<Date=1>", "<Date=2>", "<Date=3>", "<Date=4>", "<Date=5>",
    "<Date=6>", "<Date=7>",
};

using Routine = std::string (*)(bool);
// Each routine takes the same bool, and folders prints its answer for true and then for false, so
// this table's order is the order of the output lines.
const std::pair<const char*, Routine> kFolders[] = {
    {"GetProfilesDir", GetProfilesDir},
    {"GetDocumentsAndSettingsDir", GetDocumentsAndSettingsDir},
    {"GetUserDir", GetUserDir},
    {"GetAllUsersDir", GetAllUsersDir},
    {"GetUserAppDataDir", GetUserAppDataDir},
    {"GetUserLocalAppDataDir", GetUserLocalAppDataDir},
    {"GetAllUsersAppDataDir", GetAllUsersAppDataDir},
    {"GetMyDocumentsDir", GetMyDocumentsDir},
    {"GetAllUsersDocumentsDir", GetAllUsersDocumentsDir},
    {"GetUserStartMenuDir", GetUserStartMenuDir},
    {"GetAllUsersStartMenuDir", GetAllUsersStartMenuDir},
    {"GetUserStartProgramMenuDir", GetUserStartProgramMenuDir},
    {"GetAllUsersStartProgramMenuDir", GetAllUsersStartProgramMenuDir},
    {"GetUserDesktopDir", GetUserDesktopDir},
    {"GetAllUsersDesktopDir", GetAllUsersDesktopDir},
};

void Line(const std::string& text) { std::printf("%s\n", text.c_str()); }

void InstallDirsFrom(int argc, char** argv, int first) {
  // Arguments past the end become empty strings, so missing folders are set empty: with argc 3 and
  // first 2, arg(2) is argv[2] while arg(3) and arg(4) are "".
  auto arg = [&](int i) { return i < argc ? std::string(argv[i]) : std::string(); };
  SetInstallDirs(arg(first), arg(first + 1), arg(first + 2));
}

}  // namespace

int main(int argc, char** argv) {
  // Done before any mode runs, so every routine below works from this process's own command line
  // and executable path.
  SetProcessCommandLine(GetCommandLineA(), OwnExePath());
  // With no argument the mode is empty and falls through to the usage branch, which exits with 2.
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "macros") {
    InstallDirsFrom(argc, argv, 2);
    // The raw macro text is printed before the '=' so each line can be keyed on it, and an empty
    // expansion still gives a line ending in '='.
    for (const char* macro : kMacros) Line(std::string(macro) + "=" + ExpandMacros(macro, "\\", true, true));
  } else if (mode == "expand" && argc > 2) {
    // TEXT sits at argv[2], so the install folders start one position later than in macros mode.
    InstallDirsFrom(argc, argv, 3);
    Line(ExpandMacros(argv[2], "\\", true, true));
  } else if (mode == "folders") {
    for (const auto& [name, routine] : kFolders) Line(std::string(name) + "|" + routine(true) + "|" + routine(false));
    // These routines take no bool, so the middle field stays empty, keeping three '|'-separated
    // fields per line like the table rows.
    Line("GetSystem16Dir||" + GetSystem16Dir());
    Line("GetFontDir||" + GetFontDir());
    Line("GetOriginExe||" + GetOriginExe());
    Line("GetOriginDir||" + GetOriginDir());
  } else if (mode == "settings" && argc > 2) {
    // LoadOwnPackage must come before the reads below and FreeOwnPackage after them. The two path
    // lines are printed before the SettingsReadout pairs.
    LoadOwnPackage(argv[2]);
    Line("GetInfoFilePath=" + GetInfoFilePath());
    Line("GetInstalledSettingsPath=" + GetInstalledSettingsPath());
    for (const auto& [name, value] : SettingsReadout()) Line(name + "=" + value);
    FreeOwnPackage();
  } else {
    // Also reached by expand or settings without their required argument.
    std::fprintf(stderr, "usage: MacroProbe macros|expand|folders|settings ...\n");
    return 2;
  }
  return 0;
}
