/*
 * Builds and runs the hidden main window. WinMain registers the class and creates the window; its
 * WM_CREATE makes the label, both bars, the progress display and the one-second timer. Messages
 * are then pumped until DestroyMainWindow sets g_destroyed. Each tick of timer 1 goes either to
 * the agent's update step or to the setup run, chosen by ThisIs_AutoUpdateProg. Progress reports
 * reach TProgressDisplay through UpdateProgress, and the display throttles repaints with a timer
 * whose id is its own address. All state sits in file-level globals used from the main thread.
 */
#include "stub/MainWindow_win.h"

#include <commctrl.h>

#include <memory>

#include "autoupdate/AgentHost.h"
#include "autoupdate/UpdateCycle.h"
#include "common/StopRequest.h"
#include "common/Utils.h"
#include "common/VelDebug.h"
#include "common/WinHandle_win.h"
#include "common/WndProcGuard_win.h"
#include "package/SetupRun_win.h"
#include "stub/CommandLine.h"
#include "stub/MainWindowLayout.h"
#include "stub/PrivateMessages.h"
#include "net/InetHTTP.h"
#include "stub/StubState.h"
#include "stub/Switches.h"
#include "ui/LangStrings.h"
#include "ui/VelMsgBox.h"
#include "ui/VelProgBar.h"

