/*
 * Tests the process helpers: cleaning a program path, and deciding whether a running process is
 * the program at a path by full path, short form or bare file name. They also cover telling
 * input-method windows apart, scoring a process's windows to pick its main one, and deciding when
 * a wait must stop. The path tests pass ShortOf where the disk's short-path lookup would go, and
 * the window tests feed TAnalizer made-up windows through three callbacks. RequestStop sets a
 * shared stop request, which the last test clears again.
 */
#include "common/Process.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "common/StopRequest.h"

namespace {

const std::string kApp = "C:\\Program Files\\App\\App.exe";
const std::string kAppShort = "C:\\PROGRA~1\\App\\App.exe";

// The short forms this made-up disk knows.
std::string ShortOf(const std::string& path) {
  // Keys match exactly, so any other spelling of a path has no short form here and ShortOf returns
  // empty text.
  static const std::map<std::string, std::string> forms = {
      {kApp, kAppShort},
      {kAppShort, kAppShort},
      {"C:\\Program Files\\Other\\App.exe", "C:\\PROGRA~1\\Other\\App.exe"},
  };
  const auto found = forms.find(path);
  return found == forms.end() ? std::string() : found->second;
}

ProcessEntry Readable(const std::string& fullPath) {
  ProcessEntry e;
  e.id = 7;
  // The file name is everything after the last backslash.
  e.exeName = fullPath.substr(fullPath.rfind('\\') + 1);
  e.fullPath = fullPath;
  return e;
}

// A process whose full path could not be read, so only its file name is known.
ProcessEntry Unreadable(const std::string& exeName) {
  ProcessEntry e;
  e.id = 8;
  e.exeName = exeName;
  return e;
}

}  // namespace

TEST(ProcessPaths, QuotesAndBlanksAroundAPathAreNoPartOfIt) {
  EXPECT_EQ(CleanProgramPath("  \"C:\\A B\\App.exe\"  "), "C:\\A B\\App.exe");
  EXPECT_EQ(CleanProgramPath("\" C:\\App.exe \""), "C:\\App.exe");
  EXPECT_EQ(CleanProgramPath("C:\\App.exe"), "C:\\App.exe");
  EXPECT_EQ(CleanProgramPath("\""), "");
}

TEST(ProcessPaths, MatchingByFullPathShortPathAndName) {
  struct Case {
    const char* what;
    ProcessEntry process;
    std::string path;
    bool namesAccepted;
    bool matches;
  } cases[] = {
      {"same path", Readable(kApp), kApp, false, true},
      {"other letter case and blanks", Readable(kApp), " c:\\program files\\APP\\app.EXE\t", false, true},
      {"short form of the path", Readable(kApp), kAppShort, false, true},
      {"other folder", Readable("C:\\Program Files\\Other\\App.exe"), kApp, true, false},
      {"other folder, by its short form", Readable("C:\\Program Files\\Other\\App.exe"), kAppShort, true, false},
      {"bare name, names accepted", Readable(kApp), "app.exe", true, true},
      {"bare name, names not accepted", Readable(kApp), "App.exe", false, false},
      {"file name of another path is no match", Readable("D:\\Else\\App.exe"), kApp, true, false},
      {"empty path", Readable(kApp), "", true, false},
      {"unreadable, its file name, looking only", Unreadable("APP.EXE"), kApp, true, true},
      {"unreadable, its file name, acting", Unreadable("App.exe"), kApp, false, false},
      {"unreadable, another name", Unreadable("Other.exe"), kApp, true, false},
      {"unreadable, bare name", Unreadable("App.exe"), "app.exe", true, true},
  };
  for (const Case& c : cases) {
    // The short form is looked up for the path as written, blanks and letter case included. Where
    // none is known, the kNoShortPath marker is passed instead of empty text.
    const std::string shortPath = ShortOf(c.path).empty() ? std::string(kNoShortPath) : ShortOf(c.path);
    const std::string p = CleanProgramPath(c.path);
    EXPECT_EQ(PathMatchesProcess(c.process, p, shortPath, ShortOf, c.namesAccepted), c.matches) << c.what;
  }
}

