/*
 * Tests the step that shuts down the installed program before an update, driven by the method name
 * and program path stored in the agent's settings. The fixture keeps both settings files in a map,
 * resolves macros from a fixed fake machine, and supplies a ShutDownSystem whose calls are
 * recorded in calls and whose state (running, clock, the queued answers) decides how the program
 * reacts. ShutDownRunningProgram reads the method, resolves the path, acts and then waits within
 * WaitLimits; the tests check the exact actions, the ShutDownResult fields, the log lines and the
 * debug channel text. TearDown restores every global the fixture replaced and clears any pending
 * stop request.
 */
#include "autoupdate/ShutDown.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "autoupdate/Settings.h"
#include "common/Macros.h"
#include "common/StopRequest.h"
#include "common/VelDebug.h"

namespace {

// The paths the settings access forms from the agent folder and the two file names given below.
const char kAgentDir[] = "C:\\Agent\\";
const char kInfo[] = "C:\\Agent\\Product.info";
const char kOriginal[] = "C:\\Agent\\Product.original";

// The agent's settings files in memory, the macros of a made-up machine and
// a made-up program that ends when the fake system says so.
class ShutDownStep : public ::testing::Test {
 protected:
  void SetUp() override {
    SettingsAccess a;
    a.read = [this](const std::string& file, const std::string& section, const std::string& key,
                    const std::string& def) {
      // Entries are keyed file|section|key; an empty stored value reads as the default, so storing
      // an empty string acts like a missing key.
      const auto found = files.find(file + "|" + section + "|" + key);
      return found == files.end() || found->second.empty() ? def : found->second;
    };
    // Writes report success without storing anything.
    a.write = [](const std::string&, const std::string&, const std::string&, const std::string&) { return true; };
    a.agentDir = [] { return std::string(kAgentDir); };
    a.infoFileName = [] { return std::string("Product.info"); };
    a.originalFileName = [] { return std::string("Product.original"); };
    SetSettingsAccess(a);
    MacroSystem m;
    // Every macro source gives the same folder and fixed date parts, so the macro that matters
    // here is <InstallDir>, which these tests expect to become the TargetDir of the installed
    // settings.
    m.value = [](MacroSource) { return std::string("C:\\Sys"); };
    m.now = [] { return DateTimeParts(); };
    m.dateSeparator = m.timeSeparator = [] { return std::string("."); };
    m.monthName = [](int) { return std::string("M"); };
    m.fullPath = [](const std::string& p) { return p; };
    SetMacroSystem(m);
    Info("RunningProcess", "<InstallDir>\\App.exe");
    Original("Directories", "TargetDir", "C:\\Programs\\App");
    // The question text; PROG_NAME in it is replaced by the program's file name.
    Original("AutoUpdate", "s15", "Please close <B>PROG_NAME</B>.");

    // Each running probe is recorded and answers with the current running flag.
    sys.isRunning = [this](const std::string& path) {
      calls.push_back("running " + path);
      return running;
    };
    sys.closeWindow = [this](const std::string& path) { return Act("close " + path); };
    sys.quitWindow = [this](const std::string& path) { return Act("quit " + path); };
    sys.terminate = [this](const std::string& path) { return Act("terminate " + path); };
    // The wait records its limit in ms and ends the program only when its answer is Ended.
    sys.waitUntilEnds = [this](const std::string& path, const WaitLimits& limits) {
      calls.push_back("wait " + path + " " + std::to_string(limits.limitMs));
      if (waitAnswer == WaitEnd::Ended) running = false;
      return waitAnswer;
    };
    // Each question records the time left, advances the clock by 1000 ms and takes the next queued
    // answer; once the queue runs out it answers Again, and Closed ends the program.
    sys.askToClose = [this](const std::string& message, const std::string&, int64_t remaining, const WaitLimits&) {
      calls.push_back("ask " + std::to_string(remaining));
      asked.push_back(message);
      clock += 1000;
      if (asked.size() > answers.size()) return CloseAnswer::Again;
      const CloseAnswer answer = answers[asked.size() - 1];
      if (answer == CloseAnswer::Closed) running = false;
      return answer;
    };
    sys.milliTicks = [this] { return clock; };
    sys.log = [this](const std::string& line) { log.push_back(line); };
    // The process id 77 prefixes each debug channel line.
    sys.processId = [] { return 77u; };
    // Debug text is collected in channel; the previous delivery is kept so TearDown can restore
    // it.
    old = SetDebugChannelDelivery([this](const std::string& piece) { channel += piece; });
  }
  void TearDown() override {
    SetDebugChannelDelivery(old);
    SetSettingsAccess(SettingsAccess());
    SetMacroSystem(MacroSystem());
    SetInstallDirs("", "", "");
    // A stop request set by a test must not reach later tests.
    ClearStopRequest();
  }
  void Info(const std::string& key, const std::string& value) { files[std::string(kInfo) + "|NewSetup|" + key] = value; }
  void Original(const std::string& section, const std::string& key, const std::string& value) {
    files[std::string(kOriginal) + "|" + section + "|" + key] = value;
  }
  bool Act(const std::string& call) {
    calls.push_back(call);
    return true;
  }
  // The calls without the running probes, so tests compare only what was done to the program.
  std::vector<std::string> Actions() const {
    std::vector<std::string> out;
    for (const std::string& c : calls)
      if (c.rfind("running", 0) != 0) out.push_back(c);
    return out;
  }

