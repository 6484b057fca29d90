/*
 * Tests the helpers a setup launcher uses around extracting its payload: building the engine's
 * command line, naming the report atom, dialog class and temporary folders, formatting sizes and
 * the low-space question, choosing a drive with more free space, and mapping an extraction outcome
 * to the next step and its exit code. Each helper takes all its inputs as arguments, so every case
 * is a fixed table checked with exact string or value equality.
 */
#include "package/SetupRun.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// One command-line case: the temporary folder and engine entry from the package, the launcher's
// extra parameters, and whether the agent flag is set; what names the case in failure output.
struct CommandCase {
  const char* what;
  const char* tempDir;
  const char* entry;
  const char* extra;
  bool agent;
  const char* expected;
};

// Across the table, the program path is the folder joined with one backslash and quoted when it
// holds a blank; a star in the entry is where the extra parameters go, before the entry's own;
// without a star the extra text follows a blank as it is, hence two blanks before /x=1. /TH_ID
// comes from the token and /OriginExe from the launcher's path, unless the extra parameters bring
// one, in which case span switches are dropped and that origin stays in place.
const CommandCase kCommandCases[] = {
    {"plain entry", "C:\\T\\SETUP_1", "Engine.exe*", "", false,
     "C:\\T\\SETUP_1\\Engine.exe /TH_ID=_42 /OriginExe=\"C:\\Dl\\Setup.exe\""},
    {"trailing backslash kept single", "C:\\T\\SETUP_1\\", "Engine.exe*", "", false,
     "C:\\T\\SETUP_1\\Engine.exe /TH_ID=_42 /OriginExe=\"C:\\Dl\\Setup.exe\""},
    {"entry parameters after the launcher's own", "C:\\T\\S", "Engine.exe* /silent", "/hide", false,
     "C:\\T\\S\\Engine.exe /hide /silent /TH_ID=_42 /OriginExe=\"C:\\Dl\\Setup.exe\""},
    {"no star: the launcher's parameters as they are", "C:\\T\\S", "Engine.exe", " /x=1", false,
     "C:\\T\\S\\Engine.exe  /x=1 /TH_ID=_42 /OriginExe=\"C:\\Dl\\Setup.exe\""},
    {"agent adds its flag", "C:\\T\\S", "Engine.exe*", "", true,
     "C:\\T\\S\\Engine.exe /TH_ID=_42 /OriginExe=\"C:\\Dl\\Setup.exe\" /AutoUpdateProg"},
    {"a span copy's origin is kept, span switches removed", "C:\\T\\S", "Engine.exe*",
     "/SpanCdLvl=2 /SpanDiskFName1=\"C:\\Dl\\Setup.exe.001\" /OriginExe=\"D:\\Setup.exe\"", false,
     "C:\\T\\S\\Engine.exe /OriginExe=\"D:\\Setup.exe\" /TH_ID=_42"},
    {"a program path with a blank is quoted", "C:\\Users\\Ann Lee\\Temp\\SETUP_9", "Engine.exe*", "", false,
     "\"C:\\Users\\Ann Lee\\Temp\\SETUP_9\\Engine.exe\" /TH_ID=_42 /OriginExe=\"C:\\Dl\\Setup.exe\""},
};

}  // namespace

TEST(SetupRun, EngineCommandLine) {
  for (const CommandCase& c : kCommandCases) {
    EngineCommandInputs in;
    in.tempDir = c.tempDir;
    in.engineEntry = c.entry;
    in.extraParameters = c.extra;
    // Token 42 shows up as _42 in /TH_ID in every expected line.
    in.threadToken = ThreadToken(42);
    in.ownExePath = "C:\\Dl\\Setup.exe";
    in.autoUpdateProg = c.agent;
    EXPECT_EQ(BuildEngineCommandLine(in), c.expected) << c.what;
  }
}

TEST(SetupRun, NamesOfTheReportAtomDialogClassAndFolders) {
  EXPECT_EQ(ReportAtomName(ThreadToken(7)), "AutoUpdateAtomTokenByTorvix_7");
  EXPECT_EQ(EngineDialogClass(ThreadToken(7)), ".SDialog_Class_Name._7");
  // A backslash is added only when the folder lacks one; the alternate name instead appends _N
  // directly to the folder.
  EXPECT_EQ(SetupTempDirName("C:\\Temp\\", 65535), "C:\\Temp\\SETUP_65535");
  EXPECT_EQ(SetupTempDirName("C:\\Temp", 0), "C:\\Temp\\SETUP_0");
  EXPECT_EQ(AlternateTempDirName("D:\\TEMP", 10000), "D:\\TEMP_10000");
}

