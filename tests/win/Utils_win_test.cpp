// Utils under Windows (Wine): registry values written by the system's own
// reg tool, profile files written by the system's profile functions, the
// nested pumps and WM_QUIT, guarded window procedures, paths and system
// information.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "common/Utils.h"
#include "common/VelDebug.h"
#include "common/WinHandle_win.h"
#include "common/WndProcGuard_win.h"

namespace {

// The key sits under the current user's hive so the test needs no administrator rights. The suite
// deletes it before and after the run.
const char kKey[] = "HKEY_CURRENT_USER\\Software\\StubTests\\Utils";

// Runs "reg.exe ARGS" and waits for it; its exit code.
DWORD RunReg(const std::string& args) {
  // CreateProcessA may modify its command-line buffer, so a writable std::string buffer is passed
  // rather than a literal.
  std::string line = "reg.exe " + args;
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION pi = {};
  // 9999 is returned only when reg.exe cannot start. Every caller asserts 0, so this value always
  // fails.
  if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi))
    return 9999;
  UniqueHandle process(pi.hProcess);
  UniqueHandle thread(pi.hThread);
  WaitForSingleObject(process.get(), 60000);
  DWORD code = 9999;
  GetExitCodeProcess(process.get(), &code);
  return code;
}

class Registry : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Deleting first clears values left by an aborted earlier run. Its exit code is ignored
    // because the key may not exist yet.
    RunReg(std::string("delete ") + kKey + " /f");
    const char* adds[] = {
        "/v Dword /t REG_DWORD /d 4294967295 /f",
        "/v Small /t REG_DWORD /d 7 /f",
        "/v Text /t REG_SZ /d \"C:\\Program Files\\Prod\" /f",
        "/v Expand /t REG_EXPAND_SZ /d %TEMP%\\x /f",
        "/v Multi /t REG_MULTI_SZ /d one\\0two\\0three /f",
        "/v Empty /t REG_SZ /d \"\" /f",
        "/ve /d DefaultValue /f",
    };
    // A failed ASSERT here only leaves SetUpTestSuite. The streamed argument names the add command
    // that failed.
    for (const char* a : adds) ASSERT_EQ(RunReg(std::string("add ") + kKey + " " + a), 0u) << a;
    // A value above the 10,241-byte buffer.
    const std::string big(12000, 'b');
    RegKey key;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\StubTests\\Utils", 0, KEY_SET_VALUE, key.put()),
              ERROR_SUCCESS);
    // The size passed includes the terminating null, so the stored value is 12,001 bytes.
    RegSetValueExA(key.get(), "Big", 0, REG_SZ, reinterpret_cast<const BYTE*>(big.c_str()),
                   static_cast<DWORD>(big.size() + 1));
  }
  static void TearDownTestSuite() { RunReg(std::string("delete ") + kKey + " /f"); }
};

TEST_F(Registry, ValuesWrittenByTheRegToolReadAsText) {
  EXPECT_EQ(ReadRegistryString(kKey, "Dword", "d"), "4294967295");  // unsigned, not -1
  EXPECT_EQ(ReadRegistryString(kKey, "Small", "d"), "7");
  EXPECT_EQ(ReadRegistryString(kKey, "Text", "d"), "C:\\Program Files\\Prod");
  EXPECT_EQ(ReadRegistryString(kKey, "Expand", "d"), "%TEMP%\\x");  // not expanded
  // The null separators of a multi-string come back as "<0>" in the returned text.
  EXPECT_EQ(ReadRegistryString(kKey, "Multi", "d"), "one<0>two<0>three");
  EXPECT_EQ(ReadRegistryString(kKey, "Empty", "d"), "");
  // An empty value name reads the key's default value, which the "/ve" add set.
  EXPECT_EQ(ReadRegistryString(kKey, "", "d"), "DefaultValue");
  // Root names in any case and the short forms, and no root at all (HKCU).
  EXPECT_EQ(ReadRegistryString("hkcu\\Software\\StubTests\\Utils", "Small", "d"), "7");
  EXPECT_EQ(ReadRegistryString("Software\\StubTests\\Utils", "Small", "d"), "7");
}

