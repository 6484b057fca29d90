// MainWindowProbe: looks at a launcher's main window from inside Wine for the
// end-to-end tests, and plays the monitor window an agent notifies.
//
//   MainWindowProbe describe CLASS [MS] [visible]
//       waits (default 30000 ms) for a top-level window of CLASS (and, with
//       "visible", until it is shown), then prints one JSON line: its rect,
//       the work area, style, title, visibility, and every child with its
//       class, client position, size, styles, text and, for progress bars,
//       range and position; exit code 1 when no window came
//   MainWindowProbe progress CLASS N [MS]
//       waits until the window's main progress bar stands at N or more;
//       prints the position; exit code 1 on time-out
//   MainWindowProbe watch CLASS STOPFILE
//       prints "watching", then looks at the window until STOPFILE exists and
//       prints {"seen":..,"visible":..} (was it there, was it ever shown)
//   MainWindowProbe send CLASS MESSAGE WPARAM LPARAM
//       sends the message (a number, or "reg:NAME" for a registered one) and
//       prints the result
//   MainWindowProbe monitor CLASS STOPFILE
//       makes a monitor window, registers it with wm_LocalMsg (1124) and a
//       message id of its own, prints "registered", and collects the
//       notifications until code 43 arrives or STOPFILE exists; prints them as
//       JSON, with whether code 50 carried the main window's handle
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

std::string Json(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 32 || c > 126) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string Field(const char* name, long long value) { return Json(name) + ":" + std::to_string(value); }
std::string Field(const char* name, const std::string& value) { return Json(name) + ":" + Json(value); }
std::string Flag(const char* name, bool value) { return Json(name) + ":" + (value ? "true" : "false"); }