  std::map<std::string, std::string> files;
  ShutDownSystem sys;
  bool running = true;
  // By default the wait ends the program.
  WaitEnd waitAnswer = WaitEnd::Ended;
  std::vector<CloseAnswer> answers;  // the answers to the questions in turn, then Again
  std::vector<std::string> calls;
  std::vector<std::string> asked;
  std::vector<std::string> log;
  std::string channel;
  // Only questions advance this clock; the wait leaves it unchanged.
  int64_t clock = 5000;
  DebugDelivery old;
};

// The stored <InstallDir>\App.exe with <InstallDir> resolved from TargetDir.
const std::string kPath = "C:\\Programs\\App\\App.exe";

}  // namespace

TEST_F(ShutDownStep, EachMethodActsAsItsTextSaysComparedExactly) {
  struct Case {
    const char* method;
    std::vector<std::string> actions;
  } cases[] = {
      {"Using WM_CLOSE", {"close " + kPath, "wait " + kPath + " 120000"}},
      {"Using WM_QUIT", {"quit " + kPath, "wait " + kPath + " 120000"}},
      {"Using Terminate Process", {"terminate " + kPath, "wait " + kPath + " 120000"}},
      {"using wm_close", {"wait " + kPath + " 120000"}},  // no action, but the wait
      {"Using WM_CLOSE ", {"wait " + kPath + " 120000"}},
      {"", {"wait " + kPath + " 120000"}},
      {"Don't Shut Down", {}},
  };
  // Method names match exactly: a change of case or a trailing blank gives no action but still the
  // wait with the default 120000 ms limit, and Don't Shut Down does nothing at all.
  for (const Case& c : cases) {
    Info("ShutDownMethod", c.method);
    calls.clear();
    running = true;
    const ShutDownResult r = ShutDownRunningProgram(sys);
    EXPECT_EQ(Actions(), c.actions) << c.method;
    EXPECT_EQ(r.path, kPath);
    EXPECT_TRUE(r.Proceed()) << c.method;
    // Any listed action ends with the wait, and only a wait that ends counts as stopping the
    // program.
    const bool waited = !c.actions.empty();
    EXPECT_EQ(r.stopped, waited) << c.method;
    // Don't Shut Down leaves a running program running yet still lets the update proceed.
    EXPECT_EQ(r.end, waited ? ShutDownEnd::Ended : ShutDownEnd::LeftRunning) << c.method;
  }
}

