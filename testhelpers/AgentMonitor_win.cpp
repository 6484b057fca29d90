// AgentMonitor: a program that watches a running update agent the way a
// product's own tools would, for the end-to-end tests.
//
//   AgentMonitor watch LOGFILE
//       makes a window and writes its handle and the message id it wants the
//       notifications in as the first line ("window HWND MSG", decimal), so
//       that a test can register it with the plain agent's /WM_MSG=HWND:MSG;
//       then one line per notification ("notify CODE VALUE"). Ends when the
//       file LOGFILE.stop exists, or after ten minutes.
//   AgentMonitor send CLASS COMMAND VALUE
//       sends wm_AgentMsg (1125) with the command and its value to the
//       window of that class and prints "result N" (exit code 1 when there is
//       no such window)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "testhelpers/AppendLine_win.h"

namespace {

constexpr UINT kNotification = WM_APP + 7;
constexpr UINT kAgentMessage = 1125;
constexpr DWORD kLifetimeMs = 600000;

std::string g_log;

void LogLine(const std::string& line) { AppendLine(g_log, line); }

int Watch() {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "AgentMonitorWindow";
  RegisterClassA(&wc);
  const HWND me = CreateWindowExA(0, wc.lpszClassName, "Agent monitor", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                  wc.hInstance, nullptr);
  if (!me) return 1;
  LogLine("window " + std::to_string(reinterpret_cast<uintptr_t>(me)) + " " + std::to_string(kNotification));
  SetTimer(nullptr, 0, 100, nullptr);  // wakes the loop to look for the stop file
  const DWORD started = GetTickCount();
  const std::string stop = g_log + ".stop";
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    if (msg.message == kNotification)
      LogLine("notify " + std::to_string(static_cast<long long>(msg.wParam)) + " " +
              std::to_string(static_cast<long long>(msg.lParam)));
    if (GetFileAttributesA(stop.c_str()) != INVALID_FILE_ATTRIBUTES || GetTickCount() - started > kLifetimeMs) break;
    DispatchMessageA(&msg);
  }
  return 0;
}

int Send(const char* windowClass, const char* command, const char* value) {
  const HWND agent = FindWindowA(windowClass, nullptr);
  if (!agent) return 1;
  const LRESULT result = SendMessageA(agent, kAgentMessage, static_cast<WPARAM>(std::atoll(command)),
                                      static_cast<LPARAM>(std::atoll(value)));
  std::printf("result %d\n", static_cast<int>(result));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "watch" && argc == 3) {
    g_log = argv[2];
    return Watch();
  }
  if (mode == "send" && argc == 5) return Send(argv[2], argv[3], argv[4]);
  std::fprintf(stderr, "usage: AgentMonitor watch LOGFILE | send CLASS COMMAND VALUE\n");
  return 2;
}
