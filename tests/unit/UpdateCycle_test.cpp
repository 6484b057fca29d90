// The update agent's cycle and installation on a made-up machine
// (FakeAgentHost): real settings files in a temporary folder, a clock the
// test sets, real update packages built by the builder, and a scripted web,
// user, program and engine.
#include "autoupdate/UpdateCycle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>

#include "autoupdate/Settings.h"
#include "autoupdate/UpdateInstall.h"
#include "common/Crypto.h"
#include "common/IniFile.h"
#include "common/StopRequest.h"
#include "common/VelDebug.h"
#include "package/Token.h"
#include "tests/unit/FakeAgentHost.h"
#include "tests/unit/TestPackages.h"

namespace {

// The token every package from Package() carries unless a test asks for another; a fetched package
// or news file with another token ends in the "Bad Secret Token!" error box.
const char kToken[] = "PRODUCT-TOKEN";
// Base address of the release server. InfoUrl and UpdateUrl append "/Product.info" and "/<name>"
// to it, and the fake web is keyed by those full strings.
const char kWeb[] = "http://updates.example/prod";

// (The profile reader trims the blanks around a value, as the system's does.)
const char kOriginal[] =
    "[OriginalSetup]\r\nVersionOriginal=1\r\nStamp=6\r\nProbeSecondsInterval=0\r\nProgramName=Product\r\n"
    "[AutoUpdate]\r\ns2=No connection.\r\ns11=Download PROG_NAME? \r\ns12=(then install)\r\n"
    "s13=(install asked later)\r\ns14=Install PROG_NAME now?\r\ns16=PROG_NAME is up to date.\r\n"
    "s17= Start it again?\r\ns21=No update.\r\ns22=Check for updates of PROG_NAME?\r\ns23= (on the web)\r\n"
    "s24= Go on?\r\n"
    "[MsgBox]\r\nConfirm=Question\r\nAttention=Note\r\nError=Trouble\r\n";

// Fixture that points the agent's global settings access at a temporary folder and at the test
// clock, and seeds the installed settings with kOriginal. Helpers offer releases on the scripted
// web, run ticks, and count probes and decisions from what host recorded.
class Agent : public ::testing::Test {
 protected:
  void SetUp() override {
    // Agent state, the stop request and the transient slots are globals shared by every test, so
    // each is put back before the test starts.
    ResetAgentState();
    ClearStopRequest();
    // Each transient slot starts at 255, the value the tests expect in slots no command has set,
    // as in "|255|1|255|...|" after command 21 alone.
    TransientSettings().fill(255);
    host.agentDir = temp_.WithSeparator();
    host.updateUrl = kWeb;
    const std::string dir = host.agentDir;
    // The folder, the info file name "Product.info" and the settings file name "Product.original"
    // come from these lambdas, so every path the agent builds lies in the temporary folder.
    SettingsAccess a = PortableSettingsAccess([dir] { return dir; }, [] { return std::string("Product.info"); },
                                              [] { return std::string("Product.original"); });
    // The clock is read through this capture at each call, so a test moves time just by changing
    // clock fields, as clock.hour += 1 does.
    a.localNow = [this] { return clock; };
    // The plain writer is copied out first so that the wrapper below calls it and not itself.
    const auto write = a.write;
    // With readOnlySettings set every write reports failure, and the && keeps the file untouched;
    // tests use this to see state the agent keeps only in memory.
    a.write = [this, write](const std::string& file, const std::string& section, const std::string& key,
                            const std::string& value) { return !readOnlySettings && write(file, section, key, value); };
    SetSettingsAccess(a);
    // Taken once the access with the test clock is in place; tests compare stamps the agent
    // writes, such as ProbeSecondsLast, with this value.
    now = NowSeconds();
    // The installed settings start as kOriginal: VersionOriginal=1, Stamp=6,
    // ProbeSecondsInterval=0 and ProgramName=Product, plus the message texts and box captions the
    // assertions quote.
    FakeAgentHost::WriteFile(GetInstalledSettingsPath(), kOriginal);
  }
  void TearDown() override {
    // The default access and no debug delivery are put back, so the globals no longer reach this
    // fixture's folder, clock or the lambdas that capture this.
    SetSettingsAccess(SettingsAccess());
    SetDebugChannelDelivery(nullptr);
    ResetAgentState();
    ClearStopRequest();
    TransientSettings().fill(255);
  }

  void Set(const char* key, const std::string& value) {
    // Changes one OriginalSetup value of the installed settings before the agent next reads it;
    // cases use it for versions, stamps, intervals and last times.
    IniWriteString(GetInstalledSettingsPath(), "OriginalSetup", key, value);
  }
  std::string InfoUrl() const { return std::string(kWeb) + "/Product.info"; }
  std::string UpdateUrl(const std::string& name = "Update.exe") const { return std::string(kWeb) + "/" + name; }

  // An update package of this product (or with another token).
  std::string Package(const std::string& token = kToken) {
    // The folder lives only in this call, so the package bytes are read out before it goes.
    testpackages::PackageFolder folder;
    PackageOptions o = folder.Options();
    // Setting the token on the builder's options gives a package for another product with the same
    // layout, or one with no token when it is empty.
    o.updateToken = token;
    BuildPackage(o);
    return testpackages::ReadAll(folder.Dir() / "Setup.exe");
  }

  // The release on offer: the info file on the web and its package.
  void OfferRelease(const std::string& extra = "", const std::string& package = "") {
    // An empty package argument means a freshly built genuine one; passing bytes serves a damaged,
    // foreign or swapped file under the same name.
    const std::string bytes = package.empty() ? Package() : package;
    host.web[UpdateUrl()] = bytes;
    // The info text announces the served size exactly, version 2 and stamp 7 against the installed
    // 1 and 6; ProgramName=Tool is why boxes during the update say "Tool" while the question
    // before a check says "Product".
    Info("[NewSetup]\r\nDownloadURL_UPDATE=" + std::string(kWeb) + "\r\nNameOfUpdateFile=Update.exe\r\n" +
         "SizeOfUpdateFile=" + std::to_string(bytes.size()) + "\r\nVersionNew=2\r\nStamp=7\r\nProgramName=Tool\r\n" +
         extra);
  }
  // Replaces what the fake web returns for the info address; tests that want no file at all erase
  // the entry instead.
  void Info(const std::string& text) { host.web[InfoUrl()] = text; }

  void Ticks(int n) {
    for (int i = 0; i < n; ++i) AutoUpdateTimerTick(host);
  }
  int Probes() const {
    // Every probe downloads the info file once, so counting downloads of its address counts
    // probes, whatever followed them.
    return static_cast<int>(std::count_if(host.downloads.begin(), host.downloads.end(),
                                          [this](const FakeAgentHost::DownloadCall& d) { return d.url == InfoUrl(); }));
  }
  std::vector<std::string> Decisions() const {
    std::vector<std::string> out;
    for (const std::string& l : host.logLines)
      if (l.rfind("GetOkToPerformAU = ", 0) == 0) out.push_back(l.substr(19));
    return out;
  }
  // One probe now, forced, at the next tick.
  void Probe() {
    // Command AU_PerformUpdateCycle also moves the timer count to 1, as CommandsAnswerAndSet shows
    // with -3 becoming 1, so the single tick that follows runs the cycle; mode 1 shows no question
    // before the check.
    HandleAgentCommand(AU_PerformUpdateCycle, 1);
    AutoUpdateTimerTick(host);
  }
  bool Has(const std::string& event) const {
    // Looks for an exact entry of the host's event list, such as "copy <folder>\Update.exe" or
    // "hold Update.exe".
    return std::find(host.events.begin(), host.events.end(), event) != host.events.end();
  }

