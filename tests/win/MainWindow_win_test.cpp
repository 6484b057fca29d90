// The main window's Win32 pieces on real controls: the progress report on
// two progress bars (the 32-bit range, the activity cycle, TProgBar driving
// it), the status line's right-to-left style and font, and starting and
// waiting for a process.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/VelDebug.h"
#include "common/WinHandle_win.h"
#include "common/WndProcGuard_win.h"
#include "net/InetHTTP.h"
#include "package/SetupRun_win.h"
#include "stub/MainWindow_win.h"
#include "stub/StubState.h"
#include "ui/VelProgBar.h"

namespace {

// A hidden parent with the two bars of the main window.
class Bars : public ::testing::Test {
 protected:
  void SetUp() override {
    INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    parent_ = CreateWindowExA(0, "Static", "", WS_POPUP, 0, 0, 500, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(parent_, nullptr);
    main_ = Child(PROGRESS_CLASSA, 392);
    activity_ = Child(PROGRESS_CLASSA, 46);
  }
  void TearDown() override { DestroyWindow(parent_); }

  HWND Child(const char* cls, int width) {
    return CreateWindowExA(0, cls, "", WS_CHILD, 0, 0, width, 13, parent_, nullptr, nullptr, nullptr);
  }
  static int High(HWND bar) { return static_cast<int>(SendMessageA(bar, PBM_GETRANGE, FALSE, 0)); }
  static int Pos(HWND bar) { return static_cast<int>(SendMessageA(bar, PBM_GETPOS, 0, 0)); }

  HWND parent_ = nullptr;
  HWND main_ = nullptr;
  HWND activity_ = nullptr;
  TProgressModel model_;
};

TEST_F(Bars, RangeAbove65535DoesNotWrap) {
  ApplyProgress(main_, activity_, model_, 0, 70000, 0, 1);
  EXPECT_EQ(High(main_), 70000);
  for (int i = 0; i < 66000; ++i) ApplyProgress(main_, activity_, model_, 1, 0, 0, 0);
  EXPECT_EQ(Pos(main_), 66000);
  ApplyProgress(main_, activity_, model_, 0, int64_t{5} << 32, 0, 1);
  EXPECT_EQ(High(main_), 2147483647);
}

TEST_F(Bars, ActivityBarCyclesAfterAStartAndOtherKindsDoNothing) {
  ApplyProgress(main_, activity_, model_, 1, 0, 0, 0);  // before a start: counter 1
  ApplyProgress(main_, activity_, model_, 0, 10, 3, 1);
  EXPECT_EQ(Pos(main_), 3);
  EXPECT_EQ(High(activity_), 5);
  EXPECT_EQ(Pos(activity_), 0);
  std::vector<int> seen;
  for (int i = 0; i < 7; ++i) {
    ApplyProgress(main_, activity_, model_, 1, 0, 0, 0);
    seen.push_back(Pos(activity_));
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5, 0, 1}));
  EXPECT_EQ(Pos(main_), 10);  // 3 + 7 steps
  ApplyProgress(main_, activity_, model_, 2, 99, 99, 99);
  EXPECT_EQ(Pos(main_), 10);
  EXPECT_EQ(Pos(activity_), 1);
}

TEST_F(Bars, ProgBarReportsBringTheMainBarToItsEnd) {
  int pumps = 0;
  TProgBar bar(
      [this](int kind, int64_t, int64_t high, int64_t position, int64_t step, const std::string&) {
        ApplyProgress(main_, activity_, model_, kind, high, position, step);
      },
      [&pumps] { ++pumps; });
  bar.SetProgress(1, 11);
  for (int i = 0; i < 10; ++i) bar.SetProgressText("x");
  EXPECT_EQ(High(main_), 11);
  EXPECT_EQ(Pos(main_), 11);
  EXPECT_EQ(pumps, 22);
}

TEST_F(Bars, SeveralStepsAtOnceMoveTheBarAsManySteps) {
  TProgBar bar([this](int kind, int64_t, int64_t high, int64_t position, int64_t step,
                      const std::string&) { ApplyProgress(main_, activity_, model_, kind, high, position, step); });
  bar.SetProgress(1, 327682);
  bar.SetProgressText("a", 100000);
  EXPECT_EQ(Pos(main_), 100001);
  EXPECT_EQ(Pos(activity_), 1);  // one report, one place of the activity bar
  bar.SetProgressText("b", 1);
  bar.SetProgressText("c", 227680);
  EXPECT_EQ(Pos(main_), 327682);
  bar.SetProgressText("d", 5);  // held at the end, never wrapping to the start
  EXPECT_EQ(Pos(main_), 327682);
}

LRESULT CALLBACK CountPositions(HWND w, UINT m, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR count) {
  if (m == PBM_SETPOS) ++*reinterpret_cast<int*>(count);
  return DefSubclassProc(w, m, wp, lp);
}

