// The main window's geometry and the rules of its two progress bars, apart
// from the window system: outer size, where each child sits (the label and
// the activity bar change sides for right-to-left charsets), the activity
// counter's cycle, the range the main bar is given, what the bars show after
// each progress report and how often they repaint. Portable.
#pragma once

#include <cstdint>

constexpr int MainWindowWidth = 492;
constexpr int MainWindowHeight = 110;
// The program icon is painted here, left of the status line.
constexpr int MainIconLeft = 18;
constexpr int MainIconTop = 20;
// The activity bar runs 0..ActivityBarMax and starts over.
constexpr int ActivityBarMax = 5;

struct ChildPlace {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

// Client positions of the three children for the package's charset.
ChildPlace StatusLabelPlace(int charset);
ChildPlace MainBarPlace();
ChildPlace ActivityBarPlace(int charset);

// The activity counter after one advance: 0..5, then 0 again.
int NextActivityCount(int counter);

// A bound or position for the progress control's 32-bit range: counts past
// 65,535 stay as they are, anything beyond a 32-bit int is held at its limit.
int ProgressValue(int64_t value);

// What the two bars show, report by report (the rules of UpdateProgress).
// Kind 0 starts over: main bar 0..high at position (held within the range)
// with step, activity bar at 0. Kind 1 moves the main bar one step (a step
// past either end starts over at 0, as the control's own step does), or with
// a step argument above 1 that many steps, held within the range; and the
// activity bar one place in its cycle. Other kinds change nothing. The
// first values are the progress control's own.
struct TProgressModel {
  int high = 100;
  int position = 0;
  int step = 10;
  int activity = 0;

  void Report(int kind, int64_t high, int64_t position, int64_t step);
  // The main bar has reached its end: the final state of a phase.
  bool Full() const { return high > 0 && position >= high; }
};

// While reports stream in, the bars repaint at most this often (25 times a
// second); the last state of a burst shows at the latest this long after it.
constexpr int ProgressRepaintMs = 40;
