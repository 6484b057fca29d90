/*
 * Checks the cluster size reported for a path's drive, and that TGFileInfo::GetSpaceNeeded picks
 * its trailer entry by that cluster size.
 */
#include "package/Checksum_win.h"

#include <gtest/gtest.h>

#include "package/Checksum.h"
#include "package/GFileInfo.h"

TEST(ClusterSize, KnownDrivesAnswerAndUnknownOnesGiveZero) {
  const int c = ClusterSize("C:\\Temp");
  EXPECT_GE(c, 512);
  // A power of two has one bit set, so c & (c - 1) is zero; for 4096, 4096 & 4095 = 0.
  EXPECT_EQ(c & (c - 1), 0);  // a power of two
  EXPECT_EQ(ClusterSize("Q:\\nowhere"), 0);
  EXPECT_EQ(ClusterSize(""), 0);
}

TEST(ClusterSize, GetSpaceNeededTakesTheEntryOfTheDrive) {
  TGFileInfo info;
  for (int i = 0; i < 9; ++i) info.Trailer.SpaceNeeded[i] = 100u * static_cast<uint32_t>(i + 1);
  EXPECT_EQ(info.GetSpaceNeeded("C:\\Temp"), SpaceNeededForCluster(info.Trailer, ClusterSize("C:\\")));
  // An absent drive gives cluster size 0, which selects the first entry, 100.
  EXPECT_EQ(info.GetSpaceNeeded("Q:\\nowhere"), 100.0);
}
