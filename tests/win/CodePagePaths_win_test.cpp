// Paths in the code pages: a folder whose name the ANSI code page cannot
// hold is still reached by the ANSI calls, through its short name; names the
// code page holds stay as they are; the self-delete batch gets its paths in
// the command processor's code page.
#include "common/CodePagePaths_win.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "common/Files.h"
#include "common/Utils.h"
#include "common/WinHandle_win.h"

namespace {

std::wstring Wide(const std::string& ansi) {
  std::wstring w(ansi.size() * 2 + 1, L'\0');
  const int n = MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), -1, &w[0], static_cast<int>(w.size()));
  w.resize(n > 0 ? static_cast<size_t>(n - 1) : 0);
  return w;
}

class CodePagePaths : public ::testing::Test {
 protected:
  void SetUp() override {
    // "セットアップ" and the process id: no Western code page holds it.
    root_ = Wide(TempDir(true)) + L"\x30BB\x30C3\x30C8\x30A2\x30C3\x30D7_" + std::to_wstring(GetCurrentProcessId());
    Remove();  // one a process of the same id left
    ASSERT_TRUE(CreateDirectoryW(root_.c_str(), nullptr));
  }
  void TearDown() override {
    Remove();
    EXPECT_EQ(GetFileAttributesW(root_.c_str()), INVALID_FILE_ATTRIBUTES) << "DeleteTree left the folder";
  }
  void Remove() {
    bool fits = false;
    const std::string root = AnsiPathOf(root_, &fits);
    if (fits) DeleteTree(root, true);
  }
  void Make(const std::wstring& path, const char* text) {
    UniqueHandle f(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    ASSERT_TRUE(f);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(f.get(), text, static_cast<DWORD>(lstrlenA(text)), &written, nullptr));
  }
  std::wstring root_;
};

TEST_F(CodePagePaths, AFolderTheCodePageCannotNameIsReachedByTheAnsiCalls) {
  const std::wstring file = root_ + L"\\\x30BB\x30C3\x30C8.txt";
  Make(file, "hello");
  bool fits = false;
  const std::string ansi = AnsiPathOf(file, &fits);
  EXPECT_TRUE(fits) << ansi;
  EXPECT_EQ(ansi.find('?'), std::string::npos) << ansi;
  EXPECT_EQ(ReadFileRange(ansi, 0, 0), "hello");
  EXPECT_TRUE(FileExists(ansi));
  // The folder part keeps the long names the code page holds.
  EXPECT_EQ(ansi.compare(0, TempDir(true).size(), TempDir(true)), 0) << ansi;
  // The same file named through its short form gets the same text.
  wchar_t shortForm[MAX_PATH] = {};
  ASSERT_NE(GetShortPathNameW(file.c_str(), shortForm, MAX_PATH), 0u);
  EXPECT_EQ(AnsiPathOf(shortForm), ansi);
  EXPECT_EQ(OemPathOf(ansi).find('?'), std::string::npos);
}

TEST_F(CodePagePaths, NamesTheCodePageHoldsStayLongAndAPathWithoutShortNamesIsNotExact) {
  const std::wstring plain = Wide(TempDir(true)) + L"J\x00FCrgen " + std::to_wstring(GetCurrentProcessId());
  ASSERT_TRUE(CreateDirectoryW(plain.c_str(), nullptr));
  bool fits = false;
  const std::string ansi = AnsiPathOf(plain + L"\\", &fits);
  EXPECT_TRUE(fits);
  if (GetACP() == 1252) {
    EXPECT_EQ(ansi, TempDir(true) + "J\xFCrgen " + std::to_string(GetCurrentProcessId()) + "\\");
    // The command processor reads its batch files in the OEM code page.
    if (GetOEMCP() == 437 || GetOEMCP() == 850) {
      EXPECT_EQ(OemPathOf(ansi).find('\x81'), TempDir(true).size() + 1);
    }
  }
  RemoveDirectoryW(plain.c_str());
  AnsiPathOf(root_ + L"\\\x30BB-missing.txt", &fits);
  EXPECT_FALSE(fits);
}

}  // namespace
