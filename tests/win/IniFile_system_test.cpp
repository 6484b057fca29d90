// The portable reader against the system's profile functions on the same
// files: every awkward file of the table, a file another program holds open,
// and files written by the one and read by the other.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "common/IniFile.h"
#include "tests/unit/IniCases.h"

namespace {

std::string TempIni(const char* name) {
  char dir[MAX_PATH + 1] = {};
  GetTempPathA(sizeof dir, dir);
  return std::string(dir) + name;
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string SystemRead(const std::string& file, const std::string& section, const std::string& key,
                       const std::string& def) {
  std::vector<char> buffer(10241, '\0');
  const DWORD n = GetPrivateProfileStringA(section.c_str(), key.c_str(), def.c_str(), buffer.data(),
                                           static_cast<DWORD>(buffer.size()), file.c_str());
  return std::string(buffer.data(), n);
}

}  // namespace

TEST(IniFileSystem, AwkwardFilesReadAlikeThroughBoth) {
  const std::string path = TempIni("stub_awkward.ini");
  for (const IniCase& c : AwkwardIniCases()) {
    WriteBytes(path, c.content);
    EXPECT_EQ(SystemRead(path, c.section, c.key, c.def), c.expected) << c.what << " (system)";
    EXPECT_EQ(IniReadString(path, c.section, c.key, c.def), c.expected) << c.what << " (portable)";
  }
  DeleteFileA(path.c_str());
  EXPECT_EQ(SystemRead(path, "A", "k", "<DEF>"), "<DEF>");
  EXPECT_EQ(IniReadString(path, "A", "k", "<DEF>"), "<DEF>");
}

TEST(IniFileSystem, AFileHeldOpenByAnotherProgramReadsAlike) {
  const std::string path = TempIni("stub_in_use.ini");
  WriteBytes(path, "[OriginalSetup]\r\nVersionOriginal=7\r\n");
  {  // a writer that lets others read, as an editor or an installer does
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(SystemRead(path, "OriginalSetup", "VersionOriginal", "0"), "7");
    EXPECT_EQ(IniReadString(path, "OriginalSetup", "VersionOriginal", "0"), "7");
    CloseHandle(h);
  }
  {  // a program that lets nobody in: both fall back to the default
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(SystemRead(path, "OriginalSetup", "VersionOriginal", "0"), "0");
    EXPECT_EQ(IniReadString(path, "OriginalSetup", "VersionOriginal", "0"), "0");
    CloseHandle(h);
  }
  DeleteFileA(path.c_str());
}

TEST(IniFileSystem, WhatOneWritesTheOtherReads) {
  const std::string path = TempIni("stub_written.ini");
  for (const IniCase& c : AwkwardIniCases()) {
    if (c.section.empty() || c.key.empty() || c.content[0] == '\xFF' || c.content[0] == '\xFE') continue;
    WriteBytes(path, c.content);
    ASSERT_TRUE(IniWriteString(path, c.section, "ZzNew", "portable")) << c.what;
    EXPECT_EQ(SystemRead(path, c.section, "ZzNew", "<DEF>"), "portable") << c.what;
    EXPECT_EQ(SystemRead(path, c.section, c.key, c.def), c.expected) << c.what;

    WriteBytes(path, c.content);
    ASSERT_TRUE(WritePrivateProfileStringA(c.section.c_str(), "ZzNew", "system", path.c_str())) << c.what;
    EXPECT_EQ(IniReadString(path, c.section, "ZzNew", "<DEF>"), "system") << c.what;
    // the system may lay the file out anew, so both readers meet on what it wrote
    EXPECT_EQ(IniReadString(path, c.section, c.key, c.def), SystemRead(path, c.section, c.key, c.def)) << c.what;
  }
  DeleteFileA(path.c_str());
}
