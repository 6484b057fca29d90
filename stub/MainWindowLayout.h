// The main window's geometry and the rules of its two progress bars, apart
// from the window system: outer size, where each child sits (the label and
// the activity bar change sides for right-to-left charsets), the activity
// counter's cycle and the range the main bar is given. Portable.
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
