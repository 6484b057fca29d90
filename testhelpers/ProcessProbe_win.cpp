// ProcessProbe: calls the launcher's process routines, the shut-down step and
// the news window from the command line, for the end-to-end tests. One
// "key=value" line per answer on standard output.
//
//   ProcessProbe running PATH            running=0|1          (IsProgramRunning)
//   ProcessProbe find PATH [names]       pid=N                (FindProgramProcess)
//   ProcessProbe list PATH [names]       match=PID|FULLPATH   (every matching process)
//   ProcessProbe short PATH              short=SHORTFORM
//   ProcessProbe mainwindow PATH         window=TITLE|SCORE|VISIBLE for each window of
//                                        the process, then main=TITLE ("none")
//   ProcessProbe close|quit|terminate PATH   result=0|1
//   ProcessProbe wait PATH [options]     wait=ended|timed out|stopped (WaitUntilProgramEnds)
//   ProcessProbe waitwindow CLASS TITLE [options]   wait=... (WaitWhileWindowExists;
//                                        "-" stands for an empty class or title)
//   ProcessProbe shutdown AGENTDIR [options]
//                                        ShutDownRunningProgram with the settings files
//                                        AGENTDIR\Product.original and AGENTDIR\Product.info,
//                                        the agent log on: path=..., stopped=0|1,
//                                        end=..., proceed=0|1
//   ProcessProbe inform [options]        ShowInformWindow: result=0|1
// Wait options: --limit MS (default: the routine's own), --stop-after MS (a
// stop request then), --quit-after MS (a WM_QUIT then; afterwards
// "quit=reposted" when it is in the queue again).
// Inform options: --title-hex, --button-hex, --text-hex, --address-hex
// (texts as hexadecimal bytes), --text-file FILE, --size W,H, --font
// NAME,POINTS,CHARSET (NAME may be empty), --owner (a window of its own owns
// it), --report (once the window is up: its client size, text and button
// rectangles, the text's face and height and length), --resize W,H (then the
// report again after resizing the window to W x H outer), --repeat N (show it
// N times in turn).
#include <windows.h>
#include <richedit.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "autoupdate/Settings.h"
#include "autoupdate/ShutDown.h"
#include "common/Process.h"
#include "common/StopRequest.h"
#include "common/Utils.h"
#include "common/VelDebug.h"
#include "ui/InformWindow.h"

namespace {

std::string FromHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16));
  return out;
}

void Line(const std::string& text) { std::printf("%s\n", text.c_str()); }

struct Options {
  std::vector<std::string> args;  // the positional ones
  int64_t limit = -2;             // -2: the routine's default
  int stopAfter = 0;
  int quitAfter = 0;
  std::string title = "New Version";
  std::string button = "Download";
  std::string text;
  std::string address;
  int width = 360;
  int height = 360;
  std::string face = "Tahoma";
  int points = 8;
  int charset = 0;
  bool owner = false;
  bool report = false;
  int resizeW = 0;
  int resizeH = 0;
  int repeat = 1;
};

bool Pair(const std::string& s, int& a, int& b) {
  const size_t comma = s.find(',');
  if (comma == std::string::npos) return false;
  a = std::atoi(s.substr(0, comma).c_str());
  b = std::atoi(s.substr(comma + 1).c_str());
  return true;
}

Options Parse(int argc, char** argv, int first) {
  Options o;
  for (int i = first; i < argc; ++i) {
    const std::string a = argv[i];
    const bool more = i + 1 < argc;
    if (a == "--limit" && more) o.limit = std::atoll(argv[++i]);
    else if (a == "--stop-after" && more) o.stopAfter = std::atoi(argv[++i]);
    else if (a == "--quit-after" && more) o.quitAfter = std::atoi(argv[++i]);
    else if (a == "--title-hex" && more) o.title = FromHex(argv[++i]);
    else if (a == "--button-hex" && more) o.button = FromHex(argv[++i]);
    else if (a == "--text-hex" && more) o.text = FromHex(argv[++i]);
    else if (a == "--address-hex" && more) o.address = FromHex(argv[++i]);
    else if (a == "--text-file" && more) {
      std::ifstream f(argv[++i], std::ios::binary);
      o.text.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    } else if (a == "--size" && more) Pair(argv[++i], o.width, o.height);
    else if (a == "--font" && more) {
      const std::string f = argv[++i];
      const size_t c1 = f.find(',');
      const size_t c2 = f.find(',', c1 + 1);
      o.face = f.substr(0, c1);
      o.points = std::atoi(f.substr(c1 + 1, c2 - c1 - 1).c_str());
      o.charset = std::atoi(f.substr(c2 + 1).c_str());
    } else if (a == "--owner") o.owner = true;
    else if (a == "--report") o.report = true;
    else if (a == "--resize" && more) Pair(argv[++i], o.resizeW, o.resizeH);
    else if (a == "--repeat" && more) o.repeat = std::atoi(argv[++i]);
    else o.args.push_back(a);
  }
  return o;
}

