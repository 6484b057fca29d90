// Process, Win32 part: the process list from a toolhelp snapshot with each
// executable's whole path, the main window of a process, messages,
// termination and the waits. See Process.h.
//
// A process's path comes from QueryFullProcessImageName, which answers for
// any process the caller may query, 32 or 64 bits, at any length; the
// snapshot names the file of every process, also of one that cannot be
// opened.
#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <vector>

#include "common/Files.h"
#include "common/Process.h"
#include "common/Utils.h"
#include "common/VelDebug.h"
#include "common/WinHandle_win.h"

namespace {

// Paths longer than this do not exist on the system.
constexpr DWORD kLongestPath = 32768;
constexpr int64_t kFirstPauseMs = 1000;     // before the first look, as a closed program needs a moment
constexpr int64_t kBlindRescanMs = 1000;    // a process that cannot be waited on is looked for again
constexpr int64_t kSliceMs = 100;           // the stop request is looked at this often
constexpr int64_t kWindowPollMs = 100;

std::string ImagePath(HANDLE process) {
  for (DWORD size = MAX_PATH + 1; size <= kLongestPath * 2; size *= 2) {
    std::vector<char> buf(size);
    DWORD n = size;
    if (QueryFullProcessImageNameA(process, 0, buf.data(), &n)) return std::string(buf.data(), n);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) break;
  }
  return std::string();
}

std::string FullImagePath(DWORD id) {
  UniqueHandle h(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id));
  return h ? ImagePath(h.get()) : std::string();
}

// The short form of a path; empty when it has none.
std::string ShortPathOf(const std::string& path) {
  if (path.empty()) return std::string();
  std::vector<char> buf(MAX_PATH + 1);
  for (int tries = 0; tries < 3; ++tries) {
    const DWORD n = GetShortPathNameA(path.c_str(), buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return std::string();
    if (n < buf.size()) return std::string(buf.data(), n);
    buf.resize(n + 1);
  }
  return std::string();
}

std::string ShortFormOfProgram(const std::string& path) {
  const std::string s = ShortPathOf(path);
  return s.empty() ? std::string(kNoShortPath) : s;
}

// Opens a process found in the list with the given rights, but only while it
// is still the process that was listed (an id may be reused).
UniqueHandle OpenListedProcess(const ProcessEntry& p, DWORD rights) {
  UniqueHandle h(OpenProcess(rights | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, p.id));
  if (!h || p.fullPath.empty() || !SameProgramText(ImagePath(h.get()), p.fullPath)) return UniqueHandle();
  return h;
}

// Dispatches the pending messages; false when a WM_QUIT came (posted again)
// or a stop was asked for.
bool DispatchAndGoOn(const WaitLimits& limits) {
  if (!YieldX(0)) return false;
  return !WaitShouldStop(limits);
}

// Sleeps until the input queue has something or a handle is signalled.
void SleepSlice(const std::vector<HANDLE>& handles, int64_t ms) {
  const DWORD count = static_cast<DWORD>(std::min<size_t>(handles.size(), MAXIMUM_WAIT_OBJECTS - 1));
  MsgWaitForMultipleObjectsEx(count, count ? handles.data() : nullptr, static_cast<DWORD>(std::max<int64_t>(ms, 0)),
                              QS_ALLINPUT, MWMO_INPUTAVAILABLE);
}

int64_t SliceUntil(int64_t until) {
  if (until < 0) return kSliceMs;
  return std::min<int64_t>(kSliceMs, until - MilliTicks());
}

bool Passed(int64_t until) { return until >= 0 && MilliTicks() >= until; }

// Dispatching messages until the time has come. Ended, or Stopped.
WaitEnd PauseWithMessages(int64_t until, const WaitLimits& limits) {
  for (;;) {
    if (!DispatchAndGoOn(limits)) return WaitEnd::Stopped;
    if (Passed(until)) return WaitEnd::Ended;
    SleepSlice({}, SliceUntil(until));
  }
}

// Until every handle is signalled (Ended), the time has come (TimedOut) or
// the wait is stopped.
WaitEnd WaitForHandles(std::vector<UniqueHandle>& handles, int64_t until, const WaitLimits& limits) {
  for (;;) {
    if (!DispatchAndGoOn(limits)) return WaitEnd::Stopped;
    handles.erase(std::remove_if(handles.begin(), handles.end(),
                                 [](const UniqueHandle& h) { return WaitForSingleObject(h.get(), 0) != WAIT_TIMEOUT; }),
                  handles.end());
    if (handles.empty()) return WaitEnd::Ended;
    if (Passed(until)) return WaitEnd::TimedOut;
    std::vector<HANDLE> raw;
    for (const UniqueHandle& h : handles) raw.push_back(h.get());
    SleepSlice(raw, SliceUntil(until));
  }
}

struct WindowCollection {
  DWORD processId;
  TAnalizer* analizer;
};

BOOL CALLBACK CollectProcessWindow(HWND w, LPARAM lp) {
  auto* c = reinterpret_cast<WindowCollection*>(lp);
  DWORD owner = 0;
  GetWindowThreadProcessId(w, &owner);
  if (owner != c->processId) return TRUE;
  char cls[32] = {};
  GetClassNameA(w, cls, sizeof cls);
  if (!IsInputMethodWindowClass(cls)) c->analizer->Add(reinterpret_cast<uintptr_t>(w));
  return TRUE;  // the windows beyond the analyser's capacity are ignored
}

HWND AsWindow(uintptr_t w) { return reinterpret_cast<HWND>(w); }

}  // namespace

