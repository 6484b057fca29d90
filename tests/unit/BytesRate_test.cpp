#include "net/BytesRate.h"

#include <gtest/gtest.h>

namespace {

// A rate calculator on a clock the test moves.
struct Clocked {
  uint32_t now = 1000;
  TBytesRate rate;
  Clocked(bool kb, bool mb) : rate(kb, mb, [this] { return now; }) {}
  std::string At(uint32_t tick, int64_t total, int64_t done, uint32_t n) {
    now = tick;
    return rate.ProgressText(total, done, n);
  }
};

TEST(BytesRate, UnitsTextHasOneDecimalAndThousandsSeparators) {
  const struct {
    int64_t value, unit;
    const char* text;
  } cases[] = {
      {0, KiloByte, "0.0"},
      {512000, KiloByte, "500.0"},
      {2048000, KiloByte, "2,000.0"},
      {4677427, KiloByte, "4,567.8"},                                    // 4567.799
      {9876543LL * MegaByte + MegaByte / 5, MegaByte, "9,876,543.2"},
      {1023, KiloByte, "1.0"},                                           // rounded
      {5368709120LL, MegaByte, "5,120.0"},                               // past 32 bits
      {123, KiloByte, "0.1"},
  };
  for (const auto& c : cases) EXPECT_EQ(UnitsText(c.value, c.unit), c.text) << c.value;
}

TEST(BytesRate, TotalsInBytesKilobytesOrMegabytes) {
  EXPECT_EQ(Clocked(false, false).At(1, 100000, 40000, 10), "40000/100000 Bytes");
  EXPECT_EQ(Clocked(true, false).At(1, 2048000, 512000, 10), "500.0/2,000.0 KB");
  EXPECT_EQ(Clocked(true, true).At(1, 20 * MegaByte, 5 * MegaByte, 10), "5.0/20.0 MB");  // MB wins
  EXPECT_EQ(Clocked(false, false).At(1, 5000000000LL, 4999999999LL, 1), "4999999999/5000000000 Bytes");
}

TEST(BytesRate, SpeedFromTheFifthReadOverTheFourNewestReads) {
  Clocked c(true, false);
  // Four reads of 25,000 bytes over 1,000 ms make 97.66 KB/Sec.
  for (uint32_t t : {1000u, 1250u, 1500u, 1750u}) EXPECT_EQ(c.At(t, 2048000, 512000, 25000), "500.0/2,000.0 KB");
  EXPECT_EQ(c.At(2000, 2048000, 512000, 25000), "500.0/2,000.0 KB   -   97.66 KB/Sec");
  // Within 500 ms of that computation the text stays, whatever the reads.
  EXPECT_EQ(c.rate.RateText(1), "97.66");
  c.now = 2500;
  EXPECT_EQ(c.rate.RateText(1), "97.66");
  c.now = 2501;  // more than 500 ms later: computed again
  EXPECT_NE(c.rate.RateText(1), "97.66");
}

TEST(BytesRate, SpeedBelowOneSecondIsComputedInFloatingPoint) {
  Clocked c(false, false);
  for (uint32_t t : {10000u, 10010u, 10020u, 10030u}) c.At(t, 100000, 0, 1024);
  // 4 KiB in 40 ms: 100 KB/Sec, not a division by a whole 0 seconds.
  EXPECT_EQ(c.At(10040, 100000, 0, 1024), "0/100000 Bytes   -   100.00 KB/Sec");
}

TEST(BytesRate, NoSpeedWhenTheFiveReadsTookNoTimeAndResetStartsOver) {
  Clocked c(false, false);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(c.At(5000, 100, 50, 10), "50/100 Bytes");
  EXPECT_EQ(c.At(6000, 100, 50, 10), "50/100 Bytes   -   0.04 KB/Sec");  // 40 bytes in one second
  c.rate.Reset();
  c.now = 7000;
  EXPECT_EQ(c.rate.RateText(10), "");
}

}  // namespace
