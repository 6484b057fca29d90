// The settings table read through the system's profile functions, as the
// program reads it, and the setters written through them.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>

#include "autoupdate/Settings.h"
#include "tests/unit/SettingsCases.h"

namespace {

// Returns the folder with a trailing backslash. CreateDirectoryA fails when the folder already
// exists, and that result is ignored, so every run reuses the same folder.
std::string TempFolder() {
  char dir[MAX_PATH + 1] = {};
  GetTempPathA(sizeof dir, dir);
  const std::string folder = std::string(dir) + "stub_settings_system\\";
  CreateDirectoryA(folder.c_str(), nullptr);
  return folder;
}

// Deleting first means an empty content leaves no file at all, which is how a table case says a
// file is absent. Binary mode keeps any CR LF in the content exactly as given.
void WriteOrRemove(const std::string& path, const std::string& content) {
  DeleteFileA(path.c_str());
  if (!content.empty()) std::ofstream(path, std::ios::binary) << content;
}

// Points the settings access at the temporary folder with fixed file names, so the tests never
// touch the program's real files. The transient settings are filled with 255 before and after each
// test, so no case sees values left by another.
class SystemSettingsFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    SettingsAccess a = SystemSettingsAccess();
    const std::string dir = TempFolder();
    a.agentDir = [dir] { return dir; };
    a.infoFileName = [] { return std::string("my.tool.info"); };
    a.originalFileName = [] { return std::string("my.original"); };
    SetSettingsAccess(a);
    TransientSettings().fill(255);
  }
  void TearDown() override {
    DeleteFileA(GetInfoFilePath().c_str());
    DeleteFileA(GetInstalledSettingsPath().c_str());
    // Restores the default access so later tests in the same process read through the unchanged
    // functions.
    SetSettingsAccess(SettingsAccess());
    TransientSettings().fill(255);
  }
};

}  // namespace

// Each table case first sets up both files and the transient values. Every readout is then
// compared with the defaults, overlaid by the case's own expected values, and a failure names both
// the case and the key.
TEST_F(SystemSettingsFiles, EveryKeyDefaultAndOverrideReadsAsTabled) {
  for (const SettingsCase& c : SettingsTable()) {
    WriteOrRemove(GetInstalledSettingsPath(), c.original);
    WriteOrRemove(GetInfoFilePath(), c.info);
    TransientSettings() = c.transient;
    // Starting from the defaults lets a case list only the keys it changes.
    std::map<std::string, std::string> expected = SettingsDefaults();
    for (const auto& kv : c.expected) expected[kv.first] = kv.second;
    // std::map::operator[] inserts an empty string for an unknown name, so a readout key missing
    // from both maps is expected to read as empty.
    for (const auto& [name, value] : SettingsReadout()) EXPECT_EQ(value, expected[name]) << c.what << ": " << name;
  }
}

TEST_F(SystemSettingsFiles, SettersCreateTheFileAndChangesCountAtOnce) {
  // With no file present, the setters below must create it themselves.
  DeleteFileA(GetInstalledSettingsPath().c_str());
  SetProbeSecondsLast(3786998400LL);
  SetVersionOriginal(-7);
  char buffer[64] = {};
  // Reading back through the system's profile function checks the stored form without relying on
  // the program's own reader.
  GetPrivateProfileStringA("OriginalSetup", "__ProbeSecondsLast", "", buffer, sizeof buffer,
                           GetInstalledSettingsPath().c_str());
  EXPECT_STREQ(buffer, "01-JAN-2020 00:00:00");
  EXPECT_EQ(GetProbeSecondsLast(), 3786998400LL);
  EXPECT_EQ(GetVersionOriginal(), -7);
  // Each pass rewrites the file with an outside writer before reading, so passing shows the getter
  // holds no cached value.
  for (int version = 1; version <= 5; ++version) {  // another program rewrites the file between reads
    std::ofstream(GetInstalledSettingsPath(), std::ios::binary | std::ios::trunc)
        << "[OriginalSetup]\r\nVersionOriginal=" << version << "\r\n";
    EXPECT_EQ(GetVersionOriginal(), version);
  }
}
