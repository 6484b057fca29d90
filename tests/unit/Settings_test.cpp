/*
 * Checks the agent's settings layer against real files in a temporary folder: where the two
 * settings files live, how every key reads from them and from the transient byte array, how
 * setters write decimal text plus a date twin, and that each read goes back to disk. The fixture
 * points the settings access at the temporary folder and resets the transient bytes to 255 before
 * and after each test, because both are process-wide state the tests share. The transient text
 * form and the seconds-since-1899 clock are tested without files.
 */
#include "autoupdate/Settings.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>

#include "common/IniFile.h"
#include "tests/unit/SettingsCases.h"
#include "tests/unit/TestTempDir.h"

namespace {

// Removing first and writing only non-empty content means an empty table entry stands for a
// missing file; binary mode keeps CRLF line ends exactly as given.
void WriteOrRemove(const std::string& path, const std::string& content) {
  std::filesystem::remove(path);
  if (!content.empty()) std::ofstream(path, std::ios::binary) << content;
}

// The agent's folder is a fresh temporary folder; its package names
// Product.info, so the installed settings are Product.original.
class SettingsFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder comes with its trailing separator, so paths are formed by plain concatenation, as
    // the first test expects.
    dir_ = temp_.WithSeparator();
    const std::string d = dir_;
    // The lambdas capture a copy of the folder string, not the member, so the access does not
    // depend on dir_ staying unchanged.
    SetSettingsAccess(PortableSettingsAccess([d] { return d; }, [] { return std::string("Product.info"); },
                                             [] { return std::string("Product.original"); }));
    TransientSettings().fill(255);
  }
  void TearDown() override {
    // Restoring a default access keeps later tests from using the temporary folder, which is
    // deleted along with temp_.
    SetSettingsAccess(SettingsAccess());
    TransientSettings().fill(255);
  }
  TestTempDir temp_{"stub_settings"};
  std::string dir_;
};

}  // namespace

TEST_F(SettingsFiles, PathsAreTheAgentFolderAndThePackageNames) {
  EXPECT_EQ(GetInfoFilePath(), dir_ + "Product.info");
  EXPECT_EQ(GetInstalledSettingsPath(), dir_ + "Product.original");
}

TEST_F(SettingsFiles, EveryKeyDefaultAndOverrideReadsAsTabled) {
  for (const SettingsCase& c : SettingsTable()) {
    // Each case starts from its own files and transient bytes, so nothing carries over from the
    // previous case.
    WriteOrRemove(GetInstalledSettingsPath(), c.original);
    WriteOrRemove(GetInfoFilePath(), c.info);
    TransientSettings() = c.transient;
    // Expected values are the defaults overlaid with the case's own; any key the case leaves out
    // must read as its default.
    std::map<std::string, std::string> expected = SettingsDefaults();
    for (const auto& kv : c.expected) expected[kv.first] = kv.second;
    for (const auto& [name, value] : SettingsReadout()) EXPECT_EQ(value, expected[name]) << c.what << ": " << name;
  }
}

TEST_F(SettingsFiles, SettersWriteDecimalTextAndTheStampTwins) {
  // 3786998400 is 43831 days of 86400 seconds after 30-Dec-1899, which the twin shows as
  // 01-JAN-2020.
  SetProbeSecondsLast(3786998400LL);  // the file does not exist yet
  SetReAskSecondsLast(-1);
  SetProbeSecondsInterval(-1);
  SetReAskSecondsInterval(604800);
  SetVersionOriginal(-5);
  // INT32_MIN checks that the most negative stamp is written in full decimal, sign included.
  SetInstalledStamp(INT32_MIN);
  const std::string file = GetInstalledSettingsPath();
  auto raw = [&](const char* key) { return IniReadString(file, "OriginalSetup", key, "<none>"); };
  EXPECT_EQ(raw("ProbeSecondsLast"), "3786998400");
  EXPECT_EQ(raw("__ProbeSecondsLast"), "01-JAN-2020 00:00:00");
  EXPECT_EQ(raw("ReAskSecondsLast"), "-1");
  // A value of -1 is one second before the 1899 zero, so its twin falls on 29-DEC.
  EXPECT_EQ(raw("__ReAskSecondsLast"), "29-DEC-1899 23:59:59");
  EXPECT_EQ(raw("ProbeSecondsInterval"), "-1");
  EXPECT_EQ(raw("ReAskSecondsInterval"), "604800");
  EXPECT_EQ(raw("VersionOriginal"), "-5");
  EXPECT_EQ(raw("Stamp"), "-2147483648");
  EXPECT_EQ(GetProbeSecondsLast(), 3786998400LL);
  EXPECT_EQ(GetVersionOriginal(), -5);
  EXPECT_EQ(GetInstalledStamp(), INT32_MIN);
}

