// The main window and its message loop. One small top-level window per
// launcher or agent, created hidden: the program icon, a status line, the
// main progress bar and the activity bar. Its class is registered under
// MainWindowClass (the single-instance key); timer 1 ticks every second: the
// launcher's first tick runs the setup run, an agent's every tick is a step
// of its update cycle. It also receives the private messages of
// stub/PrivateMessages.h and answers "QueryCancelAutoPlay" while volumes are
// read. This module owns the window's handles, the destroyed flag, the
// progress display (with the activity counter), the monitor registration and
// the one TProgBar.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "stub/MainWindowLayout.h"

class TProgBar;

// The program entry is the system's WinMain; this one lives in its own
// namespace because windows.h declares that name as a C function.
namespace MainWindow {

// Registers the class, creates the hidden window and runs the message loop
// until the run posts the quit message or the window is destroyed; then
// tidies up (timer, download, internet library, monitor).
void WinMain();

// The window and its children; nullptr before the window exists.
HWND Handle();
HWND StatusLabel();
HWND MainBar();
HWND ActivityBar();

// The window has been destroyed (a second close request, or the agent's
// shutdown): whatever runs nested inside the timer is to stop.
bool Destroyed();

}  // namespace MainWindow

// The progress callback of the extraction and of TProgBar. Kind 0 starts
// over: main bar 0..high at position with step, activity bar at 0. Kind 1
// advances the main bar one step and the activity bar one place in its
// cycle; with a step above 1 the main bar moves that many steps at once.
// The text is not shown; other kinds do nothing. Every report counts at
// once; the window's bars follow as TProgressDisplay below describes.
void UpdateProgress(int kind, int64_t low, int64_t high, int64_t position, int64_t step, const std::string& text);

// A pair of progress bars and what they are to show. Every report counts at
// once in the model; the bars follow at most every ProgressRepaintMs, since
// under load a repaint per file costs more than the file. The last state of a
// burst shows at the latest that long after it (a one-shot timer of the
// owner window, run by whatever pumps the messages), and a full main bar
// shows at once, so the final state of a phase is always on screen.
class TProgressDisplay {
 public:
  TProgressDisplay(HWND owner, HWND mainBar, HWND activityBar);
  ~TProgressDisplay();
  TProgressDisplay(const TProgressDisplay&) = delete;
  TProgressDisplay& operator=(const TProgressDisplay&) = delete;

  void Report(int kind, int64_t high, int64_t position, int64_t step);
  // The bars show the model now.
  void Show();
  const TProgressModel& Model() const { return model_; }

 private:
  static void CALLBACK OnTimer(HWND window, UINT message, UINT_PTR id, DWORD time);

  HWND owner_;
  HWND mainBar_;
  HWND activityBar_;
  TProgressModel model_;
  uint64_t shownAt_ = 0;
  bool pending_ = false;  // the timer is armed
};

// The same report applied to a given pair of bars at once, with the caller's
// model.
void ApplyProgress(HWND mainBar, HWND activityBar, TProgressModel& model, int kind, int64_t high, int64_t position,
                   int64_t step);

// The one progress object of the process, bound to UpdateProgress and made
// on the first call; downloads report through it.
TProgBar& EnsureProgressBar();

// Posts the registered monitor's message with the two values; nothing until
// a wm_LocalMsg has registered a window and a message id.
void NotifyMonitor(WPARAM wParam, LPARAM lParam);

// WM_CLOSE: the first request only asks a running download to stop (false);
// once the abort flag is set, a further request closes the window (true).
bool CloseMainWindow();

// WM_DESTROY: stops a download, removes the setup run's temporary folder,
// posts the quit message and ends the loop.
void DestroyMainWindow();
