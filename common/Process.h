// Process: finds running programs by the path of their executable and acts on
// them. It tells whether such a program runs, finds its main window and posts
// messages to it (the agent's private messages, WM_CLOSE, WM_QUIT),
// terminates it and waits until it has ended; it also waits for a window to
// go away. TAnalizer chooses the main window among a process's top-level
// windows.
//
// Matching a path P against a process: two texts are equal when, trimmed of
// blanks and control characters, they agree ignoring ASCII letter case; the
// double quotes around a path are removed first (every routine). A process
// matches when its full executable path equals P, or its short form equals
// the short form of P; the routines that only look (IsProgramRunning, the
// waits) also accept a process whose file name equals P, and count a process
// whose path cannot be read but whose file name is that of P as running: it
// may be the program, and must not be updated under its feet. The routines
// that act (messages, termination) act on a process only when its path
// matches, and on every such process.
//
// The first half is portable (Process.cpp, unit-tested on the host); the
// second half is Win32 (Process_win.cpp). Everything runs on the main
// thread; the waits dispatch the thread's messages and end at their time
// limit, at a stop request (common/StopRequest.h), at a predicate of the
// caller, or when they take a WM_QUIT off the queue (posted again).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct HWND__;

// ---------------------------------------------------------------------------
// Portable core.

// One entry of the system's process list.
struct ProcessEntry {
  uint32_t id = 0;
  std::string exeName;   // the file name the process list gives (always known)
  std::string fullPath;  // the whole path of the executable; empty when it cannot be read
};

// The text a path stands for: trimmed, without the double quotes around it.
std::string CleanProgramPath(const std::string& path);
// Trimmed of blanks and control characters, equal ignoring ASCII case.
bool SameProgramText(const std::string& a, const std::string& b);

// The short form of a path P when it has none (the file does not exist): a
// text that equals no real path.
extern const char kNoShortPath[];  // "*XX*"

// Whether the process is the program at path (already cleaned). shortPath is
// the short form of path, or kNoShortPath; shortOf gives the short form of
// another path (empty when it has none) and is asked only when needed.
// namesAccepted: the file name alone may match, and an unreadable process of
// that file name counts.
bool PathMatchesProcess(const ProcessEntry& process, const std::string& path, const std::string& shortPath,
                        const std::function<std::string(const std::string&)>& shortOf, bool namesAccepted);

// The windows the system's input method keeps in every thread with windows
// ("IME", "MSCTFIME UI"): they are no window of the program and take no
// part in the main-window choice.
bool IsInputMethodWindowClass(const std::string& className);

// The main-window choice for one process. Reset sets every field to zero; an
// analyser lives for one search only. Window handles are kept as numbers.
class TAnalizer {
 public:
  static constexpr int kCapacity = 2001;

  void Reset();
  void SetProcessId(uint32_t id) { processId_ = id; }
  uint32_t ProcessId() const { return processId_; }
  // Appends a window; a process with more windows than the capacity keeps
  // its first ones. false when full.
  bool Add(uintptr_t window);
  int Count() const { return count_; }
  uintptr_t Window(int i) const { return windows_[static_cast<size_t>(i)]; }
  uint16_t Score(int i) const { return scores_[static_cast<size_t>(i)]; }

  // Scores the windows: each one gets 1 for every listed window whose top
  // owner (topOwner, 0 for none) it is; that count is multiplied by 4; a
  // titled window gets 2 more, a visible one 1 more.
  void ScoreWindows(const std::function<uintptr_t(uintptr_t)>& topOwner,
                    const std::function<bool(uintptr_t)>& titled, const std::function<bool(uintptr_t)>& visible);
  // The first window with the highest score above 0; 0 when every score is 0.
  uintptr_t MainWindow() const;

 private:
  std::array<uintptr_t, kCapacity> windows_{};
  std::array<uint16_t, kCapacity> scores_{};
  int32_t count_ = 0;
  uint32_t processId_ = 0;
};

// How long a wait may last and what else ends it.
constexpr int64_t kDefaultWaitLimitMs = 120000;
constexpr int64_t kNoWaitLimit = -1;
struct WaitLimits {
  int64_t limitMs = kDefaultWaitLimitMs;  // kNoWaitLimit: until it ends or is stopped
  std::function<bool()> stopRequested;    // the caller's own reason to stop, besides StopRequested()
};

enum class WaitEnd {
  Ended,     // what was waited for has happened
  TimedOut,  // the limit passed first
  Stopped,   // a stop request, the caller's predicate or a WM_QUIT ended it
};
const char* WaitEndText(WaitEnd end);  // "ended", "timed out", "stopped"

// The process-wide stop request or the caller's predicate.
bool WaitShouldStop(const WaitLimits& limits);

// ---------------------------------------------------------------------------
// Win32.

// Every process of the system, in the order the system lists them.
std::vector<ProcessEntry> ProcessList();
// The matching processes, in list order; none for an empty path.
std::vector<ProcessEntry> FindProgramProcesses(const std::string& path, bool namesAccepted);
// The matching process listed last by the system; 0 when none.
uint32_t FindProgramProcess(const std::string& path, bool namesAccepted);
// A process runs from path (names accepted).
bool IsProgramRunning(const std::string& path);

// Waits while dispatching messages: first a pause of a second (a program
// asked to close needs a moment), then until no process matching path (names
// accepted) runs. Each process found is followed through its own handle,
// and the list is read again when they have ended, so an instance started
// meanwhile is waited for too.
WaitEnd WaitUntilProgramEnds(const std::string& path, const WaitLimits& limits = WaitLimits());

// The main window of the matching process listed last (path only), or of
// one process; nullptr when no window scores above 0.
HWND__* FindProgramMainWindow(const std::string& path);
HWND__* FindProcessMainWindow(uint32_t processId);
// The analyser filled and scored for one process (for diagnostics).
void AnalyzeProcessWindows(uint32_t processId, TAnalizer& analizer);

// Posts the message to the main window of every process matching path (path
// only); true when at least one window got it.
bool PostProcessMessage(const std::string& path, unsigned message, uintptr_t wParam, intptr_t lParam);
// WM_CLOSE, wParam 15, lParam 255.
bool CloseProgramWindow(const std::string& path);
// WM_QUIT, wParam 15, lParam 255, posted to the window like any message.
bool QuitProgramWindow(const std::string& path);
// Terminates every process matching path (path only) with exit code 0,
// writing a debug line for each ("PID=0" when none runs); true when there
// was one and every termination succeeded.
bool TerminateProgram(const std::string& path);

// While a window of that class and title (either may be empty, meaning any)
// exists: dispatch messages and sleep 100 ms. With neither given it returns
// at once. No time limit unless the caller gives one.
WaitEnd WaitWhileWindowExists(const std::string& className, const std::string& title,
                              const WaitLimits& limits = WaitLimits{kNoWaitLimit, nullptr});

// The last owner in the chain of owners of a window; nullptr when it has none.
HWND__* GetTopOwner(HWND__* window);