TEST_F(SettingsFiles, AnotherProgramsChangeCountsAtTheNextAccess) {
  // Writes the info file behind the settings layer's back; the next Get must see 5, then 6, then
  // the default 0 once the file is gone, so no value may be cached.
  std::ofstream(GetInfoFilePath(), std::ios::binary) << "[NewSetup]\r\nVersionNew=5\r\n";
  EXPECT_EQ(GetVersionNew(), 5);
  std::ofstream(GetInfoFilePath(), std::ios::binary | std::ios::trunc) << "[NewSetup]\r\nVersionNew=6\r\n";
  EXPECT_EQ(GetVersionNew(), 6);
  std::filesystem::remove(GetInfoFilePath());
  EXPECT_EQ(GetVersionNew(), 0);
}

TEST(TransientSettings, TextFormAndSetters) {
  TransientSettings().fill(255);
  // Eight slots, each 255 after the fill; 255 in the first slot reads as no AskBeforeCheck.
  EXPECT_EQ(TransientSettingsToText(), "|255|255|255|255|255|255|255|255|");
  EXPECT_FALSE(AskBeforeCheck());

  struct Case {
    const char* text;
    const char* after;
  } cases[] = {
      {"|1|||x|0|", "|1|255|255|255|0|255|255|255|"},  // kept: missing, empty, no number
      {"|300|", "|44|255|255|255|255|255|255|255|"},   // low 8 bits
      {"|-1|256|1|2|3|4|5|6|7|8|", "|255|0|1|2|3|4|5|6|"},
      {"", "|255|255|255|255|255|255|255|255|"},
      {"|99999999999999999999|", "|255|255|255|255|255|255|255|255|"},
  };
  // Parsing keeps a slot's old value when its field is missing, empty, not a number or too large
  // (the 20-digit case); a number is cut to its low 8 bits, e.g. 300 & 255 = 44 and -1 becomes
  // 255, and fields past the eighth are ignored.
  for (const Case& c : cases) {
    TransientSettings().fill(255);
    TransientSettingsFromText(c.text);
    EXPECT_EQ(TransientSettingsToText(), c.after) << c.text;
  }
  TransientSettings().fill(255);
  // Setters also keep only the low 8 bits: 257 and 0x101 become 1, -1 becomes 255.
  SetAskBeforeCheck(257);
  SetOverrideRequestConfirmationBeforeDownload(2);
  SetOverrideRequestConfirmationBeforeInstall(-1);
  SetOverrideBackgroundUpdate(0x101);
  SetOverrideInformFinish(0);
  SetOverrideRestartProcess(1);
  EXPECT_TRUE(AskBeforeCheck());
  EXPECT_EQ(TransientSettingsToText(), "|1|2|255|1|0|1|255|255|");
  const std::string text = TransientSettingsToText();
  // Filling with 0 first proves the round trip restores every slot from the text and not from
  // leftovers.
  TransientSettings().fill(0);
  TransientSettingsFromText(text);
  EXPECT_EQ(TransientSettingsToText(), text);
  TransientSettings().fill(255);
}

TEST(SecondsStamp, CountsFromTheLastDaysOf1899) {
  EXPECT_EQ(SecondsFromLocalTime(1899, 12, 30, 0, 0, 0, 0), 0);
  EXPECT_EQ(SecondsFromLocalTime(2020, 1, 1, 0, 0, 0, 0), 3786998400LL);
  // Milliseconds round to the nearest second: 499 stays, 500 adds one.
  EXPECT_EQ(SecondsFromLocalTime(2020, 1, 1, 0, 0, 0, 499), 3786998400LL);
  EXPECT_EQ(SecondsFromLocalTime(2020, 1, 1, 0, 0, 0, 500), 3786998401LL);
  // Leap day 2024 must be followed directly by 1 March.
  EXPECT_EQ(SecondsFromLocalTime(2024, 2, 29, 23, 59, 59, 0) + 1, SecondsFromLocalTime(2024, 3, 1, 0, 0, 0, 0));

  struct Case {
    int64_t seconds;
    const char* text;
  } cases[] = {
      {3786998400LL, "01-JAN-2020 00:00:00"},
      {0, "30-DEC-1899 00:00:00"},
      {-1, "29-DEC-1899 23:59:59"},
      {SecondsFromLocalTime(2024, 3, 5, 14, 3, 9, 0), "05-MAR-2024 14:03:09"},
      {SecondsFromLocalTime(2000, 12, 31, 23, 0, 0, 0), "31-DEC-2000 23:00:00"},
      {SecondsFromLocalTime(2100, 2, 28, 12, 30, 1, 0) + 86400, "01-MAR-2100 12:30:01"},
  };
  // 2100 is not a leap year, so 28 February plus 86400 seconds is 1 March; months appear as
  // upper-case three-letter names.
  for (const Case& c : cases) EXPECT_EQ(SecondsStampText(c.seconds), c.text) << c.seconds;
}

TEST(SecondsStamp, NowIsTheLocalClock) {
  const std::time_t t = std::time(nullptr);
  // localtime returns a shared buffer, so it is copied at once.
  const std::tm local = *std::localtime(&t);
  const int64_t expected = SecondsFromLocalTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                                                local.tm_min, local.tm_sec, 0);
  const int64_t now = NowSeconds();
  // Up to two seconds of slack allow the clock to tick between the two readings.
  EXPECT_GE(now, expected);
  EXPECT_LE(now, expected + 2);
}
