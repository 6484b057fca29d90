// DownloadProbe: runs the launcher's download (HTTP_DownloadFile_Incremental
// over WinINet) with a real progress window, for the end-to-end tests and the
// download benchmark under Wine, and prints what came out:
//
//   DownloadProbe [--no-window] [--no-bar] [--log] [--data-out FILE] URL TARGET
//       downloads URL to TARGET ("-": into memory). The window, of class
//       "StubDownloadProbe" with the main window's title and bars, is shown
//       by the download once the transfer starts; closing it goes through the
//       main window's close handler, so the first close sets the abort flag.
//       --log writes the log beside this program (X_DownloadProbe.log);
//       --data-out writes the text of a memory download to FILE.
//       Lines: Error=..., DataSize=N, Range=N (the bar's maximum), Steps=N
//       (steps reported), Reports=N, Position=N (the bar's last position),
//       Shown=0|1, ServerErrorPage=0|1 and ErrorPageMessage=... (the error-page
//       check on the result), AbortSeconds=S (close request to the end, when
//       there was one), Seconds=S, PeakMemory=bytes.
//   DownloadProbe [--log] --size URL   Size=N (HTTP_GetFileSize)
//   DownloadProbe --connected          Connected=0|1, Reason=...
//   DownloadProbe --raw URL TARGET  the plain WinINet loop (1 MiB reads, no
//       bar, no checks) that limits any download here: Bytes=N, Seconds=S
// The exit code is 0 when the probe ran, 2 for bad arguments.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/Files.h"
#include "common/Utils.h"
#include "common/VelDebug.h"
#include "net/InetHTTP.h"
#include "net/ServerErrorPage.h"
#include "stub/MainWindowLayout.h"
#include "stub/MainWindow_win.h"
#include "ui/VelProgBar.h"
#include "testhelpers/PeakMemory_win.h"

namespace {

constexpr char kClass[] = "StubDownloadProbe";

struct Options {
  bool window = true;
  bool bar = true;
  std::string dataOut;
  std::string url;
  std::string target;  // empty: into memory
};

// Probe state, main thread only.
Options g_options;
HWND g_window = nullptr;
HWND g_mainBar = nullptr;
HWND g_activityBar = nullptr;
TProgressModel g_model;
long long g_steps = 0, g_reports = 0, g_range = 0;
double g_closeAt = 0;

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

std::string OneLine(std::string text) {
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';
  return text;
}

void RunDownload() {
  std::string data, error;
  TProgBar bar(
      [](int kind, int64_t, int64_t high, int64_t position, int64_t step, const std::string&) {
        if (kind == 0) g_range = high;
        if (kind == 1) {
          ++g_reports;
          g_steps += step > 1 ? step : 1;
        }
        ApplyProgress(g_mainBar, g_activityBar, g_model, kind, high, position, step);
      },
      [] { DispatchPendingMessages(); });
  const double start = Seconds();
  SetDownloadAbort(false);
  HTTP_DownloadFile_Incremental(g_options.window ? g_window : nullptr, g_options.url, g_options.target, data,
                                g_options.bar ? &bar : nullptr, error);
  const double end = Seconds();
  Say("Error=" + OneLine(error));
  Say("DataSize=" + std::to_string(data.size()));
  Say("Range=" + std::to_string(g_range));
  Say("Steps=" + std::to_string(g_steps));
  Say("Reports=" + std::to_string(g_reports));
  Say("Position=" + std::to_string(SendMessageA(g_mainBar, PBM_GETPOS, 0, 0)));
  Say(std::string("Shown=") + (IsWindowVisible(g_window) ? "1" : "0"));
  Say(std::string("ServerErrorPage=") + (IsServerErrorPage(g_options.target, data) ? "1" : "0"));
  std::string message;
  CheckServerErrorPage(g_options.target, data, g_options.url, "", message);
  Say("ErrorPageMessage=" + message);
  if (g_closeAt > 0) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "AbortSeconds=%.3f", end - g_closeAt);
    Say(buf);
  }
  char buf[64];
  std::snprintf(buf, sizeof buf, "Seconds=%.3f", end - start);
  Say(buf);
  Say("PeakMemory=" + std::to_string(PeakMemory()));
  if (!g_options.dataOut.empty()) WriteTextToFile(g_options.dataOut, data, 0, false);
}

LRESULT CALLBACK ProbeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_TIMER:
      KillTimer(window, 1);
      RunDownload();
      PostQuitMessage(0);
      return 0;
    case WM_CLOSE:
      if (g_closeAt == 0) g_closeAt = Seconds();
      if (!CloseMainWindow()) return 0;  // the first request only stops the download
      break;
    default:
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