TEST_F(ShutDownStep, DontShutDownWithTheProgramNotRunningHasEnded) {
  Info("ShutDownMethod", "Don't Shut Down");
  running = false;
  const ShutDownResult r = ShutDownRunningProgram(sys);
  // A program that is not running counts as ended even though nothing was done.
  EXPECT_EQ(r.end, ShutDownEnd::Ended);
  EXPECT_FALSE(r.stopped);
  EXPECT_TRUE(Actions().empty());
}

TEST_F(ShutDownStep, LogAndChannelLines) {
  Info("ShutDownMethod", "Using WM_CLOSE");
  ShutDownRunningProgram(sys);
  // A START line naming the path and method, then an END line.
  EXPECT_EQ(log, (std::vector<std::string>{"Shut Down Process() - START  (" + kPath + ")  Method: Using WM_CLOSE",
                                           "Shut Down Process() - END"}));
  // Two channel markers, each prefixed with the process id and ended by CRLF.
  EXPECT_EQ(channel, "77 ==== PerformAutoUpdate-8 ====\r\n77 ==== PerformAutoUpdate-9 ====\r\n");
}

TEST_F(ShutDownStep, QuotesAroundTheStoredPathAreRemoved) {
  // Surrounding blanks and quotes are stripped before the macro is resolved.
  Info("RunningProcess", "  \"<InstallDir>\\App.exe\" ");
  Info("ShutDownMethod", "Using WM_QUIT");
  EXPECT_EQ(ShutDownRunningProgram(sys).path, kPath);
  EXPECT_EQ(Actions().front(), "quit " + kPath);
}

TEST_F(ShutDownStep, TheQuestionNamesTheProgramAndIsAskedUntilItHasClosed) {
  Info("ShutDownMethod", "Issue a Message Box");
  answers = {CloseAnswer::Again, CloseAnswer::Closed};
  const ShutDownResult r = ShutDownRunningProgram(sys);
  EXPECT_EQ(asked, (std::vector<std::string>{"Please close <B>App.exe</B>.", "Please close <B>App.exe</B>."}));
  // The time left shrinks with every question; then the usual wait.
  EXPECT_EQ(Actions(), (std::vector<std::string>{"ask 120000", "ask 119000", "wait " + kPath + " 120000"}));
  // The first 36 characters: s1= and the question text, then the start of the next line with the
  // process id.
  EXPECT_EQ(channel.substr(0, 36), "s1=Please close <B>App.exe</B>.<\r\n77");
  EXPECT_TRUE(r.stopped);
  EXPECT_TRUE(r.Proceed());
}

TEST_F(ShutDownStep, NoQuestionWhenTheProgramDoesNotRun) {
  Info("ShutDownMethod", "Issue a Message Box");
  running = false;
  const ShutDownResult r = ShutDownRunningProgram(sys);
  EXPECT_EQ(Actions(), (std::vector<std::string>{"wait " + kPath + " 120000"}));
  EXPECT_FALSE(r.stopped);
  EXPECT_EQ(r.end, ShutDownEnd::Ended);
}