// A missing value, a missing subkey, a missing key under another root and an oversized value all
// return the caller's default rather than an error or truncated text.
TEST_F(Registry, MissingKeysValuesAndOversizedValuesGiveTheDefault) {
  EXPECT_EQ(ReadRegistryString(kKey, "Nothing", "def"), "def");
  EXPECT_EQ(ReadRegistryString(std::string(kKey) + "\\Missing", "Small", "def"), "def");
  EXPECT_EQ(ReadRegistryString("HKLM\\Software\\StubTests\\Nowhere", "x", "def"), "def");
  EXPECT_EQ(ReadRegistryString(kKey, "Big", "def"), "def");
}

class TempFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps parallel runs of the test program out of each other's
    // folders.
    dir_ = TempDir(true) + "utils_win_test_" + std::to_string(GetCurrentProcessId()) + "\\";
    CreateDirectoryA(dir_.c_str(), nullptr);
  }
  // Deletes only plain files. "." and ".." are also listed, and DeleteFileA simply fails on them.
  // A subfolder left inside would make RemoveDirectoryA fail.
  void TearDown() override {
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((dir_ + "*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
      do DeleteFileA((dir_ + fd.cFileName).c_str());
      while (FindNextFileA(h, &fd));
      FindClose(h);
    }
    RemoveDirectoryA(dir_.c_str());
  }
  std::string dir_;
};

using ProfileFiles = TempFolder;

