/*
 * Checks that TProgBar reports each change to its callback, kind 0 for a position and kind 1 for
 * text, and runs the pump callback both before and after each report, even when no report callback
 * is given.
 */
#include "ui/VelProgBar.h"

#include <gtest/gtest.h>

#include <vector>

TEST(TProgBar, ReportsBothKindsWithThePumpAroundEach) {
  std::vector<std::string> seen;
  TProgBar bar(
      [&](int kind, int64_t low, int64_t high, int64_t position, int64_t step, const std::string& text) {
        seen.push_back(std::to_string(kind) + ":" + std::to_string(low) + "," + std::to_string(high) + "," +
                       std::to_string(position) + "," + std::to_string(step) + "," + text);
      },
      [&] { seen.push_back("pump"); });
  bar.SetProgress(1, 11);
  bar.SetProgressText("12 KB/s");
  // SetProgress(1, 11) arrives as low 0, high 11, position 1, step 1 and no text.
  const std::vector<std::string> expected = {"pump", "0:0,11,1,1,", "pump", "pump", "1:0,0,0,0,12 KB/s", "pump"};
  EXPECT_EQ(seen, expected);
}

TEST(TProgBar, WithoutCallbackStillPumps) {
  int pumps = 0;
  TProgBar bar(nullptr, [&] { ++pumps; });
  bar.SetProgress(0, 3);
  bar.SetProgressText("x");
  EXPECT_EQ(pumps, 4);
}