namespace {

// Only this id drives the tick handlers; the progress display arms its own timer under its own
// address.
constexpr UINT_PTR kTimerId = 1;
constexpr UINT kTimerMs = 1000;

// Process-wide window state, main thread only.
HWND g_mainWindow = nullptr;
HWND g_statusLabel = nullptr;
HWND g_mainBar = nullptr;
HWND g_activityBar = nullptr;
FontHandle g_labelFont;  // the label's first font; the setup run sets its own later
bool g_destroyed = false;
std::unique_ptr<TProgressDisplay> g_progress;  // the two bars and the activity counter
// Overwritten by each later wm_LocalMsg, so only the most recent monitor is notified.
HWND g_monitorWindow = nullptr;
UINT g_monitorMessage = 0;

// Children get no control id; a failed creation yields nullptr, which the callers store as is.
HWND CreateChild(HWND parent, const char* windowClass, DWORD style, const ChildPlace& at) {
  return CreateWindowExA(0, windowClass, "", WS_CHILD | style, at.left, at.top, at.width, at.height, parent, nullptr,
                         GetModuleHandleA(nullptr), nullptr);
}

void CreateChildren(HWND window) {
  const int charset = GetCharset(OwnPackage.LanguageBlock);
  g_statusLabel = CreateChild(window, "Static", WS_VISIBLE, StatusLabelPlace(charset));
  g_mainBar = CreateChild(window, PROGRESS_CLASSA, WS_VISIBLE, MainBarPlace());
  // Created without WS_VISIBLE, so the activity bar starts hidden, unlike the label and the main
  // bar.
  g_activityBar = CreateChild(window, PROGRESS_CLASSA, 0, ActivityBarPlace(charset));
  g_progress = std::make_unique<TProgressDisplay>(window, g_mainBar, g_activityBar);
  // The one-second tick starts as soon as the children exist, while the window itself is still
  // hidden.
  SetTimer(window, kTimerId, kTimerMs, nullptr);
  // A height of -11 asks for an 11-unit character height; if creation fails, the label keeps its
  // default font.
  g_labelFont.reset(CreateFontA(-11, 0, 0, 0, 0, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0, 0, "Tahoma"));
  if (g_statusLabel && g_labelFont)
    SendMessageA(g_statusLabel, WM_SETFONT, reinterpret_cast<WPARAM>(g_labelFont.get()), FALSE);
}

// What the update agent needs of this window.
void LinkAgentWindow() {
  AgentWindowLink link;
  link.window = [] { return g_mainWindow; };
  link.statusLabel = [] { return g_statusLabel; };
  // The agent's reports carry no low bound or text, so 0 and an empty string fill those arguments.
  link.progress = [](int kind, int64_t high, int64_t position, int64_t step) {
    UpdateProgress(kind, 0, high, position, step, std::string());
  };
  link.notifyMonitor = [](int code, intptr_t value) { NotifyMonitor(static_cast<WPARAM>(code), value); };
  // Passed as a function, so the shared TProgBar is made only when the agent first asks for it.
  link.progressBar = []() -> TProgBar& { return EnsureProgressBar(); };
  SetAgentWindowLink(std::move(link));
}

void PaintMainWindow(HWND window) {
  PAINTSTRUCT ps;
  const HDC dc = BeginPaint(window, &ps);
  if (dc) {
    RECT client;
    GetClientRect(window, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    const HICON icon = LoadIconA(GetModuleHandleA(nullptr), "MainIcon");  // shared: never destroyed
    if (icon) DrawIcon(dc, MainIconLeft, MainIconTop, icon);
  }
  EndPaint(window, &ps);
}

LRESULT MainWindowBody(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  FailOnInjectedMessage(message);
  const unsigned autoPlay = AutoPlayMessageId();
  if (autoPlay != 0 && message == autoPlay) return 1;  // no AutoPlay for a disk the user inserts
  switch (message) {
    case WM_CREATE:
      CreateChildren(window);
      // Only an agent links the window to the update agent; a launcher's ticks go to
      // RunSetupOnTimer instead.
      if (ThisIs_AutoUpdateProg) LinkAgentWindow();
      break;
    case WM_PAINT:
      PaintMainWindow(window);
      return 0;
    case WM_TIMER:
      // Any other timer id falls through to DefWindowProcA without a tick.
      if (wParam != kTimerId) break;
      if (ThisIs_AutoUpdateProg)
        AutoUpdateTimerTick();
      else
        RunSetupOnTimer(window);
      break;
    case WM_CLOSE:
      // Returning 0 without DefWindowProcA keeps the window open; once the abort flag is already
      // set, DefWindowProcA destroys it.
      if (!CloseMainWindow()) return 0;
      break;
    case WM_DESTROY:
      DebugChannel() << "- wm_Destroy -" << std::endl;
      DestroyMainWindow();
      break;
    // GetMessageA returns 0 for a posted WM_QUIT and ends the loop before dispatch, so this branch
    // sees only a WM_QUIT that reaches the procedure another way.
    case WM_QUIT:
      DebugChannel() << "- wm_Quit -" << std::endl;
      DestroyMainWindow();
      break;
    case wm_ShutDown:
      SetStopCountdown(static_cast<int32_t>(wParam));
      break;
    case wm_LocalMsg:
      // The monitor's handle and message id come from another process; the two posts tell it this
      // window's handle and which message carries agent commands.
      g_monitorWindow = reinterpret_cast<HWND>(wParam);
      g_monitorMessage = static_cast<UINT>(lParam);
      NotifyMonitor(MonitorWindowHandle, reinterpret_cast<LPARAM>(window));
      NotifyMonitor(MonitorAgentMessage, wm_AgentMsg);
      break;
    case wm_AgentMsg:
      // The command's result goes back to the sender as is, without DefWindowProcA.
      return HandleAgentCommand(static_cast<int32_t>(wParam), static_cast<int32_t>(lParam));
    default:
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return GuardWindowProc("MainWindowProc", [&] { return MainWindowBody(window, message, wParam, lParam); });
}

bool RegisterMainWindowClass(HINSTANCE instance) {
  WNDCLASSA wc{};
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = MainWindowProc;
  wc.hInstance = instance;
  wc.hIcon = LoadIconA(instance, "MainIcon");
  wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  wc.lpszClassName = MainWindowClass.c_str();
  return RegisterClassA(&wc) != 0;
}

void RunMessageLoop() {
  MSG msg;
  // Only a positive result continues: 0 (WM_QUIT) and -1 (an error) both end the loop.
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
    // Checked after each dispatch, so a WM_DESTROY handled inside this message ends the loop even
    // before the posted quit message is fetched.
    if (g_destroyed) break;
  }
}

}  // namespace

HWND MainWindow::Handle() { return g_mainWindow; }
HWND MainWindow::StatusLabel() { return g_statusLabel; }
HWND MainWindow::MainBar() { return g_mainBar; }
HWND MainWindow::ActivityBar() { return g_activityBar; }
bool MainWindow::Destroyed() { return g_destroyed; }

void MainWindow::WinMain() {
  // Example: /SleepX=5 sets the count to -5; a negative value leaves the count at its start value.
  const int64_t sleep = GetIntSwitch(Switches::SleepX, Switches::SleepXDefault);
  if (sleep >= 0) AutoUpdateTimerCount = static_cast<int32_t>(-sleep);

  INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);

  const HINSTANCE instance = GetModuleHandleA(nullptr);
  // Cleared before the loop, so a flag left by an earlier destroy cannot end this loop after its
  // first message.
  g_destroyed = false;
  if (RegisterMainWindowClass(instance)) {
    const ScreenPoint at = CenterInWorkArea(MainWindowWidth, MainWindowHeight);
    const std::string title = GetLangStr(OwnPackage.LanguageBlock, "s0", "Torvix Installation Suite");
    g_mainWindow = CreateWindowExA(0, MainWindowClass.c_str(), title.c_str(), WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN,
                                   at.x, at.y, MainWindowWidth, MainWindowHeight, nullptr, nullptr, instance, nullptr);
  }
  const std::string& block = OwnPackage.LanguageBlock;
  // Set whether or not the window was created.
  SetMessageBoxFont(GetFontName(block), GetFontSize(block), GetCharset(block));
  if (g_mainWindow) {
    ShowWindow(g_mainWindow, SW_HIDE);
    RunMessageLoop();
  }
  // The tidy-up also runs when the window was never created.
  KillTimer(g_mainWindow, kTimerId);
  SetDownloadAbort(true);
  UnloadWinINet();
  NotifyMonitor(MonitorLoopEnded, 0);
}

