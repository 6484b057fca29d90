/*
 * Tests the stub's command-line helpers: splitting the program part off a raw line, finding flags,
 * reading text and integer switches, and removing a switch from a line. The query functions read a
 * process-wide line that SetProcessCommandLine installs, so each case installs its line first,
 * either directly or through the fixture's Params helper, which puts kExe and a blank in front.
 * TearDown empties that line after each test so no case sees an earlier one. The last test checks
 * that the switch name table is well formed.
 */
#include "stub/CommandLine.h"

#include <gtest/gtest.h>

#include <string>

#include "stub/Switches.h"

namespace {

// The program path that Params puts in front of the parameters, and the exe part expected in most
// GetParams cases.
const std::string kExe = "C:\\Dir\\Setup.exe";

// Every case sets its own command line; the last one is put back afterwards.
class CommandLine : public ::testing::Test {
 protected:
  // The query functions read shared process state, so clearing it here keeps one test's line out
  // of the next.
  void TearDown() override { SetProcessCommandLine("", ""); }
  // For "/hide" this installs "C:\Dir\Setup.exe /hide", so HasFlag and GetSwitch see only "/hide"
  // once the program part is removed.
  static void Params(const std::string& params) { SetProcessCommandLine(kExe + " " + params, kExe); }
};

// The cases show the program part matched with or without quotes, in any letter case and with
// surrounding blanks trimmed, or as the bare file name. A quoted path containing blanks is taken
// whole. A line that starts with a switch, or an empty exe, keeps the whole line.
TEST_F(CommandLine, GetParamsRemovesTheProgramPart) {
  const struct {
    std::string raw, exe, expected;
  } cases[] = {
      {"\"C:\\Dir\\Setup.exe\"", kExe, ""},
      {"\"C:\\Dir\\Setup.exe\" /hide", kExe, "/hide"},
      {"C:\\Dir\\Setup.exe /hide", kExe, "/hide"},
      {"C:\\Dir\\Setup.exe", kExe, ""},
      {"  \"c:\\dir\\SETUP.EXE\"   /a  /b  ", kExe, "/a  /b"},
      {"\"C:\\Dir\\Setup.exe\"\"", kExe, ""},  // one character left over counts as nothing
      {"Setup.exe /x", kExe, "/x"},
      {"\"C:\\Setup.exe files\\Setup.exe\" /x", "C:\\Setup.exe files\\Setup.exe", "/x"},
      {"C:\\Dir\\Setup.exe /OriginExe=\"C:\\Other\\Setup.exe\" /hide", kExe, "/OriginExe=\"C:\\Other\\Setup.exe\" /hide"},
      {"\"C:\\Dir\\Setup.exe\" /OriginExe=\"C:\\Other\\Setup.exe\" /hide", kExe, "/OriginExe=\"C:\\Other\\Setup.exe\" /hide"},
      {"C:\\Temp\\Y_Setup.exe /SpanCdLvl=2 /OriginExe=\"D:\\Setup.exe\"", "C:\\Temp\\Y_Setup.exe", "/SpanCdLvl=2 /OriginExe=\"D:\\Setup.exe\""},
      {"/x /y", kExe, "/x /y"},
      {"", kExe, ""},
      {"prog /x", "", "prog /x"},
  };
  // Each case is checked twice: through the pure GetParamsOf, then through the installed line,
  // together with the getters for the raw line and the exe path.
  for (const auto& c : cases) {
    EXPECT_EQ(GetParamsOf(c.raw, c.exe), c.expected) << c.raw;
    SetProcessCommandLine(c.raw, c.exe);
    EXPECT_EQ(GetParams(), c.expected) << c.raw;
    EXPECT_EQ(RawCommandLine(), c.raw);
    EXPECT_EQ(RunningExePath(), c.exe);
  }
}

// A flag matches in any letter case and may follow a non-blank ("x/hide"). It must end at a blank
// or the line end, so "/hidex" and "/hide=1" fail. The asked flag is trimmed, and an empty flag
// never matches.
TEST_F(CommandLine, HasFlag) {
  const struct {
    std::string params, flag;
    bool expected;
  } cases[] = {
      {"/hide", "/hide", true},     {"/HIDE", "/hide", true},        {"/a /hide /b", "/Hide", true},
      {"x/hide", "/hide", true},    {"/hidex", "/hide", false},      {"/hide=1", "/hide", false},
      {"", "/hide", false},         {"/hide", "", false},            {"/hide", "  /hide  ", true},
      {"/AutoUpdateProg", Switches::AutoUpdateProg, true},
  };
  for (const auto& c : cases) {
    Params(c.params);
    EXPECT_EQ(HasFlag(c.flag), c.expected) << c.params << " / " << c.flag;
  }
}

// A name works with or without its slash or '='. The value runs up to the next switch and is
// trimmed ("one two  three"), quotes are removed, and the first of two equal switches wins. An
// absent switch or an empty name gives the default. Unlike HasFlag, a switch needs a blank in
// front.
TEST_F(CommandLine, GetSwitch) {
  const struct {
    std::string params, name, expected;
  } cases[] = {
      {"/OriginExe=\"C:\\Program Files\\App\\Setup.exe\" /hide", Switches::OriginExe, "C:\\Program Files\\App\\Setup.exe"},
      {"/sleepx=5", Switches::SleepX, "5"},
      {"/SleepX=5", "/SleepX", "5"},
      {"/SleepX=5", "SleepX=", "5"},
      {"/SleepX=", Switches::SleepX, ""},
      {"/SleepX=   /hide", Switches::SleepX, ""},
      {"/hide", Switches::SleepX, "default"},
      {"", Switches::SleepX, "default"},
      {"/a=one two  three /b=2", "/a=", "one two  three"},
      {"/a=  v  ", "/a=", "v"},
      {"/a =5", "/a=", "5"},
      {"/WM_MSG=12:34", Switches::WM_MSG, "12:34"},
      {"/TRANSIENTx=abc", Switches::Transient, "default"},
      {"/TRANSIENT=abc /TRANSIENTx=def", Switches::TransientX, "def"},
      {"/x=1 /x=2", "/x=", "1"},
      {"x/a=1", "/a=", "default"},  // a switch needs a blank in front
      {"-x=3", "-x=", "3"},
      {"-x=3", "/x=", "default"},
      {"/p=\"a\"b\"", "/p=", "ab"},
      {"/SpanCdLvl=2", "", "default"},
  };
  for (const auto& c : cases) {
    Params(c.params);
    EXPECT_EQ(GetSwitch(c.name, "default"), c.expected) << c.params << " / " << c.name;
  }
}

// Blanks and quotes around the digits are allowed. Letters, trailing junk, an empty value, a
// missing switch or a value past INT64_MAX give the default of -1.
TEST_F(CommandLine, GetIntSwitch) {
  const struct {
    std::string params;
    int64_t expected;
  } cases[] = {
      {"/n=12", 12},   {"/n=-5", -5},  {"/n= 7 ", 7}, {"/n=abc", -1}, {"/n=12x", -1}, {"/n=", -1}, {"", -1},
      {"/n=9223372036854775807", INT64_MAX},          {"/n=9223372036854775808", -1},
      {"/n=\"42\"", 42},
  };
  for (const auto& c : cases) {
    Params(c.params);
    EXPECT_EQ(GetIntSwitch("/n=", -1), c.expected) << c.params;
  }
  Params("/SpanCdLvl=2");
  EXPECT_EQ(GetIntSwitch(Switches::SpanCdLvl, Switches::SpanCdLvlDefault), 2);
  // With the switch absent, GetIntSwitch returns its default constant, which this check pins at 1.
  Params("/hide");
  EXPECT_EQ(GetIntSwitch(Switches::SpanCdLvl, Switches::SpanCdLvlDefault), 1);
}

// RemoveSwitch drops the name, its value (including a quoted path) and one following blank. The
// name must match in letter case, so "/spancdlvl" stays. Only the first occurrence goes, and a
// switch at the end leaves the blank before it ("a /b ").
TEST_F(CommandLine, RemoveSwitch) {
  const struct {
    std::string line, name, expected;
  } cases[] = {
      {"C:\\x\\e.exe /SpanCdLvl=2 /hide", Switches::SpanCdLvl, "C:\\x\\e.exe /hide"},
      {"a /SpanDiskFName1=\"D:\\S.exe.001\" /OriginExe=\"x\"", Switches::SpanDiskFName1, "a /OriginExe=\"x\""},
      {"a /b /SpanCdLvl=2", Switches::SpanCdLvl, "a /b "},
      {"a /spancdlvl=2 /b", Switches::SpanCdLvl, "a /spancdlvl=2 /b"},
      {"a /b", Switches::SpanCdLvl, "a /b"},
      {"a /b", "", "a /b"},
      {"/SpanCdLvl=1 /SpanCdLvl=2", Switches::SpanCdLvl, "/SpanCdLvl=2"},
  };
  for (const auto& c : cases) EXPECT_EQ(RemoveSwitch(c.line, c.name), c.expected) << c.line;
}

// Every name must start with '/' and differ in text from each other name. a != b compares
// pointers, so only the entry itself is skipped, and two distinct entries with equal text fail.
TEST(Switches, NamesAreDistinctAndFormed) {
  for (const char* a : Switches::All) {
    const std::string s = a;
    EXPECT_EQ(s[0], '/') << s;
    for (const char* b : Switches::All) {
      if (a != b) {
        EXPECT_NE(s, std::string(b));
      }
    }
  }
}

}  // namespace
