// The main window, as far as the roles built so far need it: the hidden
// window with its class, timer 1 and the message loop. The status line, the
// progress bars, painting and the agent's private messages come with the
// setup run and the update cycle.
#include "stub/MainWindow_win.h"

#include <windows.h>

#include "common/Utils.h"
#include "common/WndProcGuard_win.h"
#include "stub/RoleStandIns_win.h"
#include "stub/StubState.h"
#include "ui/LangStrings.h"

namespace {

constexpr UINT_PTR kTimerId = 1;
constexpr UINT kTimerMs = 1000;
constexpr int kWidth = 492;
constexpr int kHeight = 110;

HWND g_mainWindow = nullptr;
bool g_destroyed = false;  // ends the loop after the dispatch that set it

void DestroyMainWindow() {
  PostQuitMessage(0);
  g_destroyed = true;
}

LRESULT MainWindowBody(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      SetTimer(window, kTimerId, kTimerMs, nullptr);
      break;
    case WM_TIMER:
      if (ThisIs_AutoUpdateProg)
        AutoUpdateTimerTick(window);
      else
        RunSetupOnTimer(window);
      break;
    case WM_DESTROY:
      DestroyMainWindow();
      break;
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

}  // namespace

void MainWindow::WinMain() {
  const HINSTANCE instance = GetModuleHandleA(nullptr);
  g_destroyed = false;
  if (RegisterMainWindowClass(instance)) {
    const ScreenPoint at = CenterInWorkArea(kWidth, kHeight);
    const std::string title = GetLangStr(OwnPackage.LanguageBlock, "s0", "Torvix Installation Suite");
    g_mainWindow = CreateWindowExA(0, MainWindowClass.c_str(), title.c_str(), WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN,
                                   at.x, at.y, kWidth, kHeight, nullptr, nullptr, instance, nullptr);
  }
  if (g_mainWindow) {
    ShowWindow(g_mainWindow, SW_HIDE);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
      if (g_destroyed) break;
    }
    KillTimer(g_mainWindow, kTimerId);
  }
}