TEST_F(Bars, DisplayCountsEveryReportButTellsTheBarsAtMost25TimesASecond) {
  int told = 0;
  ASSERT_TRUE(SetWindowSubclass(main_, CountPositions, 1, reinterpret_cast<DWORD_PTR>(&told)));
  {
    TProgressDisplay display(parent_, main_, activity_);
    const ULONGLONG start = GetTickCount64();
    display.Report(0, 100000, 0, 1);
    for (int i = 0; i < 20000; ++i) display.Report(1, 0, 0, 0);
    const ULONGLONG elapsed = GetTickCount64() - start;
    EXPECT_EQ(display.Model().position, 20000);
    EXPECT_EQ(display.Model().activity, 20000 % 6);
    EXPECT_LE(told, static_cast<int>(elapsed / ProgressRepaintMs) + 2) << elapsed << " ms";

    // The last state of the burst shows as soon as the messages run.
    const ULONGLONG limit = GetTickCount64() + 30000;
    while (Pos(main_) != 20000 && GetTickCount64() < limit) {
      MSG msg;
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
      Sleep(5);
    }
    EXPECT_EQ(Pos(main_), 20000);
    EXPECT_EQ(Pos(activity_), 20000 % 6);

    // A full bar, the end of a phase, shows at once.
    display.Report(0, 10, 9, 1);
    display.Report(1, 0, 0, 0);
    EXPECT_EQ(High(main_), 10);
    EXPECT_EQ(Pos(main_), 10);
  }
  RemoveWindowSubclass(main_, CountPositions, 1);
}

TEST(StatusText, RightToLeftForHebrewAndArabicWithTheGivenFont) {
  const HWND label = CreateWindowExA(0, "Static", "", WS_POPUP, 0, 0, 340, 18, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(label, nullptr);
  struct Case {
    int charset;
    bool rtl;
  };
  for (const Case c : {Case{177, true}, Case{0, false}, Case{178, true}, Case{186, false}}) {
    SetStatusText(label, "Extracting Files...", "Tahoma", c.charset, 8);
    const LONG_PTR ex = GetWindowLongPtrA(label, GWL_EXSTYLE);
    const LONG_PTR style = GetWindowLongPtrA(label, GWL_STYLE);
    EXPECT_EQ((ex & WS_EX_RTLREADING) != 0, c.rtl) << c.charset;
    EXPECT_EQ(style & SS_TYPEMASK, c.rtl ? SS_RIGHT : SS_LEFT) << c.charset;
    EXPECT_TRUE(style & WS_CHILD);
    EXPECT_TRUE(style & WS_VISIBLE);
    char text[64] = {};
    GetWindowTextA(label, text, sizeof text);
    EXPECT_STREQ(text, "Extracting Files...");
    LOGFONTA font{};
    const HFONT set = reinterpret_cast<HFONT>(SendMessageA(label, WM_GETFONT, 0, 0));
    ASSERT_NE(set, nullptr);
    ASSERT_NE(GetObjectA(set, sizeof font, &font), 0);
    WindowDc dc(nullptr);
    EXPECT_EQ(font.lfHeight, -MulDiv(8, GetDeviceCaps(dc.get(), LOGPIXELSY), 72));
    EXPECT_EQ(font.lfCharSet, c.charset);
    EXPECT_STREQ(font.lfFaceName, "Tahoma");
    EXPECT_EQ(font.lfWeight, 0);
    EXPECT_FALSE(font.lfItalic || font.lfUnderline || font.lfStrikeOut);
  }
  DestroyWindow(label);
}

TEST(EngineProcess, AFailedStartIsNoHandleAndItsWaitEndsAtOnce) {
  UniqueHandle none = StartProcess("C:\\no such folder\\Engine.exe /x", SW_HIDE);
  EXPECT_FALSE(none);
  WaitForProcessExit(none.get());  // returns after its first step
}

TEST(EngineProcess, WaitsForTheProcessAndKeepsItsExitCode) {
  // 259 is also the code that means "still running": the wait must end on
  // the process's end, not on its code.
  for (const DWORD exit : {DWORD{5}, DWORD{STILL_ACTIVE}}) {
    UniqueHandle cmd = StartProcess("cmd.exe /c exit " + std::to_string(exit), SW_HIDE);
    ASSERT_TRUE(cmd);
    WaitForProcessExit(cmd.get());
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeProcess(cmd.get(), &code));
    EXPECT_EQ(code, exit);
  }
}

// The real main window with its loop: a thread timer makes its body fail
// on one message, then closes it with the two close requests.
TEST(MainWindowGuard, AnExceptionInTheWindowProcedureIsReportedAndTheLoopGoesOn) {
  static const UINT failing = WM_APP + 23;
  static LRESULT answer = -1;
  std::string channel;
  const DebugDelivery previous = SetDebugChannelDelivery([&](const std::string& piece) { channel += piece; });
  const std::string oldClass = MainWindowClass;
  MainWindowClass = "MainWindowGuardTest";
  ThisIs_AutoUpdateProg = true;  // the window's own timer then drives nothing here
  SetDownloadAbort(false);
  InjectedFailureMessage() = failing;
  const UINT_PTR timer = SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR id, DWORD) {
    if (!MainWindow::Handle() || MainWindow::Destroyed()) return;
    KillTimer(nullptr, id);
    // The close requests are queued first, so that the loop ends whatever
    // the failing message does.
    PostMessageA(MainWindow::Handle(), WM_CLOSE, 0, 0);
    PostMessageA(MainWindow::Handle(), WM_CLOSE, 0, 0);
    answer = SendMessageA(MainWindow::Handle(), failing, 0, 0);
  });
  MainWindow::WinMain();
  KillTimer(nullptr, timer);
  InjectedFailureMessage() = 0;
  ThisIs_AutoUpdateProg = false;
  MainWindowClass = oldClass;
  SetDebugChannelDelivery(previous);
  EXPECT_EQ(answer, 0);
  EXPECT_TRUE(MainWindow::Destroyed()) << "the loop ended otherwise than by the close requests";
  EXPECT_NE(channel.find(" --- MainWindowProc() --- injected failure"), std::string::npos) << channel;
}

}  // namespace
