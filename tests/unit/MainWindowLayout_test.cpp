#include "stub/MainWindowLayout.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

bool Same(const ChildPlace& a, const ChildPlace& b) {
  return a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height;
}

}  // namespace

TEST(MainWindowLayout, LabelAndActivityBarChangeSidesForHebrewAndArabic) {
  struct Case {
    int charset;
    int labelLeft;
    int activityLeft;
  };
  const Case cases[] = {{0, 70, 416}, {1, 70, 416}, {176, 70, 416}, {177, 122, 70}, {178, 122, 70}, {179, 70, 416}};
  for (const Case& c : cases) {
    EXPECT_TRUE(Same(StatusLabelPlace(c.charset), {c.labelLeft, 20, 340, 18})) << c.charset;
    EXPECT_TRUE(Same(ActivityBarPlace(c.charset), {c.activityLeft, 20, 46, 13})) << c.charset;
    EXPECT_TRUE(Same(MainBarPlace(), {70, 38, 392, 13}));
  }
}

TEST(MainWindowLayout, ActivityCounterCyclesThroughZeroToFive) {
  std::vector<int> seen;
  int counter = 0;
  for (int i = 0; i < 7; ++i) seen.push_back(counter = NextActivityCount(counter));
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5, 0, 1}));
  EXPECT_EQ(NextActivityCount(-7), 0);  // a stray value starts the cycle over
}

TEST(MainWindowLayout, ProgressValuesKeepCountsAbove16Bits) {
  EXPECT_EQ(ProgressValue(65535), 65535);
  EXPECT_EQ(ProgressValue(65536), 65536);
  EXPECT_EQ(ProgressValue(200000), 200000);
  EXPECT_EQ(ProgressValue(int64_t{1} << 40), 2147483647);
  EXPECT_EQ(ProgressValue(-(int64_t{1} << 40)), -2147483647 - 1);
}
