// ShutDown, Win32 part: the step on this system, and the question to close
// the program, which closes itself when the program has ended, the time has
// run out or a stop was requested. See ShutDown.h.
#include <windows.h>

#include <climits>

#include "autoupdate/Settings.h"
#include "autoupdate/ShutDown.h"
#include "common/Utils.h"
#include "common/VelDebug.h"
#include "ui/VelMsgBox.h"

namespace {

constexpr UINT kWatchMs = 500;

// The question being shown; one at a time, main thread only.
struct QuestionWatch {
  std::string path;
  int64_t until = -1;
  const WaitLimits* limits = nullptr;
  bool closedByWatch = false;
  CloseAnswer reason = CloseAnswer::Again;
};
QuestionWatch* g_watch = nullptr;

bool IsQuestionBox(HWND w) {
  char cls[32] = {};
  GetClassNameA(w, cls, sizeof cls);
  // The own box, or the system's box it falls back to.
  return lstrcmpA(cls, "VelMsgBox") == 0 || lstrcmpA(cls, "#32770") == 0;
}

BOOL CALLBACK CloseQuestionBox(HWND w, LPARAM) {
  if (IsQuestionBox(w) && IsWindowVisible(w)) PostMessageA(w, WM_CLOSE, 0, 0);
  return TRUE;
}

void CALLBACK WatchQuestion(HWND, UINT, UINT_PTR, DWORD) {
  try {
    if (!g_watch || g_watch->closedByWatch) return;
    CloseAnswer reason;
    if (WaitShouldStop(*g_watch->limits)) reason = CloseAnswer::Stopped;
    else if (g_watch->until >= 0 && MilliTicks() >= g_watch->until) reason = CloseAnswer::TimedOut;
    else if (!IsProgramRunning(g_watch->path)) reason = CloseAnswer::Closed;
    else return;
    g_watch->reason = reason;
    g_watch->closedByWatch = true;
    EnumThreadWindows(GetCurrentThreadId(), CloseQuestionBox, 0);
  } catch (...) {
    ReportCurrentException("WatchQuestion");
  }
}

// The watch timer for the time of one question.
class WatchTimer {
 public:
  explicit WatchTimer(QuestionWatch& watch) : id_(SetTimer(nullptr, 0, kWatchMs, WatchQuestion)) { g_watch = &watch; }
  ~WatchTimer() {
    if (id_) KillTimer(nullptr, id_);
    g_watch = nullptr;
  }
  WatchTimer(const WatchTimer&) = delete;
  WatchTimer& operator=(const WatchTimer&) = delete;

 private:
  UINT_PTR id_;
};

}  // namespace

CloseAnswer AskToCloseProgram(const std::string& message, const std::string& path, int64_t remainingMs,
                              const WaitLimits& limits) {
  if (g_watch) return CloseAnswer::Stopped;  // a question is already open further out
  QuestionWatch watch;
  watch.path = path;
  watch.until = remainingMs < 0 ? -1 : MilliTicks() + remainingMs;
  watch.limits = &limits;
  int result = 0;
  {
    WatchTimer timer(watch);
    std::string caption = GetMsgBoxAttention();
    std::string buttons = GetMsgBoxBtnText();
    FillMessageDefaults(MessageKind::Attention, caption, buttons);
    const int timeout = remainingMs < 0 ? 0 : static_cast<int>(Clamp64(remainingMs, 1, INT_MAX));
    result = ShowMessageBox(0, message, caption, buttons, GetMsgBoxCharSet(), kMbIconExclamation | kMbOkCancel,
                            timeout);
  }
  // A quit request the box took off the queue is posted again; it ends the step.
  if (!YieldX(0)) return CloseAnswer::Stopped;
  if (watch.closedByWatch) return watch.reason;
  if (WaitShouldStop(limits)) return CloseAnswer::Stopped;
  if (result == kIdOk) return watch.until >= 0 && MilliTicks() >= watch.until ? CloseAnswer::TimedOut : CloseAnswer::Again;
  return CloseAnswer::Cancel;  // Cancel, or the box closed by its close command
}

ShutDownSystem SystemShutDownSystem() {
  ShutDownSystem s;
  s.isRunning = IsProgramRunning;
  s.closeWindow = CloseProgramWindow;
  s.quitWindow = QuitProgramWindow;
  s.terminate = TerminateProgram;
  s.waitUntilEnds = [](const std::string& path, const WaitLimits& limits) { return WaitUntilProgramEnds(path, limits); };
  s.askToClose = AskToCloseProgram;
  s.milliTicks = MilliTicks;
  s.log = Log;
  s.processId = [] { return static_cast<uint32_t>(GetCurrentProcessId()); };
  return s;
}

ShutDownResult ShutDownRunningProgram(const WaitLimits& limits) {
  return ShutDownRunningProgram(SystemShutDownSystem(), limits);
}
