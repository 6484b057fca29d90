// TProgBar: how a download reports its progress without knowing the window
// that shows it. Each report lets the window messages run before and after
// it, so the display repaints and a close request is seen during transfers.
#pragma once

#include <functional>
#include <string>

#include "package/UnPack.h"  // TProgressProc

class TProgBar {
 public:
  // pump runs one pass of the message pump (the main window passes one that
  // dispatches what is pending without sleeping); either may be empty.
  explicit TProgBar(TProgressProc progress, std::function<void()> pump = nullptr);

  // Kind 0: range 0 to maximum, at position, step 1.
  void SetProgress(int64_t position, int64_t maximum);
  // Kind 1: one step on, with the text.
  void SetProgressText(const std::string& text);
  // Kind 1 for several steps at once (a download that reads many chunks'
  // worth in one go): the step argument carries the count when above 1.
  void SetProgressText(const std::string& text, int64_t steps);

 private:
  void Report(int kind, int64_t high, int64_t position, int64_t step, const std::string& text);

  TProgressProc progress_;
  std::function<void()> pump_;
};