// --- the process list ------------------------------------------------------------

std::vector<ProcessEntry> ProcessList() {
  std::vector<ProcessEntry> list;
  UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return list;
  PROCESSENTRY32 entry = {};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32First(snapshot.get(), &entry); more; more = Process32Next(snapshot.get(), &entry)) {
    ProcessEntry p;
    p.id = entry.th32ProcessID;
    p.exeName = entry.szExeFile;
    p.fullPath = FullImagePath(entry.th32ProcessID);
    list.push_back(std::move(p));
  }
  return list;
}

std::vector<ProcessEntry> FindProgramProcesses(const std::string& path, bool namesAccepted) {
  std::vector<ProcessEntry> found;
  const std::string p = CleanProgramPath(path);
  if (p.empty()) return found;
  const std::string shortPath = ShortFormOfProgram(p);
  for (ProcessEntry& e : ProcessList())
    if (PathMatchesProcess(e, p, shortPath, ShortPathOf, namesAccepted)) found.push_back(std::move(e));
  return found;
}

uint32_t FindProgramProcess(const std::string& path, bool namesAccepted) {
  const std::vector<ProcessEntry> found = FindProgramProcesses(path, namesAccepted);
  return found.empty() ? 0 : found.back().id;
}

bool IsProgramRunning(const std::string& path) { return !FindProgramProcesses(path, true).empty(); }

// --- waits --------------------------------------------------------------------------

WaitEnd WaitUntilProgramEnds(const std::string& path, const WaitLimits& limits) {
  const std::string p = CleanProgramPath(path);
  const int64_t start = MilliTicks();
  const int64_t until = limits.limitMs < 0 ? -1 : start + limits.limitMs;
  const int64_t firstLook = until < 0 ? start + kFirstPauseMs : std::min(until, start + kFirstPauseMs);
  if (PauseWithMessages(firstLook, limits) == WaitEnd::Stopped) return WaitEnd::Stopped;
  for (;;) {
    const std::vector<ProcessEntry> running = FindProgramProcesses(p, true);
    if (running.empty()) return WaitEnd::Ended;
    if (WaitShouldStop(limits)) return WaitEnd::Stopped;
    if (Passed(until)) return WaitEnd::TimedOut;
    // Each instance is followed through its own handle; one that cannot be
    // opened is looked for again in a while.
    std::vector<UniqueHandle> handles;
    bool blind = false;
    for (const ProcessEntry& e : running) {
      UniqueHandle h = OpenListedProcess(e, SYNCHRONIZE);
      if (h) handles.push_back(std::move(h));
      else blind = true;
    }
    const int64_t roundEnd = blind ? (until < 0 ? MilliTicks() + kBlindRescanMs
                                                : std::min(until, MilliTicks() + kBlindRescanMs))
                                   : until;
    const WaitEnd e = handles.empty() ? PauseWithMessages(roundEnd, limits) : WaitForHandles(handles, roundEnd, limits);
    if (e == WaitEnd::Stopped) return WaitEnd::Stopped;
  }
}

