// ShutDown, portable part: the method table, the question loop with its
// limits, the log and channel lines and the result. See ShutDown.h.
#include "autoupdate/ShutDown.h"

#include <ostream>

#include "autoupdate/Settings.h"
#include "common/Macros.h"
#include "common/Utils.h"
#include "common/VelDebug.h"

ShutDownMethod ShutDownMethodFromText(const std::string& text) {
  if (text == "Issue a Message Box") return ShutDownMethod::MessageBox;
  if (text == "Using WM_CLOSE") return ShutDownMethod::WmClose;
  if (text == "Using WM_QUIT") return ShutDownMethod::WmQuit;
  if (text == "Using Terminate Process") return ShutDownMethod::Terminate;
  if (text == "Don't Shut Down") return ShutDownMethod::DontShutDown;
  return ShutDownMethod::Other;
}

const char* ShutDownEndText(ShutDownEnd end) {
  switch (end) {
    case ShutDownEnd::Ended: return "ended";
    case ShutDownEnd::LeftRunning: return "left running";
    case ShutDownEnd::TimedOut: return "still running at the time limit";
    case ShutDownEnd::Cancelled: return "the user gave up";
    case ShutDownEnd::Stopped: return "stopped by a stop request";
  }
  return "?";
}

std::string CloseQuestionText(const std::string& s15, const std::string& path) {
  return ReplaceText(s15, "PROG_NAME", FileNamePart(path));
}

namespace {

// The method is read from the info file anew at every test, as another
// program may rewrite the file meanwhile.
ShutDownMethod Method() { return ShutDownMethodFromText(GetShutDownMethod()); }

ShutDownEnd FromWait(WaitEnd end) {
  switch (end) {
    case WaitEnd::Ended: return ShutDownEnd::Ended;
    case WaitEnd::TimedOut: return ShutDownEnd::TimedOut;
    case WaitEnd::Stopped: return ShutDownEnd::Stopped;
  }
  return ShutDownEnd::Stopped;
}

// Asks until the program no longer runs; Ended when it does not, otherwise
// how the asking ended.
ShutDownEnd AskUntilClosed(const ShutDownSystem& sys, const std::string& path, const WaitLimits& limits) {
  const std::string message = CloseQuestionText(GetAgentText("s15", ""), path);
  DebugChannel() << "s1=" << message << "<" << std::endl;
  const int64_t until = limits.limitMs < 0 ? -1 : sys.milliTicks() + limits.limitMs;
  while (sys.isRunning(path)) {
    if (WaitShouldStop(limits)) return ShutDownEnd::Stopped;
    const int64_t remaining = until < 0 ? kNoWaitLimit : until - sys.milliTicks();
    if (until >= 0 && remaining <= 0) return ShutDownEnd::TimedOut;
    switch (sys.askToClose(message, path, remaining, limits)) {
      case CloseAnswer::Again:
      case CloseAnswer::Closed: break;  // looked at again by the loop
      case CloseAnswer::Cancel: return ShutDownEnd::Cancelled;
      case CloseAnswer::TimedOut: return ShutDownEnd::TimedOut;
      case CloseAnswer::Stopped: return ShutDownEnd::Stopped;
    }
  }
  return ShutDownEnd::Ended;
}

}  // namespace

ShutDownResult ShutDownRunningProgram(const ShutDownSystem& sys, const WaitLimits& limits) {
  SetInstallDirs(GetTargetDir(), GetSharedDir(), GetAuxiliaryDir());
  ShutDownResult r;
  // The quotes around a stored path are no part of it, before or after the
  // folders are put in.
  r.path = CleanProgramPath(ExpandMacros(CleanProgramPath(GetRunningProcess()), "\\", true, true));
  const bool wasRunning = sys.isRunning(r.path);
  sys.log("Shut Down Process() - START  (" + r.path + ")  Method: " + GetShutDownMethod());

  ShutDownEnd end = ShutDownEnd::Ended;
  if (Method() == ShutDownMethod::MessageBox) end = AskUntilClosed(sys, r.path, limits);

  DebugChannel() << sys.processId() << " ==== PerformAutoUpdate-8 ====" << std::endl;
  if (end == ShutDownEnd::Ended) {
    if (Method() == ShutDownMethod::WmClose) sys.closeWindow(r.path);
    if (Method() == ShutDownMethod::WmQuit) sys.quitWindow(r.path);
    if (Method() == ShutDownMethod::Terminate) sys.terminate(r.path);
    if (Method() != ShutDownMethod::DontShutDown) end = FromWait(sys.waitUntilEnds(r.path, limits));
  }
  DebugChannel() << sys.processId() << " ==== PerformAutoUpdate-9 ====" << std::endl;

  const bool runningNow = sys.isRunning(r.path);
  if (end == ShutDownEnd::Ended && runningNow && Method() == ShutDownMethod::DontShutDown)
    end = ShutDownEnd::LeftRunning;
  r.end = end;
  if (!r.Proceed()) sys.log("Shut Down Process() - NOT SHUT DOWN: " + std::string(ShutDownEndText(end)));
  sys.log("Shut Down Process() - END");
  r.stopped = wasRunning && !runningNow;
  return r;
}