TEST_F(ShutDownStep, TheQuestionLoopEndsAtItsLimitAndWhenTheUserGivesUpOrAStopComes) {
  struct Case {
    std::vector<CloseAnswer> answers;
    bool stopBefore;
    ShutDownEnd end;
    size_t questions;
  } cases[] = {
      {{}, false, ShutDownEnd::TimedOut, 3},  // OK pressed over and over: 3 s limit, a second per question
      {{CloseAnswer::Again, CloseAnswer::Cancel}, false, ShutDownEnd::Cancelled, 2},
      {{CloseAnswer::TimedOut}, false, ShutDownEnd::TimedOut, 1},
      {{CloseAnswer::Stopped}, false, ShutDownEnd::Stopped, 1},
      {{}, true, ShutDownEnd::Stopped, 0},
  };
  Info("ShutDownMethod", "Issue a Message Box");
  // With a 3000 ms limit and 1000 ms per question, three Again answers use the time up; Cancel, a
  // timed-out or stopped question, or a stop requested beforehand end the loop at once, the last
  // before any question is asked.
  for (const Case& c : cases) {
    calls.clear();
    asked.clear();
    log.clear();
    running = true;
    answers = c.answers;
    if (c.stopBefore) RequestStop();
    WaitLimits limits;
    // The limit caps the question loop as well as the wait.
    limits.limitMs = 3000;
    const ShutDownResult r = ShutDownRunningProgram(sys, limits);
    // Cleared straight away so the next case starts with no stop pending.
    ClearStopRequest();
    EXPECT_EQ(r.end, c.end);
    EXPECT_EQ(asked.size(), c.questions);
    EXPECT_FALSE(r.Proceed());
    EXPECT_FALSE(r.stopped);
    // Each case fails before any close, quit, terminate or wait is done.
    for (const std::string& a : Actions()) EXPECT_EQ(a.rfind("ask", 0), 0u) << "nothing but questions: " << a;
    // The second log line gives the reason the program was left running.
    EXPECT_EQ(log.at(1), std::string("Shut Down Process() - NOT SHUT DOWN: ") + ShutDownEndText(c.end));
  }
}

TEST_F(ShutDownStep, AWaitThatDoesNotEndTellsTheCallerTheStepFailed) {
  Info("ShutDownMethod", "Using WM_CLOSE");
  for (WaitEnd w : {WaitEnd::TimedOut, WaitEnd::Stopped}) {
    // Only an Ended wait lets the step proceed; TimedOut and Stopped carry through as the result's
    // end.
    waitAnswer = w;
    running = true;
    const ShutDownResult r = ShutDownRunningProgram(sys);
    EXPECT_FALSE(r.Proceed());
    EXPECT_FALSE(r.stopped);
    EXPECT_EQ(r.end, w == WaitEnd::TimedOut ? ShutDownEnd::TimedOut : ShutDownEnd::Stopped);
  }
}

TEST_F(ShutDownStep, AnEmptyRunningProcessIsNotRunningAndNotRestarted) {
  // An empty stored value reads as the default, which gives an empty path.
  Info("RunningProcess", "");
  Info("ShutDownMethod", "Using WM_CLOSE");
  running = false;
  const ShutDownResult r = ShutDownRunningProgram(sys);
  EXPECT_EQ(r.path, "");
  EXPECT_FALSE(r.stopped);
  // With no program to stop, the update proceeds and stopped stays false.
  EXPECT_TRUE(r.Proceed());
}

TEST(ShutDownMethods, TextsAreComparedExactly) {
  EXPECT_EQ(ShutDownMethodFromText("Issue a Message Box"), ShutDownMethod::MessageBox);
  EXPECT_EQ(ShutDownMethodFromText("Using WM_CLOSE"), ShutDownMethod::WmClose);
  EXPECT_EQ(ShutDownMethodFromText("Using WM_QUIT"), ShutDownMethod::WmQuit);
  EXPECT_EQ(ShutDownMethodFromText("Using Terminate Process"), ShutDownMethod::Terminate);
  EXPECT_EQ(ShutDownMethodFromText("Don't Shut Down"), ShutDownMethod::DontShutDown);
  // Matching is case-sensitive; any unknown text gives Other.
  EXPECT_EQ(ShutDownMethodFromText("issue a message box"), ShutDownMethod::Other);
  // Every upper-case PROG_NAME is replaced by the file name without its folder; the lower-case one
  // is left as it is.
  EXPECT_EQ(CloseQuestionText("PROG_NAME or prog_name, PROG_NAME", "C:\\A\\App.exe"), "App.exe or prog_name, App.exe");
}
