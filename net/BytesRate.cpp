/*
 * Turns the running totals of a download into progress text. UnitsText divides by a unit, prints
 * one decimal and groups the whole part. TBytesRate keeps a five-slot window of read times and
 * sizes, and every RateText call shifts it by one. ProgressText picks bytes, KB or MB for the
 * totals and appends the speed once RateText has one. Reset zeroes the window, so a speed appears
 * only after five more reads.
 */
#include "net/BytesRate.h"

#include <chrono>
#include <cstdio>
#include <utility>

namespace {

uint32_t SteadyTicks() {
  using namespace std::chrono;
  // Truncated to 32 bits, so the count wraps; the unsigned subtractions in RateText still give the
  // right span across a wrap.
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// "," between each group of three digits of the whole part.
std::string GroupThousands(const std::string& number) {
  const size_t sign = (!number.empty() && number[0] == '-') ? 1 : 0;
  size_t point = number.find('.');
  if (point == std::string::npos) point = number.size();
  std::string out = number;
  // Inserting from the point leftwards keeps the positions still to come valid, and the loop stops
  // three digits past the sign: "-1234567.8" becomes "-1,234,567.8".
  for (size_t at = point; at > sign + 3; at -= 3) out.insert(at - 3, ",");
  return out;
}

}  // namespace

std::string UnitsText(int64_t value, int64_t unit) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(value) / static_cast<double>(unit));
  return GroupThousands(buf);
}

TBytesRate::TBytesRate(bool showKB, bool showMB, TickSource ticks)
    : showKB_(showKB), showMB_(showMB), tickSource_(ticks ? std::move(ticks) : TickSource(&SteadyTicks)) {
  Reset();
}

void TBytesRate::Reset() {
  for (int i = 0; i < kSamples; ++i) ticks_[i] = bytes_[i] = 0;
  rateText_.clear();
  lastRateTime_ = 0;
}

std::string TBytesRate::RateText(uint32_t n) {
  const uint32_t now = tickSource_();
  for (int i = 0; i + 1 < kSamples; ++i) {
    ticks_[i] = ticks_[i + 1];
    bytes_[i] = bytes_[i + 1];
  }
  ticks_[kSamples - 1] = now;
  bytes_[kSamples - 1] = n;
  const uint32_t elapsed = now - ticks_[0];  // the span of the five samples
  uint64_t bytes = 0;
  // Five stamps span four intervals, so only the four newer reads came in during elapsed: stamps
  // 1000 to 1400 ms with 4096 bytes each give 16384 / 0.4 / 1024 = "40.00".
  for (int i = 1; i < kSamples; ++i) bytes += bytes_[i];  // the oldest is left out
  // ticks_[0] stays 0 until five reads are in; between updates the last text is returned
  // unchanged.
  if (ticks_[0] != 0 && elapsed != 0 && now - lastRateTime_ > 500) {
    lastRateTime_ = now;
    // In floating point: below one second a whole-number division of the
    // elapsed time would be 0.
    const double rate = static_cast<double>(bytes) / (elapsed / 1000.0) / 1024.0;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", rate);
    rateText_ = buf;
  }
  return rateText_;
}

std::string TBytesRate::ProgressText(int64_t total, int64_t done, uint32_t n) {
  std::string totals;
  if (showMB_) {
    totals = UnitsText(done, MegaByte) + "/" + UnitsText(total, MegaByte) + " MB";
  } else if (showKB_) {
    totals = UnitsText(done, KiloByte) + "/" + UnitsText(total, KiloByte) + " KB";
  } else {
    totals = std::to_string(done) + "/" + std::to_string(total) + " Bytes";
  }
  const std::string speed = RateText(n);
  return speed.empty() ? totals : totals + "   -   " + speed + " KB/Sec";
}
