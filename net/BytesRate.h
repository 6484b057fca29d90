// TBytesRate: turns the running totals of one download into the text its
// progress bar receives: the amount done and the total (bytes, KB or MB, the
// larger units with thousands separators) followed by the speed in KB/Sec
// over the last five reads, recomputed at most every 500 ms. Portable; the
// tick source is a parameter so the rules can be tested.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

constexpr int64_t KiloByte = 1024;
constexpr int64_t MegaByte = 1048576;

// value / unit with one decimal and "," between groups of three digits of
// the whole part: 4,567.8
std::string UnitsText(int64_t value, int64_t unit);

class TBytesRate {
 public:
  // Milliseconds of a monotonic clock (the system's tick count).
  using TickSource = std::function<uint32_t()>;

  // showMB wins over showKB. Without a tick source the steady clock is used.
  TBytesRate(bool showKB, bool showMB, TickSource ticks = nullptr);

  void Reset();
  // The text after one read of n bytes, done of total being in.
  std::string ProgressText(int64_t total, int64_t done, uint32_t n);
  // The speed after one read of n bytes; empty until five reads are in,
  // else the last value computed (a new one at most every 500 ms).
  std::string RateText(uint32_t n);

 private:
  static constexpr int kSamples = 5;

  uint32_t ticks_[kSamples] = {};  // oldest first
  uint32_t bytes_[kSamples] = {};
  bool showKB_;
  bool showMB_;
  std::string rateText_;
  uint32_t lastRateTime_ = 0;
  TickSource tickSource_;
};