// The system's functions write the values and the program's readers read them. Then the program's
// writers write and the system's function reads back.
TEST_F(ProfileFiles, ReadersAgreeWithTheSystemsProfileFunctions) {
  const std::string ini = dir_ + "Product.original";
  ASSERT_TRUE(WritePrivateProfileStringA("AutoUpdate", "Version", "2.5.1", ini.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringA("AutoUpdate", "Stamp", "5000000000", ini.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringA("AutoUpdate", "Bad", "12x", ini.c_str()));
  EXPECT_EQ(ReadIniString(ini, "AutoUpdate", "Version", "d"), "2.5.1");
  // Section and key names match regardless of case, as they do in the system's profile functions.
  EXPECT_EQ(ReadIniString(ini, "autoupdate", "VERSION", "d"), "2.5.1");
  EXPECT_EQ(ReadIniString(ini, "AutoUpdate", "Missing", "d"), "d");
  EXPECT_EQ(ReadIniString(ini, "Other", "Version", "d"), "d");
  // 5000000000 is beyond 32 bits, so the reader must parse 64-bit values. "12x" is not a whole
  // number and yields the default.
  EXPECT_EQ(ReadIniInt64(ini, "AutoUpdate", "Stamp", -1), 5000000000LL);
  EXPECT_EQ(ReadIniInt64(ini, "AutoUpdate", "Bad", -1), -1);
  EXPECT_EQ(ReadIniInt64(ini, "AutoUpdate", "Missing", 42), 42);

  ASSERT_TRUE(WriteIniString(ini, "Install", "Dir", "C:\\Program Files\\Prod"));
  // A negative value beyond 32 bits must also round-trip as plain decimal text.
  ASSERT_TRUE(WriteIniInt64(ini, "Install", "Size", -9000000000LL));
  char buf[256] = {};
  GetPrivateProfileStringA("Install", "Dir", "", buf, sizeof buf, ini.c_str());
  EXPECT_STREQ(buf, "C:\\Program Files\\Prod");
  GetPrivateProfileStringA("Install", "Size", "", buf, sizeof buf, ini.c_str());
  EXPECT_STREQ(buf, "-9000000000");
}

// An empty section name returns the default without creating the file. A path to a file that does
// not exist also gives the default.
TEST_F(ProfileFiles, AnEmptySectionReturnsTheDefaultWithoutTouchingTheFile) {
  const std::string ini = dir_ + "untouched.ini";
  EXPECT_EQ(ReadIniString(ini, "", "Key", "def"), "def");
  EXPECT_EQ(GetFileAttributesA(ini.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(ReadIniString(dir_ + "missing.ini", "S", "Key", "def"), "def");
}

// A message-only window that counts what it receives.
struct Counter {
  // The body runs inside GuardWindowProc. WM_APP is counted and answered with 1, WM_APP + 1
  // throws, and everything else goes to DefWindowProcA.
  static LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    return GuardWindowProc("CounterProc", [&]() -> LRESULT {
      if (m == WM_APP) {
        ++count;
        return 1;
      }
      if (m == WM_APP + 1) throw std::runtime_error("handler failed");
      return DefWindowProcA(w, m, wp, lp);
    });
  }
  // The count is static so the static procedure can reach it. Each constructor resets it, since
  // one Counter lives at a time.
  static int count;
  HWND window = nullptr;
  Counter() {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "StubTestCounter";
    // Later Counters find the class already registered, so this call fails for them, but
    // CreateWindowExA still finds the class.
    RegisterClassA(&wc);
    // HWND_MESSAGE makes a message-only window that is never shown but still receives posted and
    // sent messages.
    window = CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    count = 0;
  }
  ~Counter() { DestroyWindow(window); }
};
int Counter::count = 0;

// Removes everything already queued without dispatching it, including any stray WM_QUIT, so each
// count starts from zero.
void DrainQueue() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
}

// Two WM_APP messages are posted ahead of the quit. YieldX dispatches both, returns false on
// reaching WM_QUIT and leaves it queued with exit code 3. Once the quit is removed, YieldX returns
// true.
TEST(Pumps, YieldDispatchesEverythingAndGivesWmQuitBackToTheOuterLoop) {
  Counter c;
  ASSERT_NE(c.window, nullptr);
  DrainQueue();
  PostMessageA(c.window, WM_APP, 0, 0);
  PostMessageA(c.window, WM_APP, 0, 0);
  PostQuitMessage(3);
  EXPECT_FALSE(YieldX(0));
  EXPECT_EQ(c.count, 2);
  MSG msg;
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(msg.wParam, 3u);
  EXPECT_TRUE(YieldX(0));
}

TEST(Pumps, WaitWithMessagesStopsAtWmQuitAndPostsItAgain) {
  Counter c;
  DrainQueue();
  PostMessageA(c.window, WM_APP, 0, 0);
  PostQuitMessage(0);
  const int64_t start = MilliTicks();
  // The queued WM_QUIT ends the minute-long wait early, after the WM_APP ahead of it has been
  // dispatched.
  EXPECT_FALSE(WaitWithMessages(0, 60000));  // would wait a minute otherwise
  EXPECT_LT(MilliTicks() - start, 30000);
  EXPECT_EQ(c.count, 1);
  MSG msg;
  // Finding WM_QUIT still queued shows the wait put it back.
  EXPECT_TRUE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

TEST(Pumps, ZeroWaitStillDispatchesOnceAndTheClockMoves) {
  Counter c;
  DrainQueue();
  PostMessageA(c.window, WM_APP, 0, 0);
  // Even with no wait time, the queued WM_APP is dispatched once and true is returned.
  EXPECT_TRUE(WaitWithMessages(0, 0));
  EXPECT_EQ(c.count, 1);
  const int64_t a = MilliTicks();
  // Five-millisecond steps over a 30 ms wait.
  EXPECT_TRUE(WaitWithMessages(5, 30));
  EXPECT_GE(MilliTicks() - a, 30);  // a wait never ends early (a zero step would spin for ever)
  EXPECT_GT(a, 0);
}

TEST(Pumps, AnExceptionInAWindowProcedureIsReportedAndStaysThere) {
  Counter c;
  std::vector<std::string> pieces;
  // The old delivery is kept so it can be restored at the end. The capture refers to pieces, so it
  // must be removed before pieces goes out of scope.
  const DebugDelivery old = SetDebugChannelDelivery([&](const std::string& p) { pieces.push_back(p); });
  // A sent message whose handler throws returns 0 to the sender and produces the first reported
  // piece.
  EXPECT_EQ(SendMessageA(c.window, WM_APP + 1, 0, 0), 0);
  PostMessageA(c.window, WM_APP + 1, 0, 0);
  PostMessageA(c.window, WM_APP, 0, 0);
  // The posted throwing message is reported too, and the WM_APP behind it is still dispatched, so
  // YieldX finishes normally. That gives two pieces and a count of 1.
  EXPECT_TRUE(YieldX(0));
  SetDebugChannelDelivery(old);
  EXPECT_EQ(c.count, 1);
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0], " --- CounterProc() --- handler failed\r\n");
}

TEST(Paths, OwnProgramAndSystemFolders) {
  char self[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, self, sizeof self);
  const std::string exe = OwnExePath();
  EXPECT_EQ(exe, self);
  const std::string name = FileNamePart(exe);
  // OwnExePath(true) gives the bare file name without ".exe". OwnExeDir(true) gives the folder
  // with a trailing backslash, and false gives it without one.
  EXPECT_EQ(OwnExePath(true) + ".exe", name);
  EXPECT_EQ(OwnExeDir(true) + name, exe);
  EXPECT_TRUE(EndsWith("\\", OwnExeDir(true), false));
  EXPECT_FALSE(EndsWith("\\", OwnExeDir(false), false));
  // With false, each folder reader returns an existing folder without a trailing backslash.
  for (const std::string& d : {WindowsDir(false), SystemDir(false), TempDir(false)}) {
    EXPECT_FALSE(d.empty());
    EXPECT_NE(d.back(), '\\') << d;
    EXPECT_NE(GetFileAttributesA(d.c_str()), INVALID_FILE_ATTRIBUTES) << d;
  }
  EXPECT_EQ(TempDir(true).back(), '\\');
  EXPECT_EQ(SetTrailingBackslash(TempDir(false), true), TempDir(true));
}

TEST(SystemInformation, NamesVersionsAndErrors) {
  EXPECT_FALSE(GetLoginUserName().empty());
  EXPECT_FALSE(GetMachineName().empty());
  EXPECT_TRUE(IsWinNT());
  EXPECT_EQ(WindowsVersionKey(), "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion");
  // Only properties that hold on any machine are checked. The organization and domain readers are
  // merely called.
  EXPECT_EQ(GetRegisteredOwner(), Trim(GetRegisteredOwner()));
  (void)GetRegisteredOrganization();
  (void)GetUserDomain();
  // The system's own library has a version; this test program has none.
  const std::string kernel = FileVersionText(SystemDir(true) + "kernel32.dll");
  EXPECT_NE(kernel, "0.0.0.0");
  EXPECT_EQ(std::count(kernel.begin(), kernel.end(), '.'), 3);
  EXPECT_EQ(FileVersionText(TempDir(true) + "no such file.dll"), "0.0.0.0");
  SetLastError(ERROR_FILE_NOT_FOUND);
  const std::string text = LastErrorText();
  EXPECT_FALSE(text.empty());
  // System message text ends with CR LF, and LastErrorText must not keep it.
  EXPECT_NE(text.back(), '\n');
  EXPECT_EQ(GetWindowTextString(nullptr), "");
  EXPECT_GT(ScreenPixelsPerInch(), 0);
  // 72 points make one inch, so the result must equal the pixels per inch.
  EXPECT_EQ(PointsToPixels(72), ScreenPixelsPerInch());
  HINSTANCE__* loaded = nullptr;
  // The module handle comes back through the out parameter and is null when the library cannot be
  // loaded.
  EXPECT_NE(GetLibraryProc("kernel32.dll", "GetTickCount", &loaded), nullptr);
  EXPECT_NE(loaded, nullptr);
  EXPECT_EQ(GetLibraryProc("no-such-library.dll", "x", &loaded), nullptr);
  EXPECT_EQ(loaded, nullptr);
  SetAutoPlaySuppression(true);
  // While suppression is on, the id is the registered message number cut to its low 16 bits. Once
  // it is off, the id is 0.
  EXPECT_EQ(AutoPlayMessageId(), RegisterWindowMessageA("QueryCancelAutoPlay") & 0xFFFF);
  EXPECT_NE(AutoPlayMessageId(), 0u);
  SetAutoPlaySuppression(false);
  EXPECT_EQ(AutoPlayMessageId(), 0u);
}

TEST(SystemInformation, WindowTextIsCutAt1023Characters) {
  const std::string title(2000, 't');
  HWND w = CreateWindowExA(0, "STATIC", title.c_str(), 0, 0, 0, 10, 10, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  // A 2000-character title reads back as exactly 1023 characters.
  EXPECT_EQ(GetWindowTextString(w), std::string(1023, 't'));
  DestroyWindow(w);
}

TEST(SystemInformation, TheSystemSeparatorsAreUsed) {
  char date[8] = {};
  char time[8] = {};
  GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDATE, date, sizeof date);
  // The 8-byte buffers hold the user's date and time separators, which are usually a single
  // character.
  GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STIME, time, sizeof time);
  DateTimeParts d;
  d.year = 2024;
  d.month = 3;
  d.day = 5;
  d.hour = 14;
  // For 5 March 2024 at 14:00 with false, the result is day "05", month "03", two-digit year "24",
  // then "14", "00", "00", joined by the system separators.
  EXPECT_EQ(FormatShortDateTime(false, d), std::string("05") + date + "03" + date + "24 14" + time + "00" + time + "00");
  const DateTimeParts now = LocalNow();
  EXPECT_GE(now.year, 2024);
  // Only the length is checked, so a locale whose decimal separator is not "." still passes.
  EXPECT_EQ(FloatToFixed(1.5, 1).size(), 3u);
}

}  // namespace