namespace {

void ShowModel(HWND mainBar, HWND activityBar, const TProgressModel& model) {
  // The range is set before step and position, so the control checks the new position against the
  // new range, not an old one.
  SendMessageA(mainBar, PBM_SETRANGE32, 0, model.high);
  SendMessageA(mainBar, PBM_SETSTEP, static_cast<WPARAM>(model.step), 0);
  SendMessageA(mainBar, PBM_SETPOS, static_cast<WPARAM>(model.position), 0);
  SendMessageA(activityBar, PBM_SETRANGE32, 0, ActivityBarMax);
  SendMessageA(activityBar, PBM_SETSTEP, 1, 0);
  SendMessageA(activityBar, PBM_SETPOS, static_cast<WPARAM>(model.activity), 0);
}

}  // namespace

TProgressDisplay::TProgressDisplay(HWND owner, HWND mainBar, HWND activityBar)
    : owner_(owner), mainBar_(mainBar), activityBar_(activityBar) {}

TProgressDisplay::~TProgressDisplay() {
  // The pending timer is keyed by this object's address; it is killed here so OnTimer cannot be
  // called for an object that is gone.
  if (pending_) KillTimer(owner_, reinterpret_cast<UINT_PTR>(this));
}

void TProgressDisplay::Report(int kind, int64_t high, int64_t position, int64_t step) {
  if (kind != 0 && kind != 1) return;
  model_.Report(kind, high, position, step);
  // A full bar, or a display with no owner window to carry a timer, is painted at once.
  if (model_.Full() || !owner_) {
    Show();
    return;
  }
  if (pending_) return;  // the timer shows it
  // Example: last shown 50 ms ago, 50 >= 40, so paint now; shown 10 ms ago, so a 40 ms timer is
  // armed instead, and Show kills it when it fires.
  if (GetTickCount64() - shownAt_ >= static_cast<uint64_t>(ProgressRepaintMs)) {
    Show();
    return;
  }
  // OnTimer turns the id back into this object; if SetTimer fails, the report is painted at once
  // rather than lost.
  pending_ = SetTimer(owner_, reinterpret_cast<UINT_PTR>(this), ProgressRepaintMs, &TProgressDisplay::OnTimer) != 0;
  if (!pending_) Show();
}

void TProgressDisplay::Show() {
  // Killing the timer here means a direct Show, such as for a full bar, also cancels the delayed
  // one.
  if (pending_) KillTimer(owner_, reinterpret_cast<UINT_PTR>(this));
  pending_ = false;
  ShowModel(mainBar_, activityBar_, model_);
  shownAt_ = GetTickCount64();
}

void CALLBACK TProgressDisplay::OnTimer(HWND, UINT, UINT_PTR id, DWORD) {
  reinterpret_cast<TProgressDisplay*>(id)->Show();
}

void ApplyProgress(HWND mainBar, HWND activityBar, TProgressModel& model, int kind, int64_t high, int64_t position,
                   int64_t step) {
  // Same kind filter as TProgressDisplay::Report, but every report is painted, with no throttling.
  if (kind != 0 && kind != 1) return;
  model.Report(kind, high, position, step);
  ShowModel(mainBar, activityBar, model);
}

// Low bound and text are ignored; reports that arrive before WM_CREATE has made the display are
// dropped.
void UpdateProgress(int kind, int64_t, int64_t high, int64_t position, int64_t step, const std::string&) {
  if (g_progress) g_progress->Report(kind, high, position, step);
}

TProgBar& EnsureProgressBar() {
  static std::unique_ptr<TProgBar> bar;
  // The pump dispatches what is pending and does not sleep: a download
  // reports many times a second, and a sleep of the shortest length the
  // system offers would cap its speed.
  if (!bar) bar = std::make_unique<TProgBar>(&UpdateProgress, [] { DispatchPendingMessages(); });
  return *bar;
}

void NotifyMonitor(WPARAM wParam, LPARAM lParam) {
  if (g_monitorWindow && g_monitorMessage) PostMessageA(g_monitorWindow, g_monitorMessage, wParam, lParam);
}

bool CloseMainWindow() {
  Log(".. CloseMainWindow() - Start");
  // Example: the first WM_CLOSE finds no abort, sets the flag and returns false, so the window
  // stays; a second one finds the flag and returns true.
  const bool aborted = DownloadAborted();
  if (!aborted) SetDownloadAbort(true);
  Log(".. CloseMainWindow() - End");
  return aborted;
}

void DestroyMainWindow() {
  Log(".. DestroyMainWindow() - Start");
  SetDownloadAbort(true);
  RequestStop();  // a wait running inside the agent's step ends
  RemoveSetupTempDir();
  PostQuitMessage(0);
  // Set after PostQuitMessage, so RunMessageLoop stops once the current dispatch returns.
  g_destroyed = true;
  Log(".. DestroyMainWindow() - End");
}