  TestTempDir temp_{"stub_agent"};
  FakeAgentHost host;
  // Noon on 5 March 2024, the day the TestModeDate entries must match for test mode to count.
  DateTimeParts clock{2024, 3, 5, 12, 0, 0, 0};
  int64_t now = 0;
  // Read by the write wrapper at every call, so a test can make settings read-only midway.
  bool readOnlySettings = false;
};

// --- timing -------------------------------------------------------------------------

TEST_F(Agent, TheFirstCheckComesAtTheFourthTickAndIntervalZeroProbesOncePerRun) {
  std::vector<std::string> channel;
  // Pieces are joined before searching, so an expected line is found however the channel splits
  // it.
  SetDebugChannelDelivery([&](const std::string& piece) { channel.push_back(piece); });
  // VersionNew=1 equals the installed version, so each probe fetches the info file and installs
  // nothing.
  Info("[NewSetup]\r\nVersionNew=1\r\n");
  // The count goes -2, -1 and 0 over three ticks; the fourth brings it to 1, the tick that checks.
  Ticks(3);
  EXPECT_EQ(Probes(), 0);
  Ticks(1);
  EXPECT_EQ(Probes(), 1);
  // With interval 0 from kOriginal there is no further timed check in this run, however many ticks
  // pass.
  Ticks(10);
  EXPECT_EQ(Probes(), 1) << "status 2 was the only timed check of this run";
  Probe();
  EXPECT_EQ(Probes(), 2) << "command 31 still forces one";
  const std::string text = [&] {
    std::string t;
    for (const std::string& p : channel) t += p;
    return t;
  }();
  // The count logged at each of the four ticks, then ShotTimeStatus=2 together with the count of
  // 1.
  for (const char* count : {"42 AutoUpdateTimerCount=-2\r\n", "42 AutoUpdateTimerCount=-1\r\n",
                            "42 AutoUpdateTimerCount=0\r\n", "42 AutoUpdateTimerCount=1\r\n42 ShotTimeStatus=2\r\n"})
    EXPECT_NE(text.find(count), std::string::npos) << count;
}

TEST_F(Agent, TimedProbesFollowTheIntervalAndTheLastProbe) {
  const struct {
    const char* what;
    int64_t interval, lastOffset;
    int probes;
  } cases[] = {
      {"due: exactly an interval ago", 3600, -3600, 1},
      {"not yet", 3600, -3599, 0},
      {"-1: never by time", -1, -100000, 0},
      {"-2: never either", -2, -100000, 0},
      {"a last probe in the future counts as due", 3600, 86400, 1},
  };
  for (const auto& c : cases) {
    // Fresh agent state, no recorded downloads and a count of 0 make the single tick below a
    // checking tick that counts only this case's probe.
    ResetAgentState();
    host.downloads.clear();
    AutoUpdateTimerCount = 0;
    Set("ProbeSecondsInterval", std::to_string(c.interval));
    // The last probe relative to the test clock: with interval 3600, offset -3600 leaves exactly
    // 3600 seconds elapsed, which is due, while -3599 leaves 3599, which is not.
    Set("ProbeSecondsLast", std::to_string(now + c.lastOffset));
    Info("[NewSetup]\r\nVersionNew=1\r\n");
    Ticks(1);
    EXPECT_EQ(Probes(), c.probes) << c.what;
    if (c.probes) {
      // A probe records the current test time as its stamp.
      EXPECT_EQ(GetProbeSecondsLast(), now) << c.what;
    }
  }
}

TEST_F(Agent, AProbeStampThatCannotBeWrittenIsKeptInMemory) {
  Set("ProbeSecondsInterval", "3600");
  Info("[NewSetup]\r\nVersionNew=1\r\n");
  // With writes failing, the stamp of the first probe never reaches the file; the probe counts
  // show it is kept in memory instead.
  readOnlySettings = true;
  AutoUpdateTimerCount = 0;
  // Count 0 makes the first of these five ticks check; the other four fall within the 3600 seconds
  // and do not probe.
  Ticks(5);
  EXPECT_EQ(Probes(), 1) << "not a probe every second";
  // One hour on, the remembered stamp is 3600 seconds old, so the next tick probes again.
  clock.hour += 1;
  Ticks(1);
  EXPECT_EQ(Probes(), 2);
}

TEST_F(Agent, CommandFourteenMakesTheNextProbeDue) {
  Set("ProbeSecondsInterval", "3600");
  // A probe just now with interval 3600: the two ticks after count 0 find it not yet due.
  Set("ProbeSecondsLast", std::to_string(now));
  Info("[NewSetup]\r\nVersionNew=1\r\n");
  AutoUpdateTimerCount = 0;
  Ticks(2);
  EXPECT_EQ(Probes(), 0);
  HandleAgentCommand(14, 0);  // the last probe in 1899
  Ticks(1);
  EXPECT_EQ(Probes(), 1);
}

TEST_F(Agent, TheQuestionBeforeACheckAndNoWaitsForTheNextInterval) {
  Set("ProbeSecondsInterval", "60");
  Info("[NewSetup]\r\nVersionNew=1\r\n");
  // Command 20 sets the first transient slot from the low byte of its argument, as
  // CommandsAnswerAndSet shows.
  HandleAgentCommand(20, 1);  // AskBeforeCheck
  host.answers = {false};
  AutoUpdateTimerCount = 0;
  Ticks(1);
  ASSERT_EQ(host.boxes.size(), 1u);
  // s22, s23 and s24 joined, without the blanks the profile reader trimmed, PROG_NAME taken from
  // ProgramName=Product; the caption is the Confirm entry of [MsgBox].
  EXPECT_EQ(host.boxes[0].text, "Check for updates of Product?(on the web)Go on?");
  EXPECT_EQ(host.boxes[0].caption, "Question");
  EXPECT_EQ(host.boxes[0].mode, 1u);
  EXPECT_EQ(Probes(), 0);
  EXPECT_EQ(GetProbeSecondsLast(), 0) << "No writes no stamp";
  // The No still counts for the interval: no new question within the same 60 seconds; one minute
  // later the question comes again and this time the probe follows.
  Ticks(5);
  EXPECT_EQ(host.boxes.size(), 1u) << "not asked again every second";
  clock.minute += 1;
  Ticks(1);
  EXPECT_EQ(host.boxes.size(), 2u);
  EXPECT_EQ(Probes(), 1);
}

TEST_F(Agent, TheStopCountdownEndsTheLoopAtTheRightTickAndReturnsAtOnce) {
  // Interval -1 means no timed probe, so these ticks only count down the stop.
  Set("ProbeSecondsInterval", "-1");
  SetStopCountdown(2);
  // With a countdown of 2 the first two ticks post nothing and the third posts the quit.
  Ticks(2);
  EXPECT_EQ(host.quits, 0);
  const int32_t count = AutoUpdateTimerCount;
  Ticks(1);
  EXPECT_EQ(host.quits, 1);
  EXPECT_EQ(AutoUpdateTimerCount, count) << "the tick that posts the quit does nothing more";
  // -1 is the value that cancels a stop, as SetStopCountdown(-1) in the next test shows.
  EXPECT_EQ(StopCountdown, -1);
}

TEST_F(Agent, TicksAndStopsDuringAStep) {
  // Confirmation before download puts a box in the middle of the cycle, and onBox runs while that
  // box is up and the cycle still going.
  OfferRelease("RequestConfirmationBeforeDownload=1\r\n");
  int32_t countBefore = 0, countInside = -1;
  bool stopSeen = false;
  host.onBox = [&](const FakeAgentHost::Box&) {
    countBefore = AutoUpdateTimerCount;
    AutoUpdateTimerTick(host);  // a nested tick returns at once
    countInside = AutoUpdateTimerCount;
    SetStopCountdown(0);  // the step is asked to stop: its waits end
    stopSeen = StopRequested();
  };
  // The No ends the step after the box; the stop was already set during it.
  host.answers = {false};
  Probe();
  // The counter is unchanged, so the nested tick did not count.
  EXPECT_EQ(countInside, countBefore);
  EXPECT_TRUE(stopSeen);
  // The stop set inside the step is acted on at the next regular tick, which posts the quit.
  Ticks(1);
  EXPECT_EQ(host.quits, 1);
  SetStopCountdown(-1);
  EXPECT_FALSE(StopRequested()) << "a cancelled stop is no longer requested";
}

TEST_F(Agent, CommandThirtyTwoOnlyFetchesTheInfoFile) {
  Info("[NewSetup]\r\nVersionNew=1\r\n");
  HandleAgentCommand(32, 0);
  Ticks(1);
  EXPECT_EQ(Probes(), 1);
  // Only the 40 pair, a 1 then a 2, around the info download; no probe stamp and no decision
  // follow.
  EXPECT_EQ(host.notifications, (std::vector<std::pair<int, intptr_t>>{{40, 1}, {40, 2}}));
  EXPECT_EQ(GetProbeSecondsLast(), 0);
  EXPECT_TRUE(Decisions().empty());
}

// --- commands ---------------------------------------------------------------------------

TEST_F(Agent, CommandsAnswerAndSet) {
  Info("");
  // Command 5 answers VersionNew from the info file already on disk, here 9.
  FakeAgentHost::WriteFile(GetInfoFilePath(), "[NewSetup]\r\nVersionNew=9\r\n");
  Set("ProbeSecondsInterval", "3600");
  Set("ReAskSecondsInterval", "-604800");
  Set("ProbeSecondsLast", "3786998400");  // 2020: above 2^31
  Set("ReAskSecondsLast", "12");
  // Command 7 answers this phase as it is set.
  AgentPhase = 3;
  EXPECT_EQ(HandleAgentCommand(4, 0), 1);
  EXPECT_EQ(HandleAgentCommand(5, 0), 9);
  EXPECT_EQ(HandleAgentCommand(7, 0), 3);
  EXPECT_EQ(HandleAgentCommand(8, 0), 3600);
  EXPECT_EQ(HandleAgentCommand(9, 0), -604800);
  // 3786998400 minus 2^32 is -507968896, the value both the agent and the cast give.
  EXPECT_EQ(HandleAgentCommand(10, 0), static_cast<int32_t>(3786998400u));  // the low 32 bits
  EXPECT_EQ(HandleAgentCommand(11, 0), 12);

  // Commands 12 to 15 write the two intervals and the two last times, each answering 0.
  EXPECT_EQ(HandleAgentCommand(12, -1), 0);
  EXPECT_EQ(GetProbeSecondsInterval(), -1);  // sign-extended
  HandleAgentCommand(13, 86400);
  EXPECT_EQ(GetReAskSecondsInterval(), 86400);
  HandleAgentCommand(14, -5);
  EXPECT_EQ(GetProbeSecondsLast(), -5);
  HandleAgentCommand(15, 77);
  EXPECT_EQ(GetReAskSecondsLast(), 77);
  // The last times are also kept as text: 77 seconds after the zero of 30 December 1899 read as
  // 00:01:17.
  EXPECT_EQ(IniReadString(GetInstalledSettingsPath(), "OriginalSetup", "__ReAskSecondsLast", ""),
            "30-DEC-1899 00:01:17");

  // For c from 20 to 25 the argument runs 257 to 262; only the low byte, 1 to 6, lands in slots 1
  // to 6, and slots 7 and 8 stay at 255.
  for (int32_t c = 20; c <= 25; ++c) HandleAgentCommand(c, 256 + c - 19);  // low byte 1 .. 6
  EXPECT_EQ(TransientSettingsToText(), "|1|2|3|4|5|6|255|255|");

  // 30 sets the stop countdown; 31 forces a check, moves the timer count to 1 and takes its
  // argument as CycleMode; 32 asks for the info file alone.
  HandleAgentCommand(30, 4);
  EXPECT_EQ(StopCountdown, 4);
  AutoUpdateTimerCount = -3;
  HandleAgentCommand(31, 2);
  EXPECT_TRUE(ForceCheck);
  EXPECT_EQ(AutoUpdateTimerCount, 1);
  EXPECT_EQ(CycleMode, 2);
  HandleAgentCommand(32, 0);
  EXPECT_TRUE(JustDownloadInfoFlag);

  // Commands outside the table do nothing and answer 0.
  const std::string before = FakeAgentHost::ReadFile(GetInstalledSettingsPath());
  // The settings file text and the transient slots, compared with their earlier state, show the
  // unknown commands changed nothing.
  for (int32_t c : {0, 3, 6, 16, 19, 26, 29, 33, -1, 1000}) EXPECT_EQ(HandleAgentCommand(c, 5), 0) << c;
  EXPECT_EQ(FakeAgentHost::ReadFile(GetInstalledSettingsPath()), before);
  EXPECT_EQ(TransientSettingsToText(), "|1|2|3|4|5|6|255|255|");
}

TEST_F(Agent, TestModeNeedsTodaysDateAndIsReadAgainAfterThirtySeconds) {
  // TestModeDate must equal the test clock's day, 05-MAR-2024.
  host.registry = {{"TestMode", "1"}, {"TestModeDate", "05-MAR-2024"}, {"TestModeURL", "C:\\Updates"}};
  // true forces a fresh read of the registry; false reuses the result of the last read while less
  // than 30 seconds have passed.
  EXPECT_TRUE(CheckTestMode(host, true));
  EXPECT_EQ(TestModeURL, "C:\\Updates");
  host.registry["TestModeDate"] = "04-MAR-2024";
  EXPECT_TRUE(CheckTestMode(host, false)) << "not read again within 30 s";
  // 30001 ms is past the 30 seconds, so the registry is read again and yesterday's date turns test
  // mode off.
  host.ticks += 30001;
  EXPECT_FALSE(CheckTestMode(host, false)) << "yesterday's date: off";
  host.registry["TestModeDate"] = "05-MAR-2024";
  // From 0xFFFFF000 to 0x1000 the unsigned difference is 0x2000, that is 8192 ms, under 30
  // seconds, so TestMode=0 is not yet read and the kept result stays true.
  host.ticks = 0xFFFFF000u;
  EXPECT_TRUE(CheckTestMode(host, true));
  host.ticks = 0x1000;  // the tick count wrapped: 8 s later
  host.registry["TestMode"] = "0";
  EXPECT_TRUE(CheckTestMode(host, false));
}

// --- the decision ---------------------------------------------------------------------------

TEST_F(Agent, EachDecisionCodeWithItsReasonLine) {
  const std::string package = Package();
  const std::string size = std::to_string(package.size());
  host.web[UpdateUrl()] = package;
  // A re-ask interval of 0 means no waiting between offers, so each case is decided by its own
  // version, stamp and sizes.
  Set("ReAskSecondsInterval", "0");
  const struct {
    const char* original;  // VersionOriginal
    std::string info;
    const char* line;
  } cases[] = {
      {"1", "", "0 - Error downloading .INFO file"},
      {"0", "[NewSetup]\r\nVersionNew=2\r\nStamp=7\r\n", "1 - Error reading .ORIGINAL file"},
      {"1", "[NewSetup]\r\nVersionNew=2\r\nStamp=6\r\n", "2 - Too early for retesting"},
      {"2", "[NewSetup]\r\nVersionNew=2\r\nStamp=7\r\n", "3 - New version is not higher then old version"},
      {"1", "[NewSetup]\r\nVersionNew=2\r\nStamp=7\r\nValidVersions=3,4\r\n", "4 - \"Valid for version\" mismatch"},
      {"1",
       "[NewSetup]\r\nVersionNew=2\r\nStamp=7\r\nDownloadURL_UPDATE=" + std::string(kWeb) +
           "\r\nNameOfUpdateFile=Update.exe\r\nSizeOfUpdateFile=" + std::to_string(package.size() + 100) + "\r\n",
       "5 - Download file size error"},
      {"1",
       "[NewSetup]\r\nVersionNew=2\r\nStamp=7\r\nDownloadURL_UPDATE=" + std::string(kWeb) +
           "\r\nNameOfUpdateFile=Update.exe\r\nSizeOfUpdateFile=" + size + "\r\nShutDownMethod=Don't Shut Down\r\n",
       "6 - OK"},
  };
  for (const auto& c : cases) {
    // The info text picks the code: version 0 gives 1, stamp 6 equal to the installed one gives 2,
    // ValidVersions without 1 gives 4, a size 100 bytes off gives 5.
    Set("VersionOriginal", c.original);
    Set("Stamp", "6");
    // An empty info text means no file on the web at all, which gives code 0.
    if (c.info.empty())
      host.web.erase(InfoUrl());
    else
      Info(c.info);
    Probe();
    ASSERT_FALSE(Decisions().empty());
    EXPECT_EQ(Decisions().back(), c.line);
  }
  // The size case leaves the two sizes it compared and the package address in the log.
  EXPECT_TRUE(host.Logged("  InfoSize=" + std::to_string(package.size() + 100)));
  EXPECT_TRUE(host.Logged("  HttpSize=" + size));
  EXPECT_TRUE(host.Logged("  URL=" + UpdateUrl()));
}

TEST_F(Agent, AFailedInfoDownloadKeepsTheLastGoodInfoFile) {
  Info("[NewSetup]\r\nVersionNew=5\r\n");
  Probe();
  EXPECT_EQ(GetVersionNew(), 5);
  // A 404 page and then no file at all; both count as a failed download.
  for (const std::string& page :
       {std::string("<html><head><title>404 Not Found</title></head></html>"), std::string()}) {
    if (page.empty())
      host.web.erase(InfoUrl());
    else
      Info(page);
    Probe();
    EXPECT_EQ(Decisions().back(), "0 - Error downloading .INFO file");
    EXPECT_EQ(GetVersionNew(), 5) << "the info file is as it was";
  }
  EXPECT_EQ(GetProbeSecondsLast(), now) << "the probe stamp is written whatever the outcome";
}

TEST_F(Agent, AnInfoFileAboveItsCapIsRefused) {
  // The filler makes the text longer than InfoFileCap; the download is asked to stop at the cap
  // and nothing is saved as the info file.
  Info("[NewSetup]\r\nVersionNew=5\r\n" + std::string(InfoFileCap, ';'));
  Probe();
  EXPECT_EQ(host.downloads.back().maxBytes, InfoFileCap);
  EXPECT_FALSE(FakeAgentHost::Exists(GetInfoFilePath()));
}

// --- the update --------------------------------------------------------------------------------

TEST_F(Agent, AFullUpdateAsksFetchesShutsDownInstallsRecordsAndRestarts) {
  // All confirmations are on, so the boxes are download (s11 with s13, since the install is asked
  // later), install (s14), then the finish notice with the restart question (s16 and s17).
  OfferRelease(
      "RequestConfirmationBeforeDownload=1\r\nRequestConfirmationBeforeInstall=1\r\nInformFinish=1\r\n"
      "RestartProcess=1\r\nShutDownMethod=Using WM_CLOSE\r\n");
  // Command 21 puts 1 into the second transient slot, which shows up in the /TRANSIENT= list
  // handed to the restarted agent.
  HandleAgentCommand(21, 1);  // a transient override, handed on at the restart
  // The new package brings an info file of its own.
  host.duringEngine = [this] { FakeAgentHost::WriteFile(GetInfoFilePath(), "[NewSetup]\r\nVersionNew=99\r\nStamp=98\r\n"); };
  Probe();

  EXPECT_EQ(Decisions(), (std::vector<std::string>{"6 - OK"}));
  EXPECT_EQ(host.BoxTexts("ask"), (std::vector<std::string>{"Download Tool?(install asked later)",
                                                            "Install Tool now?", "Tool is up to date.Start it again?"}));
  // The download question has mode 0 and the restart question mode 1, both under the Confirm
  // caption.
  EXPECT_EQ(host.boxes[0].mode, 0u);
  EXPECT_EQ(host.boxes[0].caption, "Question");
  EXPECT_EQ(host.boxes[2].mode, 1u);
  ASSERT_EQ(host.engines.size(), 1u);
  const FakeAgentHost::EngineCall& e = host.engines[0];
  EXPECT_EQ(e.package, host.agentDir + "Update.exe");
  EXPECT_EQ(e.agentName, "ProdAgent.exe");
  EXPECT_TRUE(e.foreground);
  // The engine is given the path of the info file on disk as its one parameter.
  EXPECT_EQ(e.parameters, "/OriginalInfoFile=\"" + GetInfoFilePath() + "\"");
  EXPECT_EQ(e.tempDir, "C:\\Temp\\SETUP_1");
  // The decision's version and stamp, not the new info file's.
  EXPECT_EQ(GetVersionOriginal(), 2);
  EXPECT_EQ(GetInstalledStamp(), 7);
  EXPECT_EQ(GetReAskSecondsLast(), now);
  // The downloaded package is removed once the run is over.
  EXPECT_FALSE(FakeAgentHost::Exists(host.agentDir + "Update.exe"));
  // The product again, then the agent through the plain agent.
  EXPECT_EQ(host.started, (std::vector<std::string>{
                              "\"C:\\Program Files\\Product\\App.exe\"",
                              host.agentDir + "ProdAgent.exe /_ZZ=99 /WAIT=10 /TRANSIENT=|255|1|255|255|255|255|255|255|"}));
  // After starting the new agent this one is destroyed, once.
  EXPECT_EQ(host.destroys, 1);
  // Three pairs, 40, 41 and 42, each a 1 followed by a 2, in that order.
  EXPECT_EQ(host.notifications, (std::vector<std::pair<int, intptr_t>>{
                                    {40, 1}, {40, 2}, {41, 1}, {41, 2}, {42, 1}, {42, 2}}));
  // Only the events named here are kept from the host's list, so the check is on their order,
  // whatever else happens between them.
  const std::vector<std::string> order = {"ask", "download " + UpdateUrl(), "ask", "shut down", "engine",
                                          "remove temp", "remove Update.exe", "ask"};
  std::vector<std::string> seen;
  for (const std::string& ev : host.events)
    if (std::find(order.begin(), order.end(), ev) != order.end()) seen.push_back(ev);
  EXPECT_EQ(seen, order);
  EXPECT_TRUE(host.Logged("PerformAutoUpdate() - END    Result=TRUE"));
}

TEST_F(Agent, TheRestartIsLeftWhenAStopIsPendingOrThePlainAgentCannotStart) {
  OfferRelease("ShutDownMethod=Don't Shut Down\r\n");
  // A pending stop leaves out the restart: nothing is started and nothing destroyed.
  SetStopCountdown(5);
  Probe();
  EXPECT_TRUE(host.started.empty());
  EXPECT_EQ(host.destroys, 0);

  // Called directly with the stop cancelled and starts failing: one start is recorded, the failure
  // logged, and this agent is not destroyed.
  host.startWorks = false;
  SetStopCountdown(-1);
  ReStartAutoUpdateExe(host);
  EXPECT_EQ(host.started.size(), 1u);
  EXPECT_EQ(host.destroys, 0) << "the agent goes on";
  EXPECT_TRUE(host.Logged(".. ReStartAutoUpdateExe() - cannot start the agent, this one goes on: cannot start"));
}

TEST_F(Agent, DecliningAnOfferMarksTheReleaseAsHandled) {
  for (const bool atDownload : {true, false}) {
    ResetAgentState();
    Set("Stamp", "6");
    // atDownload declines the first box; otherwise the download is accepted and the install
    // declined.
    host.answers = atDownload ? std::deque<bool>{false} : std::deque<bool>{true, false};
    OfferRelease("RequestConfirmationBeforeDownload=1\r\nRequestConfirmationBeforeInstall=1\r\n");
    Probe();
    // Either No records stamp 7 and the re-ask time, so the release counts as handled, with
    // nothing shut down and no package left.
    EXPECT_EQ(GetInstalledStamp(), 7);
    EXPECT_EQ(GetReAskSecondsLast(), now);
    EXPECT_EQ(host.shutDowns, 0);
    EXPECT_FALSE(FakeAgentHost::Exists(host.agentDir + "Update.exe"));
  }
}

TEST_F(Agent, AFailedInstallLeavesTheProductAsItWasAndIsOfferedAgain) {
  OfferRelease("InformFinish=1\r\nShutDownMethod=Using WM_CLOSE\r\n");  // RestartProcess off
  // The engine reports failure: version and stamp stay at 1 and 6, no finish box appears, and the
  // product the agent shut down is started again.
  host.engineReports = false;
  Probe();
  EXPECT_EQ(host.engines.size(), 1u);
  EXPECT_EQ(GetVersionOriginal(), 1);
  EXPECT_EQ(GetInstalledStamp(), 6) << "not marked as handled";
  EXPECT_TRUE(host.boxes.empty()) << "no finish notice";
  EXPECT_EQ(host.started, (std::vector<std::string>{"\"C:\\Program Files\\Product\\App.exe\""}))
      << "what the agent stopped runs again";
  EXPECT_EQ(host.destroys, 0);
  EXPECT_FALSE(FakeAgentHost::Exists(host.agentDir + "Update.exe"));
  // Stamp 6 is still installed, so the same release is decided "6 - OK" at the next probe.
  Probe();
  EXPECT_EQ(Decisions().back(), "6 - OK") << "offered again";
}

TEST_F(Agent, AProgramThatWasNotShutDownIsNotUpdated) {
  const struct {
    ShutDownEnd end;
    bool stopped;
    size_t starts;
  } cases[] = {{ShutDownEnd::TimedOut, false, 0}, {ShutDownEnd::Cancelled, false, 0}, {ShutDownEnd::Stopped, true, 1}};
  for (const auto& c : cases) {
    host.started.clear();
    host.engines.clear();
    host.shutDown = {"C:\\P\\App.exe", c.stopped, c.end};
    OfferRelease("RestartProcess=1\r\n");
    Probe();
    EXPECT_TRUE(host.engines.empty());
    EXPECT_EQ(host.started.size(), c.starts);
    EXPECT_EQ(GetVersionOriginal(), 1);
    EXPECT_FALSE(FakeAgentHost::Exists(host.agentDir + "Update.exe"));
  }
}

TEST_F(Agent, RefusedPackagesNeverReachTheProduct) {
  std::string damaged = Package();
  // XOR with 0x55 flips bits of the middle byte, which the package check reports as a CRC fault.
  damaged[damaged.size() / 2] ^= 0x55;
  const std::string page = "<HTML><HEAD><TITLE>Sign in</TITLE></HEAD><BODY>Please sign in</BODY></HTML>";
  const struct {
    const char* what;
    std::string package;
    std::string box;
  } cases[] = {
      {"another product", Package("OTHER-TOKEN"), "Bad Secret Token!"},
      {"an html page", page,
       "<B>404 File Not Found...</B><P><P>URL:  " + UpdateUrl() +
           ".<P><P>Please make sure the file is available and access is allowed to this file."},
      {"damaged", damaged, "Bad CRC!<P>This indicates that your setup file might be corrupted..."},
  };
  // Each refusal gives one error box with the Error caption "Trouble" and comes before any
  // shutdown, so version, stamp and the agent folder stay as they were.
  for (const auto& c : cases) {
    host.boxes.clear();
    OfferRelease("ShutDownMethod=Using WM_CLOSE\r\n", c.package);
    Probe();
    EXPECT_EQ(host.BoxTexts("error"), (std::vector<std::string>{c.box})) << c.what;
    EXPECT_EQ(host.boxes[0].caption, "Trouble");
    EXPECT_EQ(host.shutDowns, 0) << c.what;
    EXPECT_TRUE(host.engines.empty()) << c.what;
    EXPECT_EQ(GetVersionOriginal(), 1) << c.what;
    EXPECT_EQ(GetInstalledStamp(), 6) << c.what;
    EXPECT_FALSE(FakeAgentHost::Exists(host.agentDir + "Update.exe")) << c.what;
  }
}

TEST_F(Agent, AProductWithoutAValidTokenTakesNoPackage) {
  // The host's own token is marked damaged, so even a package built with an empty token is refused
  // with the token error.
  host.ownTokenDamaged = true;
  OfferRelease("", Package(""));
  Probe();
  EXPECT_EQ(host.BoxTexts("error"), (std::vector<std::string>{"Bad Secret Token!"}));
}

TEST_F(Agent, ServerChosenNamesArePlainNamesOfFilesThatAreNotTheAgentsOwn) {
  const std::string package = Package();
  // Names with a folder part or drive, the agent's own name or one ending in it, the settings file
  // name and a wildcard are all refused.
  for (const char* name : {"..\\Evil.exe", "sub\\Update.exe", "C:\\Windows\\Update.exe", "ProdAgent.exe",
                           "X_ProdAgent.exe", "Product.original", "*.exe"}) {
    host.downloads.clear();
    // The agent file is rewritten before each case so its content can be checked afterwards.
    FakeAgentHost::WriteFile(host.agentDir + "ProdAgent.exe", "the agent");
    // The package is served under the bare file name, so a refusal cannot come from a missing
    // file.
    host.web[UpdateUrl(FileNamePart(name))] = package;
    Info("[NewSetup]\r\nDownloadURL_UPDATE=" + std::string(kWeb) + "\r\nNameOfUpdateFile=" + name +
         "\r\nSizeOfUpdateFile=" + std::to_string(package.size()) + "\r\nVersionNew=2\r\nStamp=7\r\n");
    Probe();
    EXPECT_TRUE(host.Logged(std::string("ERROR: Refused update file name: ") + name)) << name;
    EXPECT_EQ(host.downloads.size(), 1u) << name << ": only the info file";
    EXPECT_EQ(FakeAgentHost::ReadFile(host.agentDir + "ProdAgent.exe"), "the agent");
    EXPECT_EQ(host.shutDowns, 0);
  }
}

TEST_F(Agent, TheUpdateDownloadStopsAtTheAnnouncedSize) {
  OfferRelease();
  const std::string bytes = host.web[UpdateUrl()];
  Probe();
  ASSERT_EQ(host.downloads.size(), 2u);
  // The download limit is the announced size plus 99 bytes, and the timed cycle shows no progress
  // window.
  EXPECT_EQ(host.downloads[1].maxBytes, static_cast<int64_t>(bytes.size()) + 99);
  EXPECT_EQ(host.downloads[1].target, host.agentDir + "Update.exe");
  EXPECT_FALSE(host.downloads[1].showWindow);
}

TEST_F(Agent, TestModeTakesTheFolderAndNeverTheNetwork) {
  const std::string folder = host.agentDir + "Updates";
  std::filesystem::create_directories(FakeAgentHost::Native(folder));
  const std::string package = Package();
  FakeAgentHost::WriteFile(folder + "\\Update.exe", package);
  FakeAgentHost::WriteFile(folder + "\\Product.info",
                           "[NewSetup]\r\nDownloadURL_UPDATE=" + std::string(kWeb) +
                               "\r\nNameOfUpdateFile=Update.exe\r\nSizeOfUpdateFile=" + std::to_string(package.size()) +
                               "\r\nVersionNew=2\r\nStamp=7\r\nRequestConfirmationBeforeDownload=1\r\n");
  OfferRelease();  // also on the web: not taken
  host.registry = {{"TestMode", "1"}, {"TestModeDate", "05-MAR-2024"}, {"TestModeURL", folder}};
  Probe();
  // In test mode the package is copied from the folder, so there are no downloads at all.
  EXPECT_TRUE(host.downloads.empty());
  EXPECT_TRUE(Has("copy " + folder + "\\Update.exe"));
  EXPECT_EQ(host.progressSteps, 10) << "a folder copy steps the bar ten times";
  EXPECT_EQ(host.engines.size(), 1u);
  EXPECT_EQ(GetVersionOriginal(), 2);
  EXPECT_TRUE(host.Logged("TestMode=TRUE"));
}

TEST_F(Agent, AFolderFileAboveItsCapIsNotCopied) {
  const std::string folder = host.agentDir + "Updates";
  std::filesystem::create_directories(FakeAgentHost::Native(folder));
  const std::string package = Package();
  FakeAgentHost::WriteFile(folder + "\\Update.exe", package);
  // The info file gives 100 bytes less than the package has.
  FakeAgentHost::WriteFile(GetInfoFilePath(), "[NewSetup]\r\nDownloadURL_UPDATE=" + folder +
                                                  "\r\nNameOfUpdateFile=Update.exe\r\nSizeOfUpdateFile=" +
                                                  std::to_string(package.size() - 100) + "\r\n");
  // Called directly with version 2 and stamp 7, without a probe: a file larger than the announced
  // size is not copied, nothing is shut down, and the call reports Failed.
  EXPECT_EQ(PerformAutoUpdate(host, Release{2, 7}), UpdateOutcome::Failed);
  EXPECT_FALSE(Has("copy " + folder + "\\Update.exe"));
  EXPECT_FALSE(FakeAgentHost::Exists(host.agentDir + "Update.exe"));
  EXPECT_EQ(host.shutDowns, 0);
}

TEST_F(Agent, TheInteractiveCycleAsksNoOffersAndReports) {
  // An update: no offers, the finish notice although InformFinish is off.
  OfferRelease("RequestConfirmationBeforeDownload=1\r\nRequestConfirmationBeforeInstall=1\r\n");
  Set("Stamp", "7");  // the same release: the interactive cycle lifts the re-ask test
  // Mode 2 asks the check question first, then updates without the download and install offers.
  HandleAgentCommand(AU_PerformUpdateCycle, 2);
  Ticks(1);
  EXPECT_EQ(host.BoxTexts("ask"), (std::vector<std::string>{"Check for updates of Product?(on the web)Go on?"}));
  EXPECT_EQ(host.BoxTexts("attention"), (std::vector<std::string>{"Tool is up to date."}));
  // Index 1 is the package download; index 0 is the info file.
  EXPECT_TRUE(host.downloads[1].showWindow) << "the interactive download shows its progress";
  // CycleMode is back at 0 once the cycle ends.
  EXPECT_EQ(CycleMode, 0);

  // Nothing new: the report, with the reason in developer mode.
  host.boxes.clear();
  // Developer mode appends the decision line in brackets after s21; the first part installed
  // version 2, so the code is 3.
  host.developer = true;
  HandleAgentCommand(AU_PerformUpdateCycle, 2);
  Ticks(1);
  EXPECT_EQ(host.BoxTexts("attention"),
            (std::vector<std::string>{"No update.<P><P>(3 - New version is not higher then old version)   "}));

  // Offline: s2 and the system's reason.
  host.boxes.clear();
  // Offline, the error box holds s2 followed by the host's reason.
  host.connected = false;
  host.offlineReason = "The network is down.";
  HandleAgentCommand(AU_PerformUpdateCycle, 2);
  Ticks(1);
  EXPECT_EQ(host.BoxTexts("error"), (std::vector<std::string>{"No connection.<P><P>The network is down."}));

  // No to the question: nothing fetched.
  host.boxes.clear();
  host.downloads.clear();
  // The No ends the cycle at the question: it is the only box and nothing is fetched.
  host.answers = {false};
  HandleAgentCommand(AU_PerformUpdateCycle, 2);
  Ticks(1);
  EXPECT_TRUE(host.downloads.empty());
  EXPECT_EQ(host.boxes.size(), 1u);
}

// --- news ----------------------------------------------------------------------------------

TEST_F(Agent, NewsIsShownWhenItCarriesTheTokenAndItsVersionRecorded) {
  // A fixed seed makes the scrambled tokens repeat from run to run.
  std::mt19937_64 rng(3);
  for (const bool good : {false, true}) {
    // The token sits between the first and second bars and only the text after the fourth bar is
    // shown.
    const std::string news = "N|" + ScrambleToken(good ? kToken : "OTHER", rng) + "|x|y|Version 2 is out.";
    host.web[std::string(kWeb) + "/news.txt"] = news;
    // AutoInform=1 under [General] turns the release into news; SizeOfInformFile is the served
    // size, so the size check passes.
    Info("[General]\r\nAutoInform=1\r\n[NewSetup]\r\nDownloadURL_UPDATE=" + std::string(kWeb) +
         "\r\nVersionNew=2\r\nStamp=7\r\n[AutoInform]\r\nNameOfInformFile=news.txt\r\nSizeOfInformFile=" +
         std::to_string(news.size()) + "\r\n");
    Probe();
    // A foreign token gives an error box, shows no news and leaves version and stamp, so the
    // release is offered again.
    if (!good) {
      EXPECT_EQ(host.BoxTexts("error"), (std::vector<std::string>{"Bad Secret Token!"}));
      EXPECT_TRUE(host.informTexts.empty());
      EXPECT_EQ(GetVersionOriginal(), 1);
      EXPECT_EQ(GetInstalledStamp(), 6);
    } else {
      EXPECT_EQ(host.informTexts, (std::vector<std::string>{"Version 2 is out."}));
      EXPECT_EQ(GetVersionOriginal(), 2);
      EXPECT_EQ(GetInstalledStamp(), 7);
      EXPECT_TRUE(FakeAgentHost::Exists(host.agentDir + "news.txt")) << "the news file stays";
      // The news download, like the package, is capped at its announced size plus 99.
      EXPECT_EQ(host.downloads.back().maxBytes, static_cast<int64_t>(news.size()) + 99);
    }
  }
}


// --- signed releases ------------------------------------------------------------------------

// An agent built with a key: the vendor's key pair made afresh, the info
// file signed beside it, the package and news named by their SHA-256.
class SignedAgent : public Agent {
 protected:
  void SetUp() override {
    Agent::SetUp();
    // A new key pair for each test; the agent gets the public key as hex text through
    // host.infoKey, which turns on the signature and hash checks.
    ASSERT_TRUE(MakeP256Key(secret, key));
    host.infoKey = HexText(key);
  }
  // The signature is fetched from the info address with ".sig" appended.
  std::string SigUrl() const { return InfoUrl() + ".sig"; }
  static std::string Hash(const std::string& bytes) {
    Sha256Digest d{};
    EXPECT_TRUE(Sha256Of(bytes, d));
    return HexText(d);
  }
  // Signs the SHA-256 of the info text with the fixture's pair unless another is given; the result
  // is the 64 raw signature bytes, not text.
  std::string Signature(const std::string& info, const P256PrivateKey* otherSecret = nullptr,
                        const P256PublicKey* otherKey = nullptr) {
    Sha256Digest d{};
    P256Signature sig{};
    EXPECT_TRUE(Sha256Of(info, d));
    EXPECT_TRUE(SignP256(otherSecret ? *otherSecret : secret, otherKey ? *otherKey : key, d, sig));
    return std::string(sig.begin(), sig.end());
  }
  // The release on offer, its info file signed and naming the package's hash.
  void OfferSignedRelease(const std::string& extra = "", const std::string& package = "") {
    const std::string genuine = Package();
    // The hash line names the genuine package even when another is served, so a served swap shows
    // as a mismatch.
    OfferRelease("SHA256OfUpdateFile=" + Hash(genuine) + "\r\n" + extra, package.empty() ? genuine : package);
    // Signs the info text exactly as OfferRelease put it on the web.
    host.web[SigUrl()] = Signature(host.web[InfoUrl()]);
  }
  std::vector<std::string> Errors() const {
    std::vector<std::string> out;
    for (const std::string& l : host.logLines)
      if (l.rfind("ERROR: ", 0) == 0) out.push_back(l.substr(7));
    return out;
  }