WaitLimits LimitsFrom(const Options& o) {
  WaitLimits l;
  if (o.limit != -2) l.limitMs = o.limit;
  return l;
}

void CALLBACK StopNow(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  Line("stop-requested");
  RequestStop();
}

void CALLBACK QuitNow(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  Line("quit-posted");
  PostQuitMessage(9);
}

void ArmTimers(const Options& o) {
  if (o.stopAfter > 0) SetTimer(nullptr, 0, static_cast<UINT>(o.stopAfter), StopNow);
  if (o.quitAfter > 0) SetTimer(nullptr, 0, static_cast<UINT>(o.quitAfter), QuitNow);
}

void ReportQuit(const Options& o) {
  if (o.quitAfter <= 0) return;
  MSG m;
  if (PeekMessageA(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) Line("quit=reposted " + std::to_string(m.wParam));
  else Line("quit=lost");
}

std::string Rect4(HWND parent, HWND w) {
  if (!w) return "none";
  RECT rc = {};
  GetWindowRect(w, &rc);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rc), 2);
  return std::to_string(rc.left) + "," + std::to_string(rc.top) + "," + std::to_string(rc.right - rc.left) + "," +
         std::to_string(rc.bottom - rc.top);
}

HWND ChildOfClass(HWND parent, const char* cls) {
  for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    char name[64] = {};
    GetClassNameA(c, name, sizeof name);
    if (lstrcmpiA(name, cls) == 0) return c;
  }
  return nullptr;
}

BOOL CALLBACK FindInform(HWND w, LPARAM lp) {
  char name[64] = {};
  GetClassNameA(w, name, sizeof name);
  if (lstrcmpA(name, "VelRichEditBox") == 0) {
    *reinterpret_cast<HWND*>(lp) = w;
    return FALSE;
  }
  return TRUE;
}

void ReportInform(HWND w, const char* prefix) {
  RECT rc = {};
  GetClientRect(w, &rc);
  RECT outer = {};
  GetWindowRect(w, &outer);
  const HWND text = ChildOfClass(w, "RICHEDIT");
  const HWND button = ChildOfClass(w, "Button");
  std::string p = prefix;
  Line(p + "outer=" + std::to_string(outer.right - outer.left) + "," + std::to_string(outer.bottom - outer.top));
  Line(p + "client=" + std::to_string(rc.right) + "," + std::to_string(rc.bottom));
  Line(p + "text=" + Rect4(w, text));
  Line(p + "button=" + Rect4(w, button));
  if (text) {
    CHARFORMATA cf = {};
    cf.cbSize = sizeof cf;
    SendMessageA(text, EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&cf));
    Line(p + "face=" + cf.szFaceName);
    Line(p + "height=" + std::to_string(cf.yHeight));
    GETTEXTLENGTHEX len = {GTL_NUMCHARS, CP_ACP};
    Line(p + "length=" + std::to_string(SendMessageA(text, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&len), 0)));
    Line(p + "limit=" + std::to_string(SendMessageA(text, EM_GETLIMITTEXT, 0, 0)));
  }
  if (button) {
    Line(p + "default=" + std::to_string((GetWindowLongA(button, GWL_STYLE) & 0xF) == BS_DEFPUSHBUTTON));
    Line(p + "focused=" + std::to_string(GetFocus() == button));
  }
}

int g_resizeW = 0;
int g_resizeH = 0;

void CALLBACK ReportLater(HWND, UINT, UINT_PTR id, DWORD) {
  HWND w = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), FindInform, reinterpret_cast<LPARAM>(&w));
  if (!w) return;  // not up yet
  KillTimer(nullptr, id);
  ReportInform(w, "");
  if (g_resizeW > 0) {
    SetWindowPos(w, nullptr, 0, 0, g_resizeW, g_resizeH, SWP_NOMOVE | SWP_NOZORDER);
    ReportInform(w, "resized-");
  }
  Line("reported");
}

