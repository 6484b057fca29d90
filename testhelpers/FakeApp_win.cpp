// FakeApp: a stand-in for an installed product's program, for the tests of
// finding, closing, terminating and waiting for a program.
//
//   FakeApp.exe LOGFILE [MODE]
//   FakeApp.exe              (as a program started again after an update:
//                            LOGFILE is its own path followed by ".log")
//
// MODE:
//   close     (default) a titled, visible main window; ends on WM_CLOSE or WM_QUIT
//   ignore    the same window, but WM_CLOSE and WM_QUIT change nothing
//   hidden    only a hidden, untitled, unowned window; ends on WM_CLOSE or WM_QUIT
//   dialogs   the main window ("FakeApp Main") owning two titled, visible
//             dialogs ("FakeApp Dialog 1" and "2"); ends on WM_CLOSE or WM_QUIT
//   nowindow  no window at all
//
// Appends one line per event to LOGFILE (written through at once):
//   "start PID MODE", "ready" (its windows exist), "WM_CLOSE WP LP TITLE"
//   (TITLE of the window it reached, "-" when untitled), "WM_QUIT WP LP",
//   "end REASON" (close, quit, stop, lifetime).
// It also ends, as a user closing it would, once the file LOGFILE.stop
// exists, and by itself after ten minutes so that nothing outlives a test.
#include <windows.h>

#include <cstdio>
#include <string>

#include "testhelpers/AppendLine_win.h"

namespace {

std::string g_log;
std::string g_mode;
HWND g_main = nullptr;
bool g_closing = false;  // it took a WM_CLOSE and quits by itself
constexpr DWORD kLifetimeMs = 600000;

void LogLine(const std::string& line) { AppendLine(g_log, line); }

int End(const std::string& reason, int code) {
  LogLine("end " + reason);
  return code;
}

bool StopFileExists() { return GetFileAttributesA((g_log + ".stop").c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string TitleOf(HWND w) {
  char title[256] = {};
  GetWindowTextA(w, title, sizeof title);
  return title[0] ? title : "-";
}

LRESULT CALLBACK AppProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_CLOSE) {
    LogLine("WM_CLOSE " + std::to_string(wp) + " " + std::to_string(lp) + " " + TitleOf(w));
    if (g_mode == "ignore") return 0;
    g_closing = true;
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcA(w, m, wp, lp);
}

HWND MakeWindow(const char* title, DWORD style, HWND owner, int x, int y) {
  return CreateWindowExA(0, "FakeAppWindow", title, style, x, y, 320, 200, owner, nullptr, GetModuleHandleA(nullptr),
                         nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, sizeof self);
    g_log = std::string(self) + ".log";
  } else {
    g_log = argv[1];
  }
  g_mode = argc > 2 ? argv[2] : "close";
  LogLine("start " + std::to_string(GetCurrentProcessId()) + " " + g_mode);
  const DWORD started = GetTickCount();

  if (g_mode == "nowindow") {
    LogLine("ready");
    for (;;) {
      if (StopFileExists()) return End("stop", 0);
      if (GetTickCount() - started > kLifetimeMs) return End("lifetime", 0);
      Sleep(100);
    }
  }

  WNDCLASSA wc = {};
  wc.lpfnWndProc = AppProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
  wc.lpszClassName = "FakeAppWindow";
  RegisterClassA(&wc);
  const DWORD shown = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
  if (g_mode == "hidden") {
    g_main = MakeWindow("", WS_OVERLAPPEDWINDOW, nullptr, 0, 0);
  } else {
    g_main = MakeWindow(g_mode == "dialogs" ? "FakeApp Main" : "FakeApp", shown, nullptr, 40, 40);
    if (g_mode == "dialogs") {
      MakeWindow("FakeApp Dialog 1", WS_POPUP | WS_CAPTION | WS_VISIBLE, g_main, 120, 120);
      MakeWindow("FakeApp Dialog 2", WS_POPUP | WS_CAPTION | WS_VISIBLE, g_main, 200, 200);
    }
  }
  if (!g_main) return End("no window", 3);
  SetTimer(nullptr, 0, 100, nullptr);  // wakes the loop to look for the stop file
  LogLine("ready");

  MSG msg;
  for (;;) {
    const BOOL got = GetMessageA(&msg, nullptr, 0, 0);
    if (got == -1) break;
    if (got == 0) {
      if (g_closing) return End("close", 0);
      LogLine("WM_QUIT " + std::to_string(msg.wParam) + " " + std::to_string(msg.lParam));
      if (g_mode == "ignore") continue;
      return End("quit", 0);
    }
    if (msg.message == WM_TIMER && msg.hwnd == nullptr) {
      if (StopFileExists()) return End("stop", 0);
      if (GetTickCount() - started > kLifetimeMs) return End("lifetime", 0);
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return End("error", 1);
}
