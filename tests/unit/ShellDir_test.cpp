/*
 * Tests how the shell-folder routines pick a user's and all users' folders, the 16-bit system,
 * font, start menu and program files folders, and the origin program path. FakeShell stands in for
 * the machine: it answers folder-path and special-folder queries from maps keyed by id, reports a
 * folder as existing only when it is in its set, reads registry values from a map and records each
 * folder-path id asked. Install hands these answers to the routines as one ShellDirSystem; the
 * fixture installs it before each test and puts back an empty one afterwards. The tests show a
 * shell answer counts only when its folder exists, with fallbacks rooted in the Windows folder,
 * and that the bool argument adds exactly one trailing backslash.
 */
#include "common/ShellDir.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

namespace {

// A machine of folders that exist and shell answers by folder id.
struct FakeShell {
  // Paths that exist; any other path is treated as missing, even one the shell names.
  std::set<std::string> folders;
  // Answers by id; an id not in a map gives an empty path.
  std::map<int, std::string> folderPath, specialFolder;
  // Lookup is by exact text, so a key spelled with different case finds nothing.
  std::map<std::string, std::string> registry;  // key + "|" + value name
  std::string windows = "C:\\WINDOWS", system = "C:\\WINDOWS\\system32", owner = "Ann";
  std::string originSwitch;
  // Each id passed to folderPath, in call order and with repeats.
  std::vector<int> askedFolderPath;

