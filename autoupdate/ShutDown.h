// ShutDown: an update must not run while the product's program runs.
// ShutDownRunningProgram finds the program the info file names
// (RunningProcess, with folder macros resolved against the installation's
// folders), gets it to end the way the info file chooses (ShutDownMethod,
// compared exactly), waits until it has ended and tells the caller whether
// the agent stopped it (so that it may start it again after the update) and
// whether the update may go on at all.
//
// No step waits for ever: the question loop and the wait each end at the
// limit of WaitLimits (two minutes by default), at a stop request
// (common/StopRequest.h), at the caller's predicate or at a WM_QUIT; the user
// may give up at the question. A program that has no window, refuses to
// close or cannot be terminated therefore ends the step with TimedOut, and
// the caller installs nothing.
//
// The rules are portable (ShutDown.cpp); what they ask of the system comes
// through ShutDownSystem, which the Win32 layer fills (ShutDown_win.cpp) and
// tests fake.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "common/Process.h"

enum class ShutDownMethod {
  MessageBox,    // "Issue a Message Box": ask the user to close it until it no longer runs; then wait
  WmClose,       // "Using WM_CLOSE": post WM_CLOSE to its main window; then wait
  WmQuit,        // "Using WM_QUIT": post WM_QUIT to its main window; then wait
  Terminate,     // "Using Terminate Process": terminate it; then wait
  DontShutDown,  // "Don't Shut Down": nothing, no wait
  Other,         // any other text, or none: no action, but wait
};
// Exact comparison, letter case included.
ShutDownMethod ShutDownMethodFromText(const std::string& text);

enum class ShutDownEnd {
  Ended,        // nothing runs from the program's path
  LeftRunning,  // "Don't Shut Down" and the program runs
  TimedOut,     // it still runs when the limit passed
  Cancelled,    // the user gave up at the question
  Stopped,      // a stop request (or WM_QUIT) ended the step
};
const char* ShutDownEndText(ShutDownEnd end);

struct ShutDownResult {
  std::string path;      // RunningProcess, expanded
  bool stopped = false;  // it ran when the step began and does not when it ends
  ShutDownEnd end = ShutDownEnd::Ended;
  // The update may go on: the program has ended, or it is to be left running.
  bool Proceed() const { return end == ShutDownEnd::Ended || end == ShutDownEnd::LeftRunning; }
};

// One showing of the question to close the program.
enum class CloseAnswer {
  Again,     // the user pressed OK: look again
  Cancel,    // the user gave up
  Closed,    // the program ended while the question was shown (it closed itself)
  TimedOut,  // the time given ran out
  Stopped,   // a stop request or WM_QUIT
};

// What the step asks of the system.
struct ShutDownSystem {
  std::function<bool(const std::string& path)> isRunning;
  std::function<bool(const std::string& path)> closeWindow;
  std::function<bool(const std::string& path)> quitWindow;
  std::function<bool(const std::string& path)> terminate;
  std::function<WaitEnd(const std::string& path, const WaitLimits& limits)> waitUntilEnds;
  // Shows the question (the message box's settings come from the installed
  // settings) for at most remainingMs (kNoWaitLimit: no limit).
  std::function<CloseAnswer(const std::string& message, const std::string& path, int64_t remainingMs,
                            const WaitLimits& limits)>
      askToClose;
  std::function<int64_t()> milliTicks;
  std::function<void(const std::string& line)> log;  // the agent log
  std::function<uint32_t()> processId;
};

// The question "s15" with PROG_NAME replaced by the program's file name.
std::string CloseQuestionText(const std::string& s15, const std::string& path);

ShutDownResult ShutDownRunningProgram(const ShutDownSystem& system, const WaitLimits& limits = WaitLimits());

// Win32: the step on this system (ShutDown_win.cpp).
ShutDownSystem SystemShutDownSystem();
ShutDownResult ShutDownRunningProgram(const WaitLimits& limits = WaitLimits());
// The question itself: mode 0 with the installed settings' attention
// caption, buttons and charset, OK and Cancel; it closes itself when the
// program ends, the time runs out or a stop is requested.
CloseAnswer AskToCloseProgram(const std::string& message, const std::string& path, int64_t remainingMs,
                              const WaitLimits& limits);