void MakeWindow() {
  const HINSTANCE instance = GetModuleHandleA(nullptr);
  INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
  WNDCLASSA wc{};
  wc.lpfnWndProc = ProbeProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  wc.lpszClassName = kClass;
  RegisterClassA(&wc);
  const ScreenPoint at = CenterInWorkArea(MainWindowWidth, MainWindowHeight);
  g_window = CreateWindowExA(0, kClass, "Torvix Installation Suite", WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN, at.x,
                             at.y, MainWindowWidth, MainWindowHeight, nullptr, nullptr, instance, nullptr);
  const auto child = [&](const char* cls, DWORD style, const ChildPlace& p) {
    return CreateWindowExA(0, cls, "", WS_CHILD | style, p.left, p.top, p.width, p.height, g_window, nullptr,
                           instance, nullptr);
  };
  HWND label = child("Static", WS_VISIBLE, StatusLabelPlace(0));
  SetWindowTextA(label, "Downloading...");
  g_mainBar = child(PROGRESS_CLASSA, WS_VISIBLE, MainBarPlace());
  g_activityBar = child(PROGRESS_CLASSA, 0, ActivityBarPlace(0));
}

// The plain loop: what WinINet under this system delivers at best.
int RawDownload(const std::string& url, const std::string& target) {
  const HMODULE wininet = LoadLibraryA((SystemDir(true) + "WinINet.dll").c_str());
  if (!wininet) return 1;
  const auto proc = [&](const char* name) { return reinterpret_cast<void*>(GetProcAddress(wininet, name)); };
  using OpenFn = void*(WINAPI*)(const char*, DWORD, const char*, const char*, DWORD);
  using OpenUrlFn = void*(WINAPI*)(void*, const char*, const char*, DWORD, DWORD, DWORD_PTR);
  using ReadFn = BOOL(WINAPI*)(void*, void*, DWORD, DWORD*);
  using CloseFn = BOOL(WINAPI*)(void*);
  auto open = reinterpret_cast<OpenFn>(proc("InternetOpenA"));
  auto openUrl = reinterpret_cast<OpenUrlFn>(proc("InternetOpenUrlA"));
  auto read = reinterpret_cast<ReadFn>(proc("InternetReadFile"));
  auto close = reinterpret_cast<CloseFn>(proc("InternetCloseHandle"));
  const double start = Seconds();
  void* session = open("DownloadProbe", 0, nullptr, nullptr, 0);
  void* request = session ? openUrl(session, url.c_str(), nullptr, 0, 0x80000000u | 0x04000000u, 0) : nullptr;
  const HANDLE out = CreateFileA(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  std::vector<char> buffer(1 << 20);
  unsigned long long total = 0;
  DWORD got = 0, written = 0;
  while (request && out != INVALID_HANDLE_VALUE && read(request, buffer.data(), 1 << 20, &got) && got > 0) {
    WriteFile(out, buffer.data(), got, &written, nullptr);
    total += got;
  }
  if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
  if (request) close(request);
  if (session) close(session);
  char buf[96];
  std::snprintf(buf, sizeof buf, "Bytes=%llu\nSeconds=%.3f", total, Seconds() - start);
  Say(buf);
  Say("PeakMemory=" + std::to_string(PeakMemory()));
  return 0;
}

int Usage() {
  std::fprintf(stderr,
               "usage: DownloadProbe [--no-window] [--no-bar] [--log] [--data-out FILE] URL TARGET|-\n"
               "       DownloadProbe [--log] --size URL | --connected | --raw URL TARGET\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc), rest;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--no-window") g_options.window = false;
    else if (args[i] == "--no-bar") g_options.bar = false;
    else if (args[i] == "--log") EnableLog(true);
    else if (args[i] == "--data-out" && i + 1 < args.size()) g_options.dataOut = args[++i];
    else rest.push_back(args[i]);
  }
  if (rest.size() == 2 && rest[0] == "--size") {
    Say("Size=" + std::to_string(HTTP_GetFileSize(rest[1])));
    return 0;
  }
  if (rest.size() == 1 && rest[0] == "--connected") {
    std::string reason;
    const bool connected = IsInternetConnected(reason);
    Say(std::string("Connected=") + (connected ? "1" : "0"));
    Say("Reason=" + OneLine(reason));
    return 0;
  }
  if (rest.size() == 3 && rest[0] == "--raw") return RawDownload(rest[1], rest[2]);
  if (rest.size() != 2) return Usage();
  g_options.url = rest[0];
  g_options.target = rest[1] == "-" ? std::string() : rest[1];
  MakeWindow();
  SetTimer(g_window, 1, 50, nullptr);
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  UnloadWinINet();
  return 0;
}
