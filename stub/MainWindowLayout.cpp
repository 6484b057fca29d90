/*
 * Plain arithmetic behind the main window: where each child sits for the charset, how the activity
 * counter wraps, how 64-bit counts are clamped into the progress control's int range, and how the
 * progress model changes on each report.
 */
#include "stub/MainWindowLayout.h"

#include <cstdint>
#include <limits>

#include "ui/LangStrings.h"

ChildPlace StatusLabelPlace(int charset) { return {IsRightToLeftCharset(charset) ? 122 : 70, 20, 340, 18}; }

ChildPlace MainBarPlace() { return {70, 38, 392, 13}; }

ChildPlace ActivityBarPlace(int charset) { return {IsRightToLeftCharset(charset) ? 70 : 416, 20, 46, 13}; }

// Example: 5 gives 6, which is past ActivityBarMax, so the result is 0.
int NextActivityCount(int counter) {
  const int next = counter + 1;
  return next > ActivityBarMax || next < 0 ? 0 : next;
}

int ProgressValue(int64_t value) {
  constexpr int64_t low = std::numeric_limits<int32_t>::min();
  constexpr int64_t high = std::numeric_limits<int32_t>::max();
  return static_cast<int>(value < low ? low : value > high ? high : value);
}

// Kind 0 clamps the position into 0..high, or to 0 when high is not positive. Kind 1 with a step
// argument of 1 or less uses the stored step, so that argument's sign and zero are ignored.
void TProgressModel::Report(int kind, int64_t newHigh, int64_t newPosition, int64_t newStep) {
  if (kind == 0) {
    high = ProgressValue(newHigh);
    const int64_t top = high > 0 ? high : 0;
    position = static_cast<int>(newPosition < 0 ? 0 : newPosition > top ? top : newPosition);
    step = ProgressValue(newStep);
    activity = 0;
  } else if (kind == 1) {
    if (newStep > 1) {
      // Several steps reported at once (a download's large read): the bar
      // moves by all of them and stops at its ends.
      const int64_t next = int64_t{position} + newStep * step;
      const int64_t top = high > 0 ? high : 0;
      position = static_cast<int>(next < 0 ? 0 : next > top ? top : next);
    } else {
      const int64_t next = int64_t{position} + step;
      // Unlike the multi-step path, going past either end restarts at 0: position 95, step 10 and
      // high 100 give 0.
      position = next < 0 || next > high ? 0 : static_cast<int>(next);
    }
    activity = NextActivityCount(activity);
  }
}