TEST(ProcessPaths, APathWithoutShortFormMatchesNoProcessByShortForm) {
  // A process whose short form could not be had must not equal the marker.
  const auto none = [](const std::string&) { return std::string(kNoShortPath); };
  EXPECT_FALSE(PathMatchesProcess(Readable("C:\\X\\Y.exe"), "C:\\Gone\\Y.exe", kNoShortPath, none, false));
  const auto empty = [](const std::string&) { return std::string(); };
  // An empty short form and a lookup that gives empty text do not match either.
  EXPECT_FALSE(PathMatchesProcess(Readable("C:\\X\\Y.exe"), "C:\\Gone\\Y.exe", "", empty, false));
}

TEST(ProcessPaths, TheShortFormIsAskedOnlyForAProcessThatCouldHaveIt) {
  int asked = 0;
  const auto counting = [&](const std::string& p) {
    ++asked;
    return ShortOf(p);
  };
  // explorer.exe and App.exe differ in file name, so the process cannot be the program and its
  // short form is never asked for.
  EXPECT_FALSE(PathMatchesProcess(Readable("C:\\Windows\\explorer.exe"), kApp, kAppShort, counting, true));
  EXPECT_EQ(asked, 0);
  // Started through its short form, the process still matches the long path.
  EXPECT_TRUE(PathMatchesProcess(Readable(kAppShort), kApp, kAppShort, counting, false));
  // The file name App.exe is the same but the folder is another, so the short form is asked for;
  // PROGRA~1\Other differs, so there is no match.
  EXPECT_FALSE(PathMatchesProcess(Readable("C:\\Program Files\\Other\\App.exe"), kApp, kAppShort, counting, false));
  EXPECT_EQ(asked, 2);
  // A short form with an alias: every process may be it.
  EXPECT_FALSE(PathMatchesProcess(Readable("C:\\Windows\\explorer.exe"), "C:\\LongFolder\\LongName.exe",
                                  "C:\\LONGFO~1\\LONGNA~1.EXE", counting, false));
  // The path's short file name LONGNA~1.EXE is an alias that any long name could shorten to, so
  // even explorer.exe is looked up, making the third ask.
  EXPECT_EQ(asked, 3);
}

TEST(ProcessWindows, InputMethodWindowsAreNotTheProgramsOwn) {
  EXPECT_TRUE(IsInputMethodWindowClass("IME"));
  EXPECT_TRUE(IsInputMethodWindowClass("MSCTFIME UI"));
  // Class names are compared with letter case.
  EXPECT_FALSE(IsInputMethodWindowClass("ime"));
  EXPECT_FALSE(IsInputMethodWindowClass("AppWindow"));
}

namespace {

// A made-up process: window number -> (top owner, titled, visible).
struct FakeWindow {
  uintptr_t topOwner;
  bool titled;
  bool visible;
};

// Starts a fresh analysis for process 42, adds the windows in the given enumeration order and
// scores them with callbacks that read the fake table. Score(i) therefore refers to the i-th
// window added.
uintptr_t Choose(TAnalizer& a, const std::map<uintptr_t, FakeWindow>& windows, const std::vector<uintptr_t>& order) {
  a.Reset();
  a.SetProcessId(42);
  for (uintptr_t w : order) a.Add(w);
  a.ScoreWindows([&](uintptr_t w) { return windows.at(w).topOwner; },
                 [&](uintptr_t w) { return windows.at(w).titled; }, [&](uintptr_t w) { return windows.at(w).visible; });
  return a.MainWindow();
}

}  // namespace

