/*
 * Turns each progress call into one call of the stored callback (kind 0 with range and position,
 * kind 1 with text and step count), running the pump before and after.
 */
#include "ui/VelProgBar.h"

#include <utility>

TProgBar::TProgBar(TProgressProc progress, std::function<void()> pump)
    : progress_(std::move(progress)), pump_(std::move(pump)) {}

void TProgBar::SetProgress(int64_t position, int64_t maximum) { Report(0, maximum, position, 1, std::string()); }

void TProgBar::SetProgressText(const std::string& text) { Report(1, 0, 0, 0, text); }

void TProgBar::SetProgressText(const std::string& text, int64_t steps) {
  // A count of 1 or less sends step 0, the same as the one-argument form.
  Report(1, 0, 0, steps > 1 ? steps : 0, text);
}

void TProgBar::Report(int kind, int64_t high, int64_t position, int64_t step, const std::string& text) {
  if (pump_) pump_();
  if (progress_) progress_(kind, 0, high, position, step, text);
  if (pump_) pump_();
}