int Inform(const Options& o) {
  HWND owner = nullptr;
  if (o.owner) {
    owner = CreateWindowExA(0, "Static", "Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr,
                            GetModuleHandleA(nullptr), nullptr);
  }
  if (o.report) {
    g_resizeW = o.resizeW;
    g_resizeH = o.resizeH;
    SetTimer(nullptr, 0, 200, ReportLater);
  }
  ArmTimers(o);
  for (int i = 0; i < o.repeat; ++i) {
    const bool r = ShowInformWindow(owner, o.title, o.button, o.text, o.address, o.width, o.height, o.face, o.points,
                                    o.charset);
    Line(std::string("result=") + (r ? "1" : "0"));
  }
  if (owner) Line(std::string("owner-enabled=") + (IsWindowEnabled(owner) ? "1" : "0"));
  ReportQuit(o);
  if (owner) DestroyWindow(owner);
  return 0;
}

int Shutdown(const Options& o) {
  const std::string dir = SetTrailingBackslash(o.args.at(1), true);
  SettingsAccess a;
  a.read = ReadIniString;
  a.write = WriteIniString;
  a.agentDir = [dir] { return dir; };
  a.infoFileName = [] { return std::string("Product.info"); };
  a.originalFileName = [] { return std::string("Product.original"); };
  a.localNow = LocalNow;
  SetSettingsAccess(a);
  EnableLog(true);
  ArmTimers(o);
  const ShutDownResult r = ShutDownRunningProgram(LimitsFrom(o));
  Line("path=" + r.path);
  Line(std::string("stopped=") + (r.stopped ? "1" : "0"));
  Line(std::string("end=") + ShutDownEndText(r.end));
  Line(std::string("proceed=") + (r.Proceed() ? "1" : "0"));
  ReportQuit(o);
  return 0;
}

int MainWindowReport(const std::string& path) {
  auto a = std::make_unique<TAnalizer>();
  AnalyzeProcessWindows(FindProgramProcess(path, false), *a);
  for (int i = 0; i < a->Count(); ++i) {
    const HWND w = reinterpret_cast<HWND>(a->Window(i));
    char cls[64] = {};
    GetClassNameA(w, cls, sizeof cls);
    Line("window=" + GetWindowTextString(w) + "|" + std::to_string(a->Score(i)) + "|" +
         (IsWindowVisible(w) ? "visible" : "hidden") + "|" + cls);
  }
  const HWND main = FindProgramMainWindow(path);
  Line("main=" + (main ? GetWindowTextString(main) : std::string("none")));
  return 0;
}

int Usage() {
  std::fprintf(stderr, "usage: ProcessProbe running|find|list|short|mainwindow|close|quit|terminate|wait|"
                       "waitwindow|shutdown|inform ...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  if (argc < 2) return Usage();
  const std::string cmd = argv[1];
  const Options o = Parse(argc, argv, 1);
  const std::string arg = o.args.size() > 1 ? o.args[1] : std::string();
  const bool names = o.args.size() > 2 && o.args[2] == "names";
  if (cmd == "running") {
    Line(std::string("running=") + (IsProgramRunning(arg) ? "1" : "0"));
  } else if (cmd == "find") {
    Line("pid=" + std::to_string(FindProgramProcess(arg, names)));
  } else if (cmd == "list") {
    for (const ProcessEntry& e : FindProgramProcesses(arg, names))
      Line("match=" + std::to_string(e.id) + "|" + e.fullPath);
  } else if (cmd == "short") {
    char buf[1024] = {};
    GetShortPathNameA(arg.c_str(), buf, sizeof buf);
    Line(std::string("short=") + buf);
  } else if (cmd == "mainwindow") {
    return MainWindowReport(arg);
  } else if (cmd == "close" || cmd == "quit" || cmd == "terminate") {
    const bool r = cmd == "close" ? CloseProgramWindow(arg) : cmd == "quit" ? QuitProgramWindow(arg) : TerminateProgram(arg);
    Line(std::string("result=") + (r ? "1" : "0"));
  } else if (cmd == "wait") {
    ArmTimers(o);
    Line(std::string("wait=") + WaitEndText(WaitUntilProgramEnds(arg, LimitsFrom(o))));
    ReportQuit(o);
  } else if (cmd == "waitwindow" && o.args.size() > 2) {
    const std::string cls = o.args[1] == "-" ? "" : o.args[1];
    const std::string title = o.args[2] == "-" ? "" : o.args[2];
    ArmTimers(o);
    WaitLimits l{kNoWaitLimit, nullptr};
    if (o.limit != -2) l.limitMs = o.limit;
    Line(std::string("wait=") + WaitEndText(WaitWhileWindowExists(cls, title, l)));
    ReportQuit(o);
  } else if (cmd == "shutdown" && o.args.size() > 1) {
    return Shutdown(o);
  } else if (cmd == "inform") {
    return Inform(o);
  } else {
    return Usage();
  }
  return 0;
}
