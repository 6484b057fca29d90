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

TEST(MainWindowLayout, ProgressModelCountsEveryReport) {
  TProgressModel m;
  EXPECT_EQ(m.high, 100);  // the control's own first values
  EXPECT_EQ(m.step, 10);
  m.Report(0, 70000, 3, 1);
  EXPECT_EQ(m.high, 70000);
  EXPECT_EQ(m.position, 3);
  std::vector<int> activity;
  for (int i = 0; i < 7; ++i) {
    m.Report(1, 0, 0, 0);
    activity.push_back(m.activity);
  }
  EXPECT_EQ(activity, (std::vector<int>{1, 2, 3, 4, 5, 0, 1}));
  EXPECT_EQ(m.position, 10);
  m.Report(2, 9, 9, 9);  // other kinds change nothing
  EXPECT_EQ(m.position, 10);
  EXPECT_EQ(m.activity, 1);

  struct Case {
    int64_t high, position, step;
    int steps;
    int expectHigh, expectPosition;
    bool full;
  };
  const Case cases[] = {
      {4, 0, 1, 4, 4, 4, true},                       // a phase ends full
      {4, 0, 1, 5, 4, 0, false},                      // a step past the end starts over
      {4, 9, 1, 0, 4, 4, true},                       // a start beyond the range is held at its end
      {4, -3, 1, 0, 4, 0, false},                     //   and below it at 0
      {0, 0, 1, 1, 0, 0, false},                      // an empty range is never full
      {int64_t{5} << 32, 0, 1, 2, 2147483647, 2, false},  // counts above 32 bits are held at the limit
  };
  for (const Case& c : cases) {
    m.Report(0, c.high, c.position, c.step);
    for (int i = 0; i < c.steps; ++i) m.Report(1, 0, 0, 0);
    EXPECT_EQ(m.high, c.expectHigh) << c.high << " " << c.steps;
    EXPECT_EQ(m.position, c.expectPosition) << c.high << " " << c.steps;
    EXPECT_EQ(m.Full(), c.full) << c.high << " " << c.steps;
  }
}