std::string RectJson(const RECT& r) {
  return "{" + Field("left", r.left) + "," + Field("top", r.top) + "," + Field("right", r.right) + "," +
         Field("bottom", r.bottom) + "}";
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

HWND WaitForWindow(const std::string& cls, DWORD ms, bool visible) {
  const DWORD end = GetTickCount() + ms;
  for (;;) {
    HWND w = FindWindowA(cls.c_str(), nullptr);
    if (w && (!visible || IsWindowVisible(w))) return w;
    if (static_cast<LONG>(GetTickCount() - end) >= 0) return nullptr;
    Sleep(20);
  }
}

std::string ClassOf(HWND w) {
  char buf[256] = {};
  GetClassNameA(w, buf, sizeof buf);
  return buf;
}

std::string TextOf(HWND w) {
  char buf[1024] = {};
  GetWindowTextA(w, buf, sizeof buf);
  return buf;
}

// The main bar: the widest progress bar of the window.
HWND MainProgressBar(HWND parent) {
  HWND best = nullptr;
  LONG widest = -1;
  for (HWND c = nullptr; (c = FindWindowExA(parent, c, PROGRESS_CLASSA, nullptr)) != nullptr;) {
    RECT r;
    GetWindowRect(c, &r);
    if (r.right - r.left > widest) {
      widest = r.right - r.left;
      best = c;
    }
  }
  return best;
}

int Describe(const std::string& cls, DWORD ms, bool visible) {
  const HWND w = WaitForWindow(cls, ms, visible);
  if (!w) return 1;
  RECT rect, work, client;
  GetWindowRect(w, &rect);
  GetClientRect(w, &client);
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  std::string out = "{" + Flag("visible", IsWindowVisible(w) != FALSE) + "," + Field("title", TextOf(w)) + "," +
                    Field("style", GetWindowLongA(w, GWL_STYLE)) + "," + Field("exstyle", GetWindowLongA(w, GWL_EXSTYLE)) +
                    ",\"rect\":" + RectJson(rect) + ",\"work\":" + RectJson(work) + ",\"client\":" + RectJson(client) +
                    ",\"children\":[";
  bool first = true;
  for (HWND c = GetWindow(w, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    RECT r;
    GetWindowRect(c, &r);
    MapWindowPoints(nullptr, w, reinterpret_cast<POINT*>(&r), 2);
    const std::string childClass = ClassOf(c);
    std::string child = "{" + Field("class", childClass) + "," + Field("left", r.left) + "," + Field("top", r.top) +
                        "," + Field("width", r.right - r.left) + "," + Field("height", r.bottom - r.top) + "," +
                        Field("style", GetWindowLongA(c, GWL_STYLE)) + "," +
                        Field("exstyle", GetWindowLongA(c, GWL_EXSTYLE)) + "," +
                        Flag("visible", IsWindowVisible(c) != FALSE) + "," + Field("text", TextOf(c));
    if (lstrcmpiA(childClass.c_str(), PROGRESS_CLASSA) == 0) {
      child += "," + Field("low", SendMessageA(c, PBM_GETRANGE, TRUE, 0)) + "," +
               Field("high", SendMessageA(c, PBM_GETRANGE, FALSE, 0)) + "," +
               Field("pos", SendMessageA(c, PBM_GETPOS, 0, 0));
    }
    out += (first ? "" : ",") + child + "}";
    first = false;
  }
  Say(out + "]}");
  return 0;
}

int Progress(const std::string& cls, long target, DWORD ms) {
  const DWORD end = GetTickCount() + ms;
  for (;;) {
    const HWND w = FindWindowA(cls.c_str(), nullptr);
    const HWND bar = w ? MainProgressBar(w) : nullptr;
    const long pos = bar ? static_cast<long>(SendMessageA(bar, PBM_GETPOS, 0, 0)) : -1;
    if (pos >= target) {
      Say(std::to_string(pos));
      return 0;
    }
    if (static_cast<LONG>(GetTickCount() - end) >= 0) {
      Say(std::to_string(pos));
      return 1;
    }
    Sleep(10);
  }
}

int Watch(const std::string& cls, const std::string& stop) {
  Say("watching");
  bool seen = false, visible = false;
  while (!Exists(stop)) {
    for (HWND w = nullptr; (w = FindWindowExA(nullptr, w, cls.c_str(), nullptr)) != nullptr;) {
      seen = true;
      if (IsWindowVisible(w)) visible = true;
    }
    Sleep(5);
  }
  Say("{" + Flag("seen", seen) + "," + Flag("visible", visible) + "}");
  return 0;
}

int Send(const std::string& cls, const std::string& message, const char* wp, const char* lp) {
  const HWND w = WaitForWindow(cls, 30000, false);
  if (!w) return 1;
  const UINT id = message.compare(0, 4, "reg:") == 0 ? RegisterWindowMessageA(message.c_str() + 4)
                                                     : static_cast<UINT>(std::strtoul(message.c_str(), nullptr, 0));
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutA(w, id, std::strtoull(wp, nullptr, 0), std::strtoll(lp, nullptr, 0), SMTO_NORMAL, 30000,
                           &result))
    return 1;
  Say(std::to_string(static_cast<long long>(result)));
  return 0;
}

constexpr UINT kMonitorMessage = WM_APP + 7;

int Monitor(const std::string& cls, const std::string& stop) {
  const HWND target = WaitForWindow(cls, 30000, false);
  if (!target) return 1;
  WNDCLASSA wc = {};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "MainWindowProbeMonitor";
  RegisterClassA(&wc);
  const HWND me = CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, wc.hInstance,
                                  nullptr);
  PostMessageA(target, 1124, reinterpret_cast<WPARAM>(me), kMonitorMessage);
  Say("registered");
  std::vector<std::pair<long long, long long>> got;
  bool ended = false;
  const DWORD end = GetTickCount() + 60000;
  while (!ended && !Exists(stop) && static_cast<LONG>(GetTickCount() - end) < 0) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == kMonitorMessage) {
        got.emplace_back(static_cast<long long>(msg.wParam), static_cast<long long>(msg.lParam));
        if (msg.wParam == 43) ended = true;
      }
      DispatchMessageA(&msg);
    }
    Sleep(5);
  }
  std::string out = "{\"notifications\":[";
  bool handleMatches = false;
  for (size_t i = 0; i < got.size(); ++i) {
    out += (i ? "," : "") + std::string("[") + std::to_string(got[i].first) + "," +
           (got[i].first == 50 ? "0" : std::to_string(got[i].second)) + "]";
    if (got[i].first == 50 && got[i].second == reinterpret_cast<LONG_PTR>(target)) handleMatches = true;
  }
  Say(out + "]," + Flag("handle_matches", handleMatches) + "}");
  return 0;
}

int Usage() {
  std::fprintf(stderr, "usage: MainWindowProbe describe|progress|watch|send|monitor CLASS ...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string command = argv[1];
  const std::string cls = argv[2];
  if (command == "describe")
    return Describe(cls, argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 30000,
                    argc > 4 && std::string(argv[4]) == "visible");
  if (command == "progress" && argc > 3)
    return Progress(cls, std::strtol(argv[3], nullptr, 10), argc > 4 ? std::strtoul(argv[4], nullptr, 10) : 30000);
  if (command == "watch" && argc > 3) return Watch(cls, argv[3]);
  if (command == "send" && argc > 5) return Send(cls, argv[3], argv[4], argv[5]);
  if (command == "monitor" && argc > 3) return Monitor(cls, argv[3]);
  return Usage();
}