  P256PrivateKey secret{};
  P256PublicKey key{};
};

TEST_F(SignedAgent, ASignedReleaseIsCheckedHeldInstalledAndReleased) {
  OfferSignedRelease("ShutDownMethod=Using WM_CLOSE\r\n");
  Probe();
  EXPECT_EQ(Decisions(), (std::vector<std::string>{"6 - OK"}));
  EXPECT_TRUE(host.Logged("Signature OK: " + SigUrl()));
  EXPECT_TRUE(Errors().empty()) << Errors()[0];
  EXPECT_EQ(host.engines.size(), 1u);
  EXPECT_EQ(GetVersionOriginal(), 2);
  // The package is held from its check, before the program is shut down,
  // until the setup run is over; then it goes.
  const std::vector<std::string> order = {"download " + InfoUrl(), "download " + SigUrl(), "write Product.info",
                                          "download " + UpdateUrl(), "hold Update.exe", "shut down", "engine",
                                          "release", "remove Update.exe"};
  std::vector<std::string> seen;
  for (const std::string& ev : host.events)
    if (std::find(order.begin(), order.end(), ev) != order.end()) seen.push_back(ev);
  EXPECT_EQ(seen, order);
  // Every hold has been released by the end.
  EXPECT_TRUE(host.held.empty());
}

TEST_F(SignedAgent, AnInfoFileThatIsNotProvenCountsAsNotFetchedAndTheLastGoodOneStays) {
  OfferSignedRelease();
  Set("VersionOriginal", "2");  // the genuine release is installed: nothing to do
  Probe();
  ASSERT_EQ(Decisions().back(), "3 - New version is not higher then old version");
  // The info file saved by this probe is the last good one that each refused case must leave as it
  // is.
  const std::string good = FakeAgentHost::ReadFile(GetInfoFilePath());
  const std::string info = host.web[InfoUrl()];
  std::string forged = info;
  // "VersionNew=2" is 12 characters, replaced in place, so only the version digit differs.
  forged.replace(forged.find("VersionNew=2"), 12, "VersionNew=9");  // one byte: a release that is not one
  P256PrivateKey otherSecret{};
  P256PublicKey otherKey{};
  ASSERT_TRUE(MakeP256Key(otherSecret, otherKey));
  // The genuine signature, reused by the cases that change only the signature's form or the
  // agent's key.
  const std::string sig = Signature(info);
  const struct {
    const char* what;
    std::string info;
    std::optional<std::string> signature;  // none: no signature file on the server
    std::string infoKey;
    std::string error;
  } cases[] = {
      {"one byte changed", forged, sig, host.infoKey,
       "its signature does not match (made with another key, or the file was changed)"},
      {"signed with another key", info, Signature(info, &otherSecret, &otherKey), host.infoKey,
       "its signature does not match (made with another key, or the file was changed)"},
      {"no signature file", info, std::nullopt, host.infoKey,
       "no signature file " + SigUrl() + " (" + SigUrl() + " --- File Not Found !)"},
      {"a truncated signature", info, sig.substr(0, 63), host.infoKey, "its signature file holds 63 bytes, not 64"},
      {"an empty signature", info, std::string(), host.infoKey, "its signature file holds 0 bytes, not 64"},
      {"a signature as text", info, HexText(reinterpret_cast<const uint8_t*>(sig.data()), sig.size()), host.infoKey,
       "its signature file holds 128 bytes, not 64"},
      {"a signature with a line end", info, sig + "\n", host.infoKey, "its signature file holds 65 bytes, not 64"},
      {"an agent whose key is no key", info, sig, host.infoKey.substr(2) + "zz",
       "the agent's key is no P-256 key, so nothing verifies"},
  };
  // Each case serves its info text and its signature or none, and sets the agent's key, which is
  // put back at the end of the case.
  for (const auto& c : cases) {
    Info(c.info);
    if (c.signature)
      host.web[SigUrl()] = *c.signature;
    else
      host.web.erase(SigUrl());
    host.infoKey = c.infoKey;
    const size_t errors = Errors().size();
    Probe();
    // A refused info file counts as not fetched: decision 0, exactly one new error, the saved file
    // unchanged and no box in a timed check.
    EXPECT_EQ(Decisions().back(), "0 - Error downloading .INFO file") << c.what;
    ASSERT_EQ(Errors().size(), errors + 1) << c.what;
    EXPECT_EQ(Errors().back(), "Refused Product.info: " + c.error) << c.what;
    EXPECT_EQ(FakeAgentHost::ReadFile(GetInfoFilePath()), good) << c.what << ": the last good info file stays";
    EXPECT_TRUE(host.boxes.empty()) << c.what << ": a timed check shows nothing";
    host.infoKey = HexText(key);
  }
  EXPECT_EQ(GetVersionNew(), 2) << "a forged version neither offers nor freezes anything";

  // The interactive check says why.
  Info(forged);
  host.web[SigUrl()] = sig;
  HandleAgentCommand(AU_PerformUpdateCycle, 2);
  Ticks(1);
  EXPECT_EQ(host.BoxTexts("error").back(),
            "Refused Product.info: its signature does not match (made with another key, or the file was changed)");
}

TEST_F(SignedAgent, TheSignatureComesFromTheTestModeFolderToo) {
  const std::string folder = host.agentDir + "Updates";
  std::filesystem::create_directories(FakeAgentHost::Native(folder));
  OfferSignedRelease();
  FakeAgentHost::WriteFile(folder + "\\Product.info", host.web[InfoUrl()]);
  FakeAgentHost::WriteFile(folder + "\\Update.exe", host.web[UpdateUrl()]);
  host.registry = {{"TestMode", "1"}, {"TestModeDate", "05-MAR-2024"}, {"TestModeURL", folder}};
  // The folder holds the info file and package but no .sig yet, so the refusal names the missing
  // signature's folder path.
  Probe();
  EXPECT_EQ(Errors(), (std::vector<std::string>{
                          "Refused Product.info: no signature file " + folder + "\\Product.info.sig"}));
  // With the signature copied beside it, the release installs from the folder with no downloads.
  FakeAgentHost::WriteFile(folder + "\\Product.info.sig", host.web[SigUrl()]);
  Probe();
  EXPECT_TRUE(host.Logged("Signature OK: " + folder + "\\Product.info.sig"));
  EXPECT_EQ(host.engines.size(), 1u);
  EXPECT_TRUE(host.downloads.empty());
}

TEST_F(SignedAgent, APackageOrNewsFileThatIsNotTheNamedOneNeverReachesTheProduct) {
  const std::string genuine = Package();
  PackageOptions other;
  std::string swapped;
  {
    testpackages::PackageFolder folder;  // the same product, another build: token and checksum hold
    PackageOptions o = folder.Options();
    o.updateToken = kToken;
    o.seed = 43;
    BuildPackage(o);
    swapped = testpackages::ReadAll(folder.Dir() / "Setup.exe");
  }
  // The two builds differ although token and checksum hold for both, so only the hash can tell
  // them apart.
  ASSERT_NE(swapped, genuine);
  const std::string mismatch = "Update.exe is not the file the signed info file names: its SHA-256 differs.";
  const std::string noHash = "Update.exe: the signed info file names no valid SHA-256 of it "
                             "(SHA256OfUpdateFile is not 64 hex digits).";
  const struct {
    const char* what;
    std::string hashKey;  // the info file's SHA256OfUpdateFile line
    std::string served;
    std::string box;
    bool fetched;
  } cases[] = {
      {"a swapped package", "SHA256OfUpdateFile=" + Hash(genuine), swapped, mismatch, true},
      {"no hash", "", genuine, noHash, false},
      {"63 digits", "SHA256OfUpdateFile=" + Hash(genuine).substr(1), genuine, noHash, false},
      {"a letter that is no digit", "SHA256OfUpdateFile=g" + Hash(genuine).substr(1), genuine, noHash, false},
      {"65 digits", "SHA256OfUpdateFile=" + Hash(genuine) + "0", genuine, noHash, false},
  };
  // Each case offers the release with the hash line under test, signs the info text as served and
  // probes.
  for (const auto& c : cases) {
    host.boxes.clear();
    host.downloads.clear();
    OfferRelease(c.hashKey + "\r\nShutDownMethod=Using WM_CLOSE\r\n", c.served);
    host.web[SigUrl()] = Signature(host.web[InfoUrl()]);
    Probe();
    // The decision is still OK: the hash is checked after it, when the package is to be fetched or
    // run.
    EXPECT_EQ(Decisions().back(), "6 - OK") << c.what;
    EXPECT_EQ(host.BoxTexts("error"), (std::vector<std::string>{c.box})) << c.what;
    EXPECT_EQ(Errors().back().rfind(c.box, 0), 0u) << c.what;
    // A valid hash lets the package be downloaded (info, signature, package: 3); an invalid one
    // stops before it (2).
    EXPECT_EQ(host.downloads.size(), c.fetched ? 3u : 2u) << c.what;
    EXPECT_EQ(host.shutDowns, 0) << c.what;
    EXPECT_TRUE(host.engines.empty()) << c.what;
    EXPECT_EQ(GetVersionOriginal(), 1) << c.what;
    EXPECT_EQ(GetInstalledStamp(), 6) << c.what << ": offered again";
    EXPECT_FALSE(FakeAgentHost::Exists(host.agentDir + "Update.exe")) << c.what;
    EXPECT_TRUE(host.held.empty()) << c.what;
  }
  // The first error, from the swapped package, gives the served hash and then the named one.
  EXPECT_EQ(Errors().front(), mismatch + " (" + Hash(swapped) + ", the info file names " + Hash(genuine) + ")");

  // A package another program holds open for writing is not run.
  host.boxes.clear();
  // The host cannot hold the package, so it is not run and the error box names the package path.
  host.holdWorks = false;
  OfferSignedRelease();
  Probe();
  EXPECT_EQ(host.BoxTexts("error"), (std::vector<std::string>{host.agentDir + "Update.exe is in use by another program: in use"}));
  EXPECT_TRUE(host.engines.empty());
}

TEST_F(SignedAgent, NewsIsShownOnlyWhenItIsTheNamedText) {
  std::mt19937_64 rng(3);
  const std::string news = "N|" + ScrambleToken(kToken, rng) + "|x|y|Version 2 is out.";
  for (const bool tampered : {true, false}) {
    // Replacing the last character with "!" keeps the length, so the size check passes and only
    // the hash differs.
    const std::string served = tampered ? news.substr(0, news.size() - 1) + "!" : news;
    host.web[std::string(kWeb) + "/news.txt"] = served;
    Info("[General]\r\nAutoInform=1\r\n[NewSetup]\r\nDownloadURL_UPDATE=" + std::string(kWeb) +
         "\r\nVersionNew=2\r\nStamp=7\r\n[AutoInform]\r\nNameOfInformFile=news.txt\r\nSizeOfInformFile=" +
         std::to_string(news.size()) + "\r\nSHA256OfInformFile=" + Hash(news) + "\r\n");
    host.web[SigUrl()] = Signature(host.web[InfoUrl()]);
    Probe();
    if (tampered) {
      EXPECT_EQ(host.BoxTexts("error"),
                (std::vector<std::string>{"news.txt is not the file the signed info file names: its SHA-256 differs."}));
      EXPECT_TRUE(host.informTexts.empty());
      EXPECT_EQ(GetVersionOriginal(), 1);
      // A news file that fails the hash check is removed, unlike an accepted one.
      EXPECT_FALSE(FakeAgentHost::Exists(host.agentDir + "news.txt"));
    } else {
      EXPECT_EQ(host.informTexts, (std::vector<std::string>{"Version 2 is out."}));
      EXPECT_EQ(GetVersionOriginal(), 2);
    }
  }
  // A news info file without its hash fetches nothing.
  host.boxes.clear();
  host.downloads.clear();
  // Version 1 and stamp 8 make the release new again after the accepted news recorded version 2
  // and stamp 7.
  Set("VersionOriginal", "1");
  Info("[General]\r\nAutoInform=1\r\n[NewSetup]\r\nDownloadURL_UPDATE=" + std::string(kWeb) +
       "\r\nVersionNew=2\r\nStamp=8\r\n[AutoInform]\r\nNameOfInformFile=news.txt\r\nSizeOfInformFile=" +
       std::to_string(news.size()) + "\r\n");
  host.web[SigUrl()] = Signature(host.web[InfoUrl()]);
  Probe();
  EXPECT_EQ(host.BoxTexts("error"), (std::vector<std::string>{"news.txt: the signed info file names no valid SHA-256 "
                                                              "of it (SHA256OfInformFile is not 64 hex digits)."}));
  // Only the info file and its signature are fetched.
  EXPECT_EQ(host.downloads.size(), 2u);
}

TEST_F(Agent, AnAgentWithoutAKeyFetchesNoSignatureAndReadsNoHash) {
  // What a keyed agent would refuse three times over: no signature, a hash
  // key that is none, a package it does not name.
  OfferRelease("SHA256OfUpdateFile=not a hash\r\n");
  // With no host.infoKey no signature address is fetched and the hash line is ignored, so the
  // package installs.
  Probe();
  EXPECT_EQ(host.engines.size(), 1u);
  EXPECT_EQ(GetVersionOriginal(), 2);
  for (const auto& d : host.downloads) EXPECT_EQ(d.url.find(".sig"), std::string::npos);
  EXPECT_FALSE(Has("hold Update.exe")) << "nothing held, as before";
}

}  // namespace