TEST(SetupRun, FormatMegabytes) {
  // Expected digits differ by size, e.g. 524288 bytes is half a megabyte shown as 0.500; a
  // negative size reads as 0.000.
  const std::pair<double, const char*> cases[] = {
      {0, "0.000"},           {-5, "0.000"},          {524288, "0.500"},
      {1048576, "1.00"},      {10 * 1048576.0, "10.00"}, {10.5 * 1048576, "10.5"},
      {3221225472.0, "3072.0"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(FormatMegabytes(bytes), text) << bytes;
}

TEST(SetupRun, SpaceQuestion) {
  const std::map<std::string, std::string> spanish = {{"s3", "Poco espacio (<DRIVE>)<P>"}};
  // A lookup gets a key and its English default; this one always returns the default.
  const LangLookup english = [](const std::string&, const std::string& def) { return def; };
  const LangLookup localised = [&](const std::string& key, const std::string& def) {
    auto it = spanish.find(key);
    return it == spanish.end() ? def : it->second;
  };
  const double mb = 1048576;

  // With the question not forced and 2 MB free for 1 MB needed, there is nothing to ask.
  EXPECT_EQ(SpaceQuestionText(false, 1 * mb, 2 * mb, "c:\\temp", english), "");
  // Forcing it gives the notice with the drive letter upper-cased from the path, both sizes and
  // the closing question.
  EXPECT_EQ(SpaceQuestionText(true, 1 * mb, 2 * mb, "c:\\temp", english),
            "Torvix will extract files to your Temp Drive (C:)<P>"
            "<P>Estimated space required on your Temp drive is: <T>  1.00 MB<P>"
            "Free space available on your Temp drive is: <T>  2.00 MB<P><P>Continue with Setup?<P>");
  // Equal figures count as short, and the low-space line replaces the notice.
  const std::string low = SpaceQuestionText(true, 2 * mb, 2 * mb, "d:\\x", localised);
  // rfind at 0 checks that the text starts with the low-space line taken from key s3 of the
  // lookup.
  EXPECT_EQ(low.rfind("Poco espacio (D:)<P><P>Estimated", 0), 0u) << low;
  // Zero needed and zero free still counts as short, so even an unforced call asks; an empty path
  // leaves the drive brackets empty.
  EXPECT_EQ(SpaceQuestionText(false, 0, 0, "", english).rfind("Limited Free Space on your Temp Drive! ()<P>", 0), 0u);
}

TEST(SetupRun, AlternateDriveIsTheOneWithStrictlyMostFreeSpace) {
  struct Case {
    const char* what;
    char temp;
    double c, d, e;
    char expected;
  };
  const double gb = 1073741824.0;
  // Free space is given for C, D and E in that order; the answer is the drive other than the temp
  // drive whose free space is strictly the largest, or 0 when the temp drive has the most or a
  // tie; the temp letter may be lower case, and with the temp drive outside C to E all-zero
  // figures give 0 while one byte on C is enough.
  const Case cases[] = {
      {"only the temp drive probed", 'C', 5 * gb, 0, 0, 0},
      {"D has more than C", 'C', 1 * gb, 9 * gb, 0, 'D'},
      {"C has more than D", 'C', 9 * gb, 1 * gb, 0, 0},
      {"equal space keeps the first", 'C', 4 * gb, 4 * gb, 4 * gb, 0},
      {"E has most", 'c', 1 * gb, 2 * gb, 3 * gb, 'E'},
      {"temp on D, C has more", 'D', 8 * gb, 2 * gb, 0, 'C'},
      {"temp elsewhere, nothing probed", 'F', 0, 0, 0, 0},
      {"temp elsewhere, C probed", 'F', 1, 0, 0, 'C'},
  };
  for (const Case& c : cases) {
    const double free[3] = {c.c, c.d, c.e};
    EXPECT_EQ(ChooseAlternateDrive(c.temp, free), c.expected) << c.what;
  }
}

TEST(SetupRun, OnlyACompleteExtractionWithAnEngineThatHoldsBytesStartsIt) {
  const struct {
    const char* what;
    TExtractOutcome outcome;
    bool checksumOk;
    const char* entry;
    uint64_t engineSize;
    TRunStep step;
    int exitCode;
  } cases[] = {
      {"complete", TExtractOutcome::Complete, true, "Engine.exe*", 4096, TRunStep::StartEngine, 0},
      {"no engine record", TExtractOutcome::Complete, true, "", 0, TRunStep::BadCrc, 1620},
      {"an empty engine", TExtractOutcome::Complete, true, "Engine.exe* /s", 0, TRunStep::BadCrc, 1620},
      {"checksum off the mark", TExtractOutcome::Complete, false, "Engine.exe*", 4096, TRunStep::BadCrc, 1620},
      {"damaged", TExtractOutcome::Damaged, false, "", 0, TRunStep::BadCrc, 1620},
      {"save failed", TExtractOutcome::SaveFailed, true, "", 0, TRunStep::SaveFailed, 29},
      {"disk full", TExtractOutcome::NoSpace, true, "", 0, TRunStep::NoSpace, 112},
      {"cancelled", TExtractOutcome::Cancelled, true, "", 0, TRunStep::Cancelled, 1602},
  };
  for (const auto& c : cases) {
    // Only a complete extraction with a good checksum, a non-empty engine entry and a non-zero
    // engine size leads to StartEngine; a missing entry, an empty engine or a bad checksum all map
    // to BadCrc, and each other outcome to its own step.
    const TRunStep step = StepAfterExtraction(c.outcome, c.checksumOk, c.entry, c.engineSize);
    EXPECT_EQ(step, c.step) << c.what;
    EXPECT_EQ(ExitCodeOf(step), c.exitCode) << c.what;
  }
  // The code for an engine that fails to start is pinned separately, since no case above reaches
  // it.
  EXPECT_EQ(ExitCode::EngineNotStarted, 1627);
}

TEST(SetupRun, TemporaryFolderCandidates) {
  // The first attempt uses the plain name; later attempts append _ and the attempt number, e.g.
  // attempt 2 gives SETUP_4711_2.
  EXPECT_EQ(SetupTempDirCandidate("C:\\T\\", 4711, 1), "C:\\T\\SETUP_4711");
  EXPECT_EQ(SetupTempDirCandidate("C:\\T", 4711, 2), "C:\\T\\SETUP_4711_2");
  EXPECT_EQ(SetupTempDirCandidate("C:\\T\\", 0, 13), "C:\\T\\SETUP_0_13");
}