TEST(ProcessWindows, TheWindowOwningTheDialogsIsTheMainWindow) {
  auto a = std::make_unique<TAnalizer>();
  // The dialogs come first in the z-order.
  const std::map<uintptr_t, FakeWindow> w = {{10, {0, true, true}}, {11, {10, true, true}}, {12, {10, true, true}}};
  EXPECT_EQ(Choose(*a, w, {11, 12, 10}), 10u);
  EXPECT_EQ(a->Score(2), 11);  // 4 x 2 + 2 + 1
  EXPECT_EQ(a->Score(0), 3);
  EXPECT_EQ(a->Score(1), 3);
  EXPECT_EQ(a->ProcessId(), 42u);
}

TEST(ProcessWindows, TitledThenVisibleThenFirstEnumerated) {
  auto a = std::make_unique<TAnalizer>();
  EXPECT_EQ(Choose(*a, {{1, {0, false, true}}, {2, {0, true, false}}}, {1, 2}), 2u);
  EXPECT_EQ(Choose(*a, {{1, {0, false, false}}, {2, {0, false, true}}}, {1, 2}), 2u);
  // Both windows score 3, and the one added first wins.
  EXPECT_EQ(Choose(*a, {{1, {0, true, true}}, {2, {0, true, true}}}, {1, 2}), 1u);
  // An owner outside the process counts for nothing.
  EXPECT_EQ(Choose(*a, {{1, {99, false, false}}, {2, {0, false, true}}}, {1, 2}), 2u);
}

TEST(ProcessWindows, OnlyHiddenUntitledUnownedWindowsGiveNoMainWindow) {
  auto a = std::make_unique<TAnalizer>();
  // A score of 0 never makes a main window, so 0 comes back, as it does when no window was added.
  EXPECT_EQ(Choose(*a, {{1, {0, false, false}}, {2, {0, false, false}}}, {1, 2}), 0u);
  EXPECT_EQ(Choose(*a, {}, {}), 0u);
}

TEST(ProcessWindows, TheAnalyserKeepsTheFirst2001WindowsAndResetClearsIt) {
  auto a = std::make_unique<TAnalizer>();
  a->Reset();
  // Add accepts up to 2001 windows and returns false after that, leaving the count at 2001.
  for (uintptr_t w = 1; w <= 2001; ++w) ASSERT_TRUE(a->Add(w));
  EXPECT_FALSE(a->Add(2002));
  EXPECT_EQ(a->Count(), 2001);
  // Every other window owned by window 1: its score stays within 16 bits.
  a->ScoreWindows([](uintptr_t w) { return w == 1 ? uintptr_t(0) : uintptr_t(1); }, [](uintptr_t) { return true; },
                  [](uintptr_t) { return true; });
  // Window 1 gets 4 for each of the other 2000 windows, plus 2 for its title and 1 for being
  // visible: 8003.
  EXPECT_EQ(a->Score(0), 2000 * 4 + 3);
  EXPECT_EQ(a->MainWindow(), 1u);
  a->SetProcessId(5);
  a->Reset();
  EXPECT_EQ(a->Count(), 0);
  EXPECT_EQ(a->ProcessId(), 0u);
  EXPECT_EQ(a->Window(0), 0u);
  EXPECT_EQ(a->Score(0), 0);
}

TEST(ProcessWaits, AStopRequestOrTheCallersPredicateStopsAWait) {
  WaitLimits limits;
  EXPECT_EQ(limits.limitMs, kDefaultWaitLimitMs);
  EXPECT_FALSE(WaitShouldStop(limits));
  bool mine = false;
  limits.stopRequested = [&] { return mine; };
  EXPECT_FALSE(WaitShouldStop(limits));
  mine = true;
  EXPECT_TRUE(WaitShouldStop(limits));
  mine = false;
  // RequestStop sets a stop request that every wait sees, even one with default limits, until
  // ClearStopRequest. Clearing it here keeps it from stopping waits in later tests.
  RequestStop();
  EXPECT_TRUE(WaitShouldStop(limits));
  EXPECT_TRUE(WaitShouldStop(WaitLimits()));
  ClearStopRequest();
  EXPECT_FALSE(WaitShouldStop(limits));
}
