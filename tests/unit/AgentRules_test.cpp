/*
 * Tests the agent's pure rules with no host, files or network: probe and re-ask timing, the shot
 * status from time inputs, the decision code and which of its lazy checks run, the download size
 * tolerance, which server file names may be written, how a news file splits, and how offer texts
 * and the restart command line are built. Most tests are tables run in a loop, with each row's
 * inputs streamed into the failure message.
 */
#include "autoupdate/AgentRules.h"

#include <gtest/gtest.h>

#include <random>

#include "common/Utils.h"
#include "package/Token.h"

// A probe is due once now minus last reaches the interval. It is due at once for 0, never for a
// negative interval, and also when last lies after now. The extreme rows need a difference wider
// than int64_t: INT64_MAX minus INT64_MIN is 2^64 - 1 and 0 minus INT64_MIN is 2^63, both due,
// while INT64_MIN minus itself is 0, not due.
TEST(AgentTiming, ProbeDueComparesTheElapsedTimeWithoutOverflow) {
  const struct {
    int64_t now, last, interval;
    bool due;
  } cases[] = {
      {1000, 900, 100, true},   // exactly the interval: due
      {1000, 901, 100, false},  //
      {1000, 1000, 0, true},    // interval 0: at once
      {1000, 0, -1, false},     // -1 never by time
      {1000, 0, -2, false},     // nor any other negative interval
      {1000, 5000, 3600, true},  // a last probe in the future: the clock was set back
      {INT64_MAX, INT64_MIN, INT64_MAX, true},
      {0, INT64_MIN, INT64_MAX, true},  // 2^63 seconds have passed
      {INT64_MIN, INT64_MIN, INT64_MAX, false},
      {-5, -10, 5, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ProbeDue(c.now, c.last, c.interval), c.due) << c.now << " " << c.last << " " << c.interval;
}

// Unlike ProbeDue this comparison is strict: 1000 - 900 = 100 against an interval of 100 is not
// yet due, while 101 is. A last time after now is not due here.
TEST(AgentTiming, ReAskIsDueOnlyStrictlyAfterAPositiveInterval) {
  const struct {
    int64_t now, last, interval;
    bool due;
  } cases[] = {
      {1000, 900, 100, false},  // exactly the interval: not yet
      {1000, 899, 100, true},
      {1000, 0, 0, false},  // 0 or less: never by time
      {1000, 0, -7, false},
      {1000, 2000, 10, false},  // offered "in the future"
      {INT64_MAX, INT64_MIN, INT64_MAX, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ReAskDue(c.now, c.last, c.interval), c.due) << c.now << " " << c.last << " " << c.interval;
}

// Against a fixed now, a disabled probe gives ShotNone unless forced, interval 0 gives
// ShotOnlyOne, and negative intervals fire only when forced. Test mode turns a positive file
// interval into 5 seconds but keeps 0 and -1. A decline 59 s ago with interval 60 holds the check
// back even though last is 600 s old; at 60 s it fires.
TEST(AgentTiming, ShotTimeStatus) {
  const int64_t now = 3786998400;
  const struct {
    const char* what;
    bool enabled, force, testMode;
    int64_t last, interval, declinedAt;
    int32_t status;
  } cases[] = {
      {"due", true, false, false, now - 60, 60, NoSeconds, ShotCheck},
      {"not due", true, false, false, now - 59, 60, NoSeconds, ShotNone},
      {"interval 0: the only check of the run", true, false, false, now, 0, NoSeconds, ShotOnlyOne},
      {"after it", false, false, false, 0, 0, NoSeconds, ShotNone},
      {"forced after it", false, true, false, now, 0, NoSeconds, ShotCheck},
      {"-1 never", true, false, false, 0, -1, NoSeconds, ShotNone},
      {"-2 never either", true, false, false, 0, -2, NoSeconds, ShotNone},
      {"-1 but forced", true, true, false, 0, -1, NoSeconds, ShotCheck},
      {"test mode: every 5 s", true, false, true, now - 5, 86400, NoSeconds, ShotCheck},
      {"test mode: not yet", true, false, true, now - 4, 86400, NoSeconds, ShotNone},
      {"test mode keeps the file's -1", true, false, true, 0, -1, NoSeconds, ShotNone},
      {"test mode keeps the file's 0", true, false, true, now - 5, 0, NoSeconds, ShotOnlyOne},
      {"declined: wait for the interval", true, false, false, now - 600, 60, now - 59, ShotNone},
      {"declined an interval ago", true, false, false, now - 600, 60, now - 60, ShotCheck},
      {"declined but forced", true, true, false, now - 600, 60, now - 1, ShotCheck},
      {"last probe in the future", true, false, false, now + 86400, 3600, NoSeconds, ShotCheck},
  };
  for (const auto& c : cases) {
    ShotTimeInputs in;
    in.autoProbeEnabled = c.enabled;
    in.forceCheck = c.force;
    in.testMode = c.testMode;
    in.now = now;
    in.last = c.last;
    in.fileInterval = c.interval;
    in.declinedAt = c.declinedAt;
    EXPECT_EQ(ShotTimeStatusFor(in), c.status) << c.what;
  }
}

// DecisionCode returns the first failing step as 0 to 5, or 6 when all pass. A version of 0 or
// below, INT32_MIN included, reads as no installed version (1). Equal stamps give 2 unless a
// re-ask is due or the run is interactive. A new version equal to or below the installed one gives
// 3.
TEST(AgentDecision, EachCodeAndTheStepsAfterAFailureAreNotAsked) {
  struct Case {
    const char* what;
    bool infoOk;
    int32_t original, versionNew, newStamp, installedStamp;
    bool interactive, reAsk, valid, size;
    int32_t code;
  };
  const Case cases[] = {
      {"no info file", false, 1, 2, 5, 4, false, false, true, true, 0},
      {"no installed version", true, 0, 2, 5, 4, false, false, true, true, 1},
      {"version past 2^31 reads negative", true, INT32_MIN, 2, 5, 4, false, false, true, true, 1},
      {"same release, re-ask not due", true, 1, 2, 5, 5, false, false, true, true, 2},
      {"same release, re-ask due", true, 1, 2, 5, 5, false, true, true, true, 6},
      {"same release, interactive", true, 1, 2, 5, 5, true, false, true, true, 6},
      {"not newer", true, 2, 2, 5, 4, false, false, true, true, 3},
      {"older", true, 3, 2, 5, 4, false, false, true, true, 3},
      {"not valid for this version", true, 1, 2, 5, 4, false, false, false, true, 4},
      {"size", true, 1, 2, 5, 4, false, false, true, false, 5},
      {"ok", true, 1, 2, 5, 4, false, false, true, true, 6},
  };
  for (const Case& c : cases) {
    std::vector<std::string> asked;
    DecisionInputs in;
    in.infoOk = c.infoOk;
    in.versionOriginal = c.original;
    in.versionNew = c.versionNew;
    in.newStamp = c.newStamp;
    in.installedStamp = c.installedStamp;
    in.interactive = c.interactive;
    // Each callback logs its name before answering, so the test can check afterwards which checks
    // DecisionCode called.
    in.reAskDue = [&] { asked.push_back("reask"); return c.reAsk; };
    in.validForVersion = [&] { asked.push_back("valid"); return c.valid; };
    in.sizeOk = [&] { asked.push_back("size"); return c.size; };
    EXPECT_EQ(DecisionCode(in), c.code) << c.what;
    // The size query goes to the server: only once everything else passed.
    const bool sizeAsked = std::find(asked.begin(), asked.end(), "size") != asked.end();
    // Code 5 means the size check ran and failed, and 6 that it ran and passed. Only these two
    // codes may have asked it.
    EXPECT_EQ(sizeAsked, c.code >= 5) << c.what;
  }
}

TEST(AgentDecision, ReasonTexts) {
  const char* expected[] = {"Error downloading .INFO file", "Error reading .ORIGINAL file", "Too early for retesting",
                            "New version is not higher then old version", "\"Valid for version\" mismatch",
                            "Download file size error", "OK"};
  for (int code = 0; code <= 6; ++code) EXPECT_EQ(DecisionReason(code), expected[code]);
}

// A size matches when it lies within 99 bytes of the expected one either way: 1000099 against
// 1000000 passes and 1000100 fails. -1 has no special case: against 98 it differs by 99 and
// passes, against 99 it differs by 100 and fails.
TEST(AgentSizes, ToleranceAndCap) {
  EXPECT_TRUE(DownloadSizeMatches(1000099, 1000000));
  EXPECT_FALSE(DownloadSizeMatches(1000100, 1000000));
  EXPECT_TRUE(DownloadSizeMatches(999901, 1000000));
  EXPECT_FALSE(DownloadSizeMatches(999900, 1000000));
  // A file that can be neither found nor sized (-1) passes only against -100 .. 98.
  EXPECT_TRUE(DownloadSizeMatches(-1, 0));
  EXPECT_TRUE(DownloadSizeMatches(-1, 98));
  EXPECT_FALSE(DownloadSizeMatches(-1, 99));
  EXPECT_TRUE(DownloadSizeMatches(-1, -100));
  EXPECT_FALSE(DownloadSizeMatches(-1, -101));
  // 64 bits: a file 4 GiB larger is not the same size.
  EXPECT_FALSE(DownloadSizeMatches((int64_t{1} << 32) + 50, 50));
  EXPECT_FALSE(DownloadSizeMatches(INT64_MAX, INT64_MIN));
  EXPECT_FALSE(DownloadSizeMatches(INT64_MIN, INT64_MAX));

  // The cap is expected + 99, kept at 0 or above and held at INT64_MAX without overflow. For
  // example, -200 gives -101 and so 0.
  EXPECT_EQ(DownloadSizeCap(1000000), 1000099);
  EXPECT_EQ(DownloadSizeCap(0), 99);
  EXPECT_EQ(DownloadSizeCap(-200), 0);
  EXPECT_EQ(DownloadSizeCap(INT64_MAX), INT64_MAX);
  EXPECT_EQ(DownloadSizeCap(INT64_MIN), 0);
}

// A name passes only as one plain component. It may have no separator of either kind, drive
// prefix, wildcard, |, " or <, and may not be dot-dot or a device name even with an extension. It
// may also have no edge blank, trailing dot or tab, and may not be an own name in any letter case.
TEST(AgentNames, OnlyPlainNamesOfFilesThatAreNotTheAgentsOwn) {
  const std::vector<std::string> own = AgentOwnFileNames("ProdAgent.exe", "Product.info", "Product.original");
  EXPECT_EQ(own, (std::vector<std::string>{"ProdAgent.exe", "X_ProdAgent.exe", "X_ProdAgent.log", "Product.info",
                                           "Product.original"}));
  const struct {
    const char* name;
    bool ok;
  } cases[] = {
      {"Update.exe", true},
      {"Product 2.1 Update.exe", true},
      {"news.txt", true},
      {"", false},
      {"sub\\Update.exe", false},
      {"..\\..\\Windows\\notepad.exe", false},
      {"../Update.exe", false},
      {"C:Update.exe", false},
      {"\\\\server\\share\\Update.exe", false},
      {"*.exe", false},
      {"Upd?te.exe", false},
      {"a|b.exe", false},
      {"a\"b.exe", false},
      {"a<b.exe", false},
      {"..", false},
      {"CON", false},
      {"nul.txt", false},
      {"COM1.exe", false},
      {" Update.exe", false},
      {"Update.exe ", false},
      {"Product.info.", false},  // Windows would write Product.info
      {"ProdAgent.exe", false},
      {"prodagent.EXE", false},
      {"X_ProdAgent.exe", false},
      {"X_ProdAgent.log", false},
      {"Product.info", false},
      {"PRODUCT.ORIGINAL", false},
      {"Tab\tName.exe", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsAcceptableServerFileName(c.name, own), c.ok) << c.name;
}

TEST(NewsFile, SplitTokenText) {
  // The first field is ignored, the second is the token, two more fields go,
  // the rest is the body, bars included.
  TokenText t = SplitTokenText("x|T|a|b|Hello|World");
  EXPECT_EQ(t.body, "Hello|World");
  EXPECT_TRUE(t.damaged);  // T is no stored token

  // ScrambleToken draws on the generator, yet any seed must read back to the same token. The third
  // and fourth fields, here 2024 and x, are dropped.
  std::mt19937_64 rng(7);
  const std::string stored = ScrambleToken("PRODUCT-TOKEN", rng);
  t = SplitTokenText("News|" + stored + "|2024|x|<B>New!</B>");
  EXPECT_FALSE(t.damaged);
  EXPECT_EQ(t.token, "PRODUCT-TOKEN");
  EXPECT_EQ(t.body, "<B>New!</B>");

  // The same in the "Scrambled=01" form.
  t = SplitTokenText(ScrambleText("News|" + stored + "|2024|x|Body", true, false));
  EXPECT_EQ(t.token, "PRODUCT-TOKEN");
  EXPECT_EQ(t.body, "Body");

  // Missing bars leave the later parts empty.
  const struct {
    const char* text;
    const char* body;
  } shortOnes[] = {{"", ""}, {"no bars at all", ""}, {"a|", ""}, {"a|T", ""}, {"a|T|b|", ""}, {"a|T|b|c|", ""}};
  // Each row either lacks a fourth bar or has nothing after it, and none holds a stored token, so
  // every body is empty and every result is damaged.
  for (const auto& s : shortOnes) {
    t = SplitTokenText(s.text);
    EXPECT_EQ(t.body, s.body) << s.text;
    EXPECT_TRUE(t.damaged) << s.text;
  }
}

TEST(AgentTexts, OffersQuestionsAndNotices) {
  OfferTexts t;
  t.s11 = "11 ";
  t.s12 = "12";
  t.s13 = "13";
  t.s14 = "14";
  t.s16 = "16 ";
  t.s17 = "17";
  t.s18 = "18";
  t.s19 = "19";
  t.s20 = "20";
  // The download offer is s11 followed by s12, s13, s18 or s19 depending on its two flags. The
  // install offer is s14 or s20, and the restart question is s16 then s17.
  EXPECT_EQ(DownloadOfferText(t, false, false), "11 12");
  EXPECT_EQ(DownloadOfferText(t, true, false), "11 13");
  EXPECT_EQ(DownloadOfferText(t, false, true), "11 18");
  EXPECT_EQ(DownloadOfferText(t, true, true), "11 19");
  EXPECT_EQ(InstallOfferText(t, false), "14");
  EXPECT_EQ(InstallOfferText(t, true), "20");
  EXPECT_EQ(FinishNoticeText(t), "16 ");
  EXPECT_EQ(RestartQuestionText(t), "16 17");
  // Only the upper-case PROG_NAME is replaced, each time it appears.
  EXPECT_EQ(WithProgName("Update PROG_NAME? prog_name PROG_NAME", "Tool"), "Update Tool? prog_name Tool");

  // Part b appears only for a web address or a UNC share, and test mode appends TestModeNote.
  EXPECT_EQ(CheckQuestionText("a", "b", "c", "http://updates.example", false), "abc");
  EXPECT_EQ(CheckQuestionText("a", "b", "c", "C:\\Updates", false), "ac");  // a drive: no b
  EXPECT_EQ(CheckQuestionText("a", "b", "c", "\\\\server\\share", false), "abc");
  EXPECT_EQ(CheckQuestionText("a", "b", "c", "", false), "ac");
  EXPECT_EQ(CheckQuestionText("a", "b", "c", "x", false), "ac");
  EXPECT_EQ(CheckQuestionText("a", "b", "c", "C:\\T", true), std::string("ac") + TestModeNote);
}

// The path is quoted only when it holds a blank, and the transient text is appended unchanged
// after /TRANSIENT=.
TEST(AgentCommandLines, TheRestartQuotesAPathWithABlank) {
  EXPECT_EQ(RestartCommandLine("C:\\Program Files\\Product\\ProdAgent.exe", "|255|1|255|255|255|255|255|255|"),
            "\"C:\\Program Files\\Product\\ProdAgent.exe\" /_ZZ=99 /WAIT=10 /TRANSIENT=|255|1|255|255|255|255|255|255|");
  EXPECT_EQ(RestartCommandLine("C:\\Product\\ProdAgent.exe", "|1|"),
            "C:\\Product\\ProdAgent.exe /_ZZ=99 /WAIT=10 /TRANSIENT=|1|");
}
