// The role decision and the single-instance key, from the trailer, the
// running file's name and the command line.
#include "stub/Roles.h"

#include <gtest/gtest.h>

#include <string>

#include "stub/CommandLine.h"
#include "stub/StubState.h"
#include "tests/unit/TestPackages.h"

namespace {

class Roles : public ::testing::Test {
 protected:
  // PickRole and the other role queries read process-wide state: the loaded package, the agent and
  // log flags, and the command line. TearDown resets each of them so no test sees another's.
  void TearDown() override {
    FreeOwnPackage();
    ThisIs_AutoUpdateProg = DebugLogEnabled = false;
    SetProcessCommandLine("", "");
  }
};

TEST_F(Roles, RoleOrderAndClassName) {
  const struct {
    const char* what;
    bool agent, span;
    std::string agentName, exe, params;
    StubRole role;
    std::string windowClass;
    bool secondSpan;
  } cases[] = {
      {"launcher", false, false, "Agent.exe", "C:\\P\\Setup.exe", "", StubRole::Launcher, "C:\\P\\Setup.exe", false},
      {"launcher named as the agent", false, false, "Agent.exe", "C:\\P\\Agent.exe", "", StubRole::Launcher, "C:\\P\\Agent.exe", false},
      {"plain agent", true, false, "Agent.exe", "C:\\P\\agent.EXE", "", StubRole::PlainAgent, ".AutoUpdate.agent", false},
      {"plain agent, name with blanks", true, false, " Agent.exe ", "C:\\P\\Agent.exe", "", StubRole::PlainAgent, ".AutoUpdate.Agent", false},
      {"X_ agent", true, false, "Agent.exe", "C:\\T\\X_Agent.exe", "/SleepX=3", StubRole::XAgent, ".AutoUpdate.X_Agent", false},
      {"agent under another name", true, false, "Agent.exe", "C:\\P\\Other.exe", "", StubRole::Launcher, ".AutoUpdate.Other", false},
      {"agent with an empty name field", true, false, "", "C:\\P\\X_", "", StubRole::Launcher, ".AutoUpdate.X_", false},
      {"span starter", false, true, ".exe", "D:\\Setup.exe", "", StubRole::SpanStarter, "D:\\Setup.exe", false},
      {"span starter, level 1 given", false, true, ".exe", "D:\\Setup.exe", "/SpanCdLvl=1", StubRole::SpanStarter, "D:\\Setup.exe", false},
      {"span copy", false, true, ".exe", "C:\\T\\Y_Setup.exe", "/SpanCdLvl=2 /OriginExe=\"D:\\Setup.exe\"", StubRole::Launcher, "C:\\T\\Y_Setup.exe", true},
      {"level 2 without the flag", false, false, ".exe", "C:\\T\\Setup.exe", "/SpanCdLvl=2", StubRole::Launcher, "C:\\T\\Setup.exe", true},
      {"span level not a number", false, true, ".exe", "D:\\Setup.exe", "/SpanCdLvl=x", StubRole::SpanStarter, "D:\\Setup.exe", false},
      {"plain agent before span", true, true, "Agent.exe", "C:\\P\\Agent.exe", "", StubRole::PlainAgent, ".AutoUpdate.Agent", false},
  };
  // From the cases: with the agent flag set, a file named as the agent (letter case and blanks
  // aside) is the plain agent, and X_ plus that name is the X_ agent; both are checked ahead of
  // the span flag. X_ with an empty agent name is no X_ agent. Otherwise the span flag makes the
  // span starter unless /SpanCdLvl=2 is given, and that level alone marks the second span level.
  // An agent's window class is .AutoUpdate. plus the running file's name without extension, in its
  // own case; any other role uses the full path.
  for (const auto& c : cases) {
    // Each case starts from an empty package so no field of the previous case carries over.
    OwnPackage = TGFileInfo();
    // The case's agent name goes into the config block's field after .info, which the role checks
    // compare with the running file's name.
    OwnPackage.ConfigBlock = "|http:|.info|" + c.agentName + "||0|";
    OwnPackage.Trailer.Flags = c.span ? SpanDisks : 0;
    ThisIs_AutoUpdateProg = c.agent;
    SetProcessCommandLine(c.exe + " " + c.params, c.exe);
    EXPECT_EQ(PickRole(), c.role) << c.what;
    EXPECT_EQ(ThisIs_Plain_AutoUpdate_Exe(), c.role == StubRole::PlainAgent) << c.what;
    EXPECT_EQ(ThisIs_X_AutoUpdate_Exe(), c.role == StubRole::XAgent) << c.what;
    EXPECT_EQ(IsSecondSpanLevel(), c.secondSpan) << c.what;
    EXPECT_EQ(MainWindowClassName(), c.windowClass) << c.what;
  }
}

TEST_F(Roles, OnlyAYFileRunningFromItsOwnTemporaryFolderIsTheSpanCopy) {
  const std::string temp = "C:\\Users\\Ann\\AppData\\Local\\Temp\\";
  const struct {
    const char* what;
    std::string exe, params;
    bool spanCopy;
  } cases[] = {
      {"the copy its starter made", temp + "SETUP_4711\\Y_Setup.exe", "/SpanCdLvl=2", true},
      {"in a folder with a later number", temp + "setup_4711_2\\y_Setup.exe", "/SpanCdLvl=2", true},
      {"level 1", temp + "SETUP_4711\\Y_Setup.exe", "", false},
      {"level 2 by hand, beside the user's files", "C:\\Downloads\\Setup.exe", "/SpanCdLvl=2", false},
      {"a Y_ file beside the user's files", "C:\\Downloads\\Y_Setup.exe", "/SpanCdLvl=2", false},
      {"not named Y_", temp + "SETUP_4711\\Setup.exe", "/SpanCdLvl=2", false},
      {"directly in the temp folder", temp + "Y_Setup.exe", "/SpanCdLvl=2", false},
      {"a folder deeper", temp + "SETUP_1\\SETUP_2\\Y_Setup.exe", "/SpanCdLvl=2", false},
      {"a folder of another name", temp + "Other\\Y_Setup.exe", "/SpanCdLvl=2", false},
  };
  for (const auto& c : cases) {
    // The path is quoted. IsSpanCopy needs /SpanCdLvl=2, a file name starting with Y_, and a
    // folder directly under temp whose name starts with SETUP_, in either letter case.
    SetProcessCommandLine("\"" + c.exe + "\" " + c.params, c.exe);
    EXPECT_EQ(IsSpanCopy(temp), c.spanCopy) << c.what;
    // The temp folder must work both with and without its closing backslash.
    EXPECT_EQ(IsSpanCopy(temp.substr(0, temp.size() - 1)), c.spanCopy) << c.what << ", temp path without backslash";
  }
  // An empty temp folder matches nothing.
  EXPECT_FALSE(IsSpanCopyPath(temp + "SETUP_1\\Y_Setup.exe", ""));
}

TEST_F(Roles, AgentAndItsXCopyShareTheKeyOfTheRunningCopy) {
  OwnPackage.ConfigBlock = "|http:|.info|ProdAgent.exe||0|";
  ThisIs_AutoUpdateProg = true;
  // The X_ class is built from the config block's agent name, ProdAgent.exe without its extension.
  EXPECT_EQ(XAgentWindowClass(), ".AutoUpdate.X_ProdAgent");
  SetProcessCommandLine("C:\\Temp\\X_ProdAgent.exe", "C:\\Temp\\X_ProdAgent.exe");
  EXPECT_EQ(MainWindowClassName(), XAgentWindowClass());
  SetProcessCommandLine("D:\\Elsewhere\\X_ProdAgent.exe", "D:\\Elsewhere\\X_ProdAgent.exe");
  EXPECT_EQ(MainWindowClassName(), XAgentWindowClass()) << "an agent's key depends only on its file name";
}

TEST_F(Roles, LoadOwnPackageSetsTheAgentFlags) {
  const struct {
    uint8_t autoUpdateProg, flags;
    bool agent, log;
  } cases[] = {
      {0, 0, false, false},
      {1, 0, true, false},
      {1, AgentLog, true, true},
      {0, AgentLog, false, false},
      {2, 0x1F, true, true},
  };
  testpackages::PackageFolder folder;
  for (const auto& c : cases) {
    PackageOptions o = folder.Options();
    // Any nonzero autoUpdateProg, 2 included, marks the agent. The log flag needs both the agent
    // and AgentLog, so AgentLog alone turns nothing on.
    o.autoUpdateProg = c.autoUpdateProg;
    o.flags = c.flags;
    o.agentExeName = "Agent.exe";
    BuildPackage(o);
    LoadOwnPackage(o.outPath);
    EXPECT_EQ(ThisIs_AutoUpdateProg, c.agent) << int(c.autoUpdateProg) << " " << int(c.flags);
    EXPECT_EQ(DebugLogEnabled, c.log) << int(c.autoUpdateProg) << " " << int(c.flags);
    EXPECT_EQ(OwnPackage.GetAgentExeName(), "Agent.exe");
    // FreeOwnPackage drops the loaded package, so its agent name reads empty again.
    FreeOwnPackage();
    EXPECT_EQ(OwnPackage.GetAgentExeName(), "");
  }
}

}  // namespace
