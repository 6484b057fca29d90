/*
 * Tests the agent's X_ self-copy: where it lies, when one is made, the command line it starts
 * with, how long to wait for it, and how the monitor switch splits into window and message.
 */
#include "stub/SelfCopy.h"

#include <gtest/gtest.h>

TEST(SelfCopy, TheCopyLiesBesideThePlainAgent) {
  EXPECT_EQ(XCopyPathOf("C:\\Program Files\\Product\\ProdAgent.exe"), "C:\\Program Files\\Product\\X_ProdAgent.exe");
}

TEST(SelfCopy, WhenACopyIsMade) {
  const struct {
    const char* what;
    bool xRunning;
    const char* zz;
    const char* running;
    const char* agent;
    int64_t stop;
    bool makes;
  } cases[] = {
      {"first start", false, "", "ProdAgent.exe", "ProdAgent.exe", -1, true},
      {"name in other letter case and blanks", false, "", " prodagent.EXE ", "ProdAgent.exe", -1, true},
      {"X_ agent runs", true, "", "ProdAgent.exe", "ProdAgent.exe", -1, false},
      {"X_ agent runs, other _ZZ", true, "98", "ProdAgent.exe", "ProdAgent.exe", -1, false},
      {"a restarting agent", true, "99", "ProdAgent.exe", "ProdAgent.exe", -1, true},
      {"another file name", false, "", "Setup.exe", "ProdAgent.exe", -1, false},
      {"no agent name", false, "", "ProdAgent.exe", "", -1, false},
      {"/STOP= starts no agent", false, "", "ProdAgent.exe", "ProdAgent.exe", 0, false},
      {"/STOP= with _ZZ=99 neither", true, "99", "ProdAgent.exe", "ProdAgent.exe", 3, false},
  };
  // A copy is made only when the running file is the agent (letter case and blanks aside), the
  // agent name is not empty and stop is -1. A running X_ agent also prevents it, unless _ZZ is 99.
  for (const auto& c : cases) EXPECT_EQ(MakesXCopy(c.xRunning, c.zz, c.running, c.agent, c.stop), c.makes) << c.what;
}

TEST(SelfCopy, CommandLineWaitAndMonitorSwitch) {
  EXPECT_EQ(XCopyCommandLine("C:\\Product\\X_A.exe", "", ""), "C:\\Product\\X_A.exe");
  EXPECT_EQ(XCopyCommandLine("C:\\Program Files\\X_A.exe", "|1|2|", "5"),
            "\"C:\\Program Files\\X_A.exe\" /TRANSIENTx=|1|2| /SleepX=5");
  EXPECT_EQ(XCopyCommandLine("C:\\P\\X_A.exe", "", "0"), "C:\\P\\X_A.exe /SleepX=0");

  EXPECT_EQ(CopyWaitSeconds(10), 10);
  EXPECT_EQ(CopyWaitSeconds(-5), 0);
  // Waits are clamped to between 0 and 86400 seconds.
  EXPECT_EQ(CopyWaitSeconds(INT64_MAX), 86400);

  const struct {
    const char* value;
    int64_t window, message;
  } cases[] = {{"1234:1025", 1234, 1025}, {"x:7", 0, 7}, {"99", 99, 0}, {":", 0, 0}, {"12:y", 12, 0}};
  for (const auto& c : cases) {
    int64_t window = -1, message = -1;
    ParseMonitorSwitch(c.value, window, message);
    EXPECT_EQ(window, c.window) << c.value;
    EXPECT_EQ(message, c.message) << c.value;
  }
}