  void Install() {
    ShellDirSystem s;
    // The lambdas capture this, so the FakeShell must stay alive and in place while they are
    // installed.
    s.folderPath = [this](int id) {
      askedFolderPath.push_back(id);
      auto it = folderPath.find(id);
      return it == folderPath.end() ? std::string() : it->second;
    };
    s.specialFolder = [this](int id) {
      auto it = specialFolder.find(id);
      return it == specialFolder.end() ? std::string() : it->second;
    };
    s.folderExists = [this](const std::string& p) { return folders.count(p) > 0; };
    s.windowsDir = [this] { return windows; };
    s.systemDir = [this] { return system; };
    s.registeredOwner = [this] { return owner; };
    s.registry = [this](const std::string& key, const std::string& value) {
      auto it = registry.find(key + "|" + value);
      return it == registry.end() ? std::string() : it->second;
    };
    s.originSwitch = [this] { return originSwitch; };
    // The running program lives in a temporary setup folder; the origin falls back to it when no
    // switch is given.
    s.ownExePath = [] { return std::string("C:\\Temp\\SETUP_1\\Stub.exe"); };
    s.ownExeDir = [] { return std::string("C:\\Temp\\SETUP_1"); };
    SetShellDirSystem(s);
  }
};

class ShellDirs : public ::testing::Test {
 protected:
  void SetUp() override { shell.Install(); }
  // Installing an empty system drops the lambdas before shell, which they point to, is destroyed.
  void TearDown() override { SetShellDirSystem(ShellDirSystem()); }
  FakeShell shell;
};

using Routine = std::string (*)(bool);
// The fifteen routines that take the trailing-backslash flag, by name, so one loop can call them
// all and report failures by name.
const std::vector<std::pair<const char*, Routine>>& FirstTable() {
  static const std::vector<std::pair<const char*, Routine>> table = {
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
  return table;
}

}  // namespace

TEST_F(ShellDirs, WithoutTheShellEverythingComesFromTheWindowsFolder) {
  // No shell answers at all; only the Windows folder and the owner's profile under Profiles exist.
  shell.folders = {"C:\\WINDOWS", "C:\\WINDOWS\\Profiles\\Ann"};
  // The profile folder is the Windows folder, Profiles and the registered owner's name.
  const std::string profiles = "C:\\WINDOWS\\Profiles\\Ann";
  const std::map<std::string, std::string> expected = {
      {"GetProfilesDir", profiles},
      {"GetDocumentsAndSettingsDir", profiles},
      {"GetUserDir", profiles},
      {"GetAllUsersDir", "C:\\WINDOWS"},
      {"GetUserAppDataDir", profiles + "\\Application Data"},
      {"GetUserLocalAppDataDir", profiles + "\\Application Data"},
      {"GetAllUsersAppDataDir", "C:\\WINDOWS\\Application Data"},
      {"GetMyDocumentsDir", profiles + "\\My Documents"},
      {"GetAllUsersDocumentsDir", "C:\\WINDOWS\\Documents"},
      {"GetUserStartMenuDir", "C:\\WINDOWS\\Start Menu"},  // the user's does not exist: all users' unchecked
      {"GetAllUsersStartMenuDir", "C:\\WINDOWS\\Start Menu"},
      {"GetUserStartProgramMenuDir", "C:\\WINDOWS\\Start Menu\\Programs"},
      {"GetAllUsersStartProgramMenuDir", "C:\\WINDOWS\\Start Menu\\Programs"},
      {"GetUserDesktopDir", "C:\\WINDOWS\\Desktop"},
      {"GetAllUsersDesktopDir", "C:\\WINDOWS\\Desktop"},
  };
  // Each routine is called without a trailing backslash and compared with its expected folder.
  for (const auto& [name, routine] : FirstTable()) EXPECT_EQ(routine(false), expected.at(name)) << name;

  // Without the owner's profile folder the profile falls back to the Windows folder, and folders
  // built on it follow.
  shell.folders = {"C:\\WINDOWS"};  // no profile folder for the owner
  EXPECT_EQ(GetProfilesDir(false), "C:\\WINDOWS");
  EXPECT_EQ(GetMyDocumentsDir(false), "C:\\WINDOWS\\My Documents");
}

TEST_F(ShellDirs, ParentsOfMyDocumentsAreTakenOnlyWhileTheyExist) {
  // Id 5 with 0x8000 set is the My Documents query; the user folder is its parent and the
  // Documents and Settings folder its grandparent.
  shell.folderPath[5 | 0x8000] = "C:\\Documents and Settings\\Ann\\My Documents";
  shell.folders = {"C:\\Documents and Settings\\Ann\\My Documents", "C:\\Documents and Settings\\Ann",
                   "C:\\Documents and Settings", "C:\\WINDOWS"};
  EXPECT_EQ(GetUserDir(false), "C:\\Documents and Settings\\Ann");
  EXPECT_EQ(GetDocumentsAndSettingsDir(false), "C:\\Documents and Settings");
  EXPECT_EQ(GetMyDocumentsDir(false), "C:\\Documents and Settings\\Ann\\My Documents");

  // Once the parent is missing, both fall back to the profile, which here is the Windows folder
  // since no Profiles folder exists.
  shell.folders.erase("C:\\Documents and Settings\\Ann");  // the parent is gone: profiles instead
  EXPECT_EQ(GetUserDir(false), "C:\\WINDOWS");
  EXPECT_EQ(GetDocumentsAndSettingsDir(false), "C:\\WINDOWS");

  // The all users folder is the parent of the id 35 answer, taken only when that parent exists.
  shell.folderPath[35 | 0x8000] = "C:\\ProgramData";
  shell.folders.insert("C:\\ProgramData");
  EXPECT_EQ(GetAllUsersDir(false), "C:\\WINDOWS");  // its parent "C:" is no folder of this machine
  shell.folders.insert("C:");
  EXPECT_EQ(GetAllUsersDir(false), "C:");
  // With the flag, the drive C: gains its single backslash.
  EXPECT_EQ(GetAllUsersDir(true), "C:\\");
}

TEST_F(ShellDirs, FolderPathQueryAsksWithTheCreateFlag) {
  // Every routine is called once only to collect the ids asked.
  for (const auto& entry : FirstTable()) entry.second(false);
  std::set<int> asked(shell.askedFolderPath.begin(), shell.askedFolderPath.end());
  // These are 5, 26, 28, 35 and 46 each ORed with 0x8000, e.g. 5 | 0x8000 = 32773; no other id was
  // passed to folderPath.
  EXPECT_EQ(asked, (std::set<int>{32773, 32794, 32796, 32803, 32814}));
}

TEST_F(ShellDirs, TheShellAnswerCountsWhenItsFolderExists) {
  shell.folders = {"C:\\WINDOWS", "C:\\Users\\ann\\Start", "C:\\Users\\ann\\Roaming", "C:\\Users\\ann\\Docs",
                   "C:\\Users\\ann"};
  shell.folderPath[26 | 0x8000] = "C:\\Users\\ann\\Roaming";
  // Local application data is named but missing, so the result is Application Data under the
  // Windows folder.
  shell.folderPath[28 | 0x8000] = "C:\\Users\\ann\\Local";  // does not exist
  shell.folderPath[5 | 0x8000] = "C:\\Users\\ann\\Docs";
  shell.specialFolder[11] = "C:\\Users\\ann\\Start";
  // The special-folder answer for the desktop is missing, so Desktop under the user folder, the
  // parent of the Docs answer, is used instead.
  shell.specialFolder[16] = "C:\\Users\\ann\\Desk";  // does not exist; the user's Desktop does
  shell.folders.insert("C:\\Users\\ann\\Desktop");
  EXPECT_EQ(GetUserAppDataDir(false), "C:\\Users\\ann\\Roaming");
  EXPECT_EQ(GetUserLocalAppDataDir(false), "C:\\WINDOWS\\Application Data");
  EXPECT_EQ(GetUserStartMenuDir(false), "C:\\Users\\ann\\Start");
  EXPECT_EQ(GetUserDesktopDir(false), "C:\\Users\\ann\\Desktop");
  // With no shell answer, the program menu is built under the Windows Start Menu.
  EXPECT_EQ(GetUserStartProgramMenuDir(false), "C:\\WINDOWS\\Start Menu\\Programs");
}

TEST_F(ShellDirs, AskedWithTrailingBackslashEveryRoutineGivesExactlyOne) {
  // Every shell answer already ends with a backslash, to check that none is doubled.
  shell.folders = {"C:\\WINDOWS", "D:\\Shell\\"};
  for (int id : {5, 26, 28, 35, 46}) shell.folderPath[id | 0x8000] = "D:\\Shell\\";
  for (int id : {2, 11, 16, 22, 23, 25}) shell.specialFolder[id] = "D:\\Shell\\";
  for (bool shellAnswers : {true, false}) {
    // Second pass: the shell's folders are gone, so every routine falls back to Windows-based
    // folders; the Windows folder is listed both with and without its backslash.
    if (!shellAnswers) shell.folders = {"C:\\WINDOWS\\", "C:\\WINDOWS"};
    for (const auto& [name, routine] : FirstTable()) {
      const std::string with = routine(true), without = routine(false);
      ASSERT_GE(with.size(), 2u) << name;
      EXPECT_EQ(with.back(), '\\') << name << " " << with;
      // The character before the last must not be another backslash.
      EXPECT_NE(with[with.size() - 2], '\\') << name << " " << with;
      EXPECT_NE(without.back(), '\\') << name << " " << without;
      // The flagged form is exactly the plain form plus one backslash.
      EXPECT_EQ(with, without + "\\") << name;
    }
  }
  // A Windows folder reported with two backslashes is trimmed to one.
  shell.windows = "C:\\WINDOWS\\\\";  // even a folder that comes with two
  EXPECT_EQ(GetAllUsersDir(true), "C:\\WINDOWS\\");
}

TEST_F(ShellDirs, System16FontsAndRegistryFolders) {
  shell.folders = {"C:\\WINDOWS\\system", "C:\\WINDOWS\\system32"};
  // The 16-bit folder is the system folder with its last 32 removed, if that folder exists.
  EXPECT_EQ(GetSystem16Dir(), "C:\\WINDOWS\\system");
  shell.system = "C:\\WINDOWS\\sys32tem32";  // the last "32" goes
  shell.folders = {"C:\\WINDOWS\\sys32tem"};
  EXPECT_EQ(GetSystem16Dir(), "C:\\WINDOWS\\sys32tem");
  shell.system = "C:\\WINNT\\system32";
  // When that folder is missing, System under the Windows folder is tried next.
  shell.folders = {"C:\\WINDOWS\\System"};
  EXPECT_EQ(GetSystem16Dir(), "C:\\WINDOWS\\System");
  shell.folders.clear();
  // With neither present, the system folder is returned unchanged.
  EXPECT_EQ(GetSystem16Dir(), "C:\\WINNT\\system32");

  const std::string shellFolders = "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
  EXPECT_EQ(GetFontDir(), "C:\\WINDOWS\\Fonts");
  // The registry's Fonts value is used only when that folder exists; otherwise Fonts under the
  // Windows folder.
  shell.registry[shellFolders + "|Fonts"] = "E:\\MyFonts";
  EXPECT_EQ(GetFontDir(), "C:\\WINDOWS\\Fonts");  // not there
  shell.folders.insert("E:\\MyFonts");
  EXPECT_EQ(GetFontDir(), "E:\\MyFonts");

  // No registry value gives an empty start menu; a stored value comes back unchanged, trailing
  // backslash included. This key spells SOFTWARE in capitals, unlike the Fonts key, and the fake's
  // exact match pins both spellings.
  EXPECT_EQ(GetStartMenuDir(), "");
  shell.registry["HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders|Start Menu"] =
      "C:\\SM\\";
  EXPECT_EQ(GetStartMenuDir(), "C:\\SM\\");  // as stored
  const std::string cv = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
  shell.registry[cv + "|ProgramFilesDir"] = "C:\\Program Files";
  shell.registry[cv + "|CommonFilesDir"] = "C:\\Program Files\\Common Files";
  // Program Files and Common Files are read from the machine key as stored.
  EXPECT_EQ(GetProgramFilesDir(), "C:\\Program Files");
  EXPECT_EQ(GetCommonFilesDir(), "C:\\Program Files\\Common Files");
}

TEST_F(ShellDirs, OriginIsTheSwitchReadUntilItIsThereAndThenKept) {
  // Without an origin switch the origin is the running program itself.
  EXPECT_EQ(GetOriginExe(), "C:\\Temp\\SETUP_1\\Stub.exe");  // no switch: the running program
  shell.originSwitch = "\"D:\\Setup\\Setup.exe\"";
  // An empty switch is read again on the next call, so a switch that appears later is seen, with
  // its quotes removed.
  EXPECT_EQ(GetOriginExe(), "D:\\Setup\\Setup.exe");  // an absent switch is read again
  EXPECT_EQ(GetOriginDir(), "D:\\Setup");
  shell.originSwitch = "E:\\Other\\Setup.exe";
  // Once a non-empty switch has been read it is kept, even when the switch changes.
  EXPECT_EQ(GetOriginExe(), "D:\\Setup\\Setup.exe");  // kept
  EXPECT_EQ(GetOriginDir(), "D:\\Setup");

  // Installing the system anew drops the kept origin; clearing the switch afterwards still takes
  // effect because the lambdas read it at call time.
  shell.Install();  // a fresh process without the switch
  shell.originSwitch.clear();
  // The origin folder is then the running program's folder.
  EXPECT_EQ(GetOriginDir(), "C:\\Temp\\SETUP_1");
}