WaitEnd WaitWhileWindowExists(const std::string& className, const std::string& title, const WaitLimits& limits) {
  // Neither given would match any window and never end.
  if (className.empty() && title.empty()) return WaitEnd::Ended;
  const char* cls = className.empty() ? nullptr : className.c_str();
  const char* caption = title.empty() ? nullptr : title.c_str();
  const int64_t until = limits.limitMs < 0 ? -1 : MilliTicks() + limits.limitMs;
  while (FindWindowA(cls, caption) != nullptr) {
    if (WaitShouldStop(limits)) return WaitEnd::Stopped;
    if (Passed(until)) return WaitEnd::TimedOut;
    if (!YieldX(kWindowPollMs)) return WaitEnd::Stopped;
  }
  return WaitEnd::Ended;
}

// --- windows ------------------------------------------------------------------------

HWND GetTopOwner(HWND window) {
  HWND owner = window ? GetWindow(window, GW_OWNER) : nullptr;
  // A chain of owners is short; the bound only guards against a cycle.
  for (int depth = 0; owner && depth < 1000; ++depth) {
    const HWND next = GetWindow(owner, GW_OWNER);
    if (!next) break;
    owner = next;
  }
  return owner;
}

void AnalyzeProcessWindows(uint32_t processId, TAnalizer& analizer) {
  analizer.Reset();
  analizer.SetProcessId(processId);
  if (processId == 0) return;
  WindowCollection c{processId, &analizer};
  EnumWindows(CollectProcessWindow, reinterpret_cast<LPARAM>(&c));
  analizer.ScoreWindows([](uintptr_t w) { return reinterpret_cast<uintptr_t>(GetTopOwner(AsWindow(w))); },
                        [](uintptr_t w) { return !GetWindowTextString(AsWindow(w)).empty(); },
                        [](uintptr_t w) { return IsWindowVisible(AsWindow(w)) != FALSE; });
}

HWND FindProcessMainWindow(uint32_t processId) {
  auto analizer = std::make_unique<TAnalizer>();  // 20 KiB: not on the stack
  AnalyzeProcessWindows(processId, *analizer);
  return AsWindow(analizer->MainWindow());
}

HWND FindProgramMainWindow(const std::string& path) {
  return FindProcessMainWindow(FindProgramProcess(path, false));
}

bool PostProcessMessage(const std::string& path, unsigned message, uintptr_t wParam, intptr_t lParam) {
  bool posted = false;
  for (const ProcessEntry& e : FindProgramProcesses(path, false)) {
    const HWND w = FindProcessMainWindow(e.id);
    if (w && PostMessageA(w, message, static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam))) posted = true;
  }
  return posted;
}

bool CloseProgramWindow(const std::string& path) { return PostProcessMessage(path, WM_CLOSE, 15, 255); }

bool QuitProgramWindow(const std::string& path) { return PostProcessMessage(path, WM_QUIT, 15, 255); }

bool TerminateProgram(const std::string& path) {
  const std::string p = CleanProgramPath(path);
  const std::vector<ProcessEntry> found = FindProgramProcesses(p, false);
  const std::string exists = BoolText(FileExists(p));
  if (found.empty()) {
    DebugChannel() << "PID=0\t   Exists=" << exists << "\t  >" << p << "<" << std::endl;
    return false;
  }
  bool all = true;
  for (const ProcessEntry& e : found) {
    DebugChannel() << "PID=" << e.id << "\t   Exists=" << exists << "\t  >" << p << "<" << std::endl;
    UniqueHandle h = OpenListedProcess(e, PROCESS_TERMINATE);
    if (!h || !TerminateProcess(h.get(), 0)) all = false;
  }
  return all;
}
