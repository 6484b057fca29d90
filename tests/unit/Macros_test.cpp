/*
 * Checks how installer text macros expand against a fake MacroSystem whose callbacks answer from a
 * map, a fixed clock and fixed separators, with three install folders set for each test. SetUp
 * installs the fake and the folders, and TearDown puts back a default MacroSystem and empty
 * folders so that no test sees another's settings. Expand runs ExpandMacros with a backslash
 * separator and both switches on. The tests cover the macro table, the rule for the separator
 * after a folder, date formats, the order of the expansion steps and the normalizing of relative
 * paths.
 */
#include "common/Macros.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

// A machine with made-up folders and names, 5 March 2024 14:03:09.
class MacroExpansion : public ::testing::Test {
 protected:
  void SetUp() override {
    // The value callback looks sources up with operator[], so a source left out of this map yields
    // an empty string.
    values = {
        {MacroSource::LoginUserName, "ann"},
        {MacroSource::RegisteredOwner, "Ann Owner"},
        {MacroSource::RegisteredOrganization, "Org Ltd"},
        {MacroSource::MachineName, "BOX"},
        {MacroSource::UserDomain, "DOM"},
        {MacroSource::WindowsDir, "C:\\WINDOWS"},
        {MacroSource::SystemDir, "C:\\WINDOWS\\system32"},
        {MacroSource::System16Dir, "C:\\WINDOWS\\system"},
        {MacroSource::StartMenuDir, "C:\\SM"},
        {MacroSource::ProgramFilesDir, "C:\\Program Files"},
        {MacroSource::CommonFilesDir, "C:\\Program Files\\Common Files"},
        {MacroSource::FontDir, "C:\\WINDOWS\\Fonts"},
        {MacroSource::OwnExeDir, "C:\\Temp\\SETUP_1"},
        {MacroSource::OriginDir, "D:\\Setup"},
        {MacroSource::TempDir, "C:\\Temp"},
        {MacroSource::UserDir, "C:\\Users\\ann"},
        {MacroSource::UserAppDataDir, "C:\\Users\\ann\\AppData\\Roaming"},
        {MacroSource::UserLocalAppDataDir, "C:\\Users\\ann\\AppData\\Local"},
        {MacroSource::MyDocumentsDir, "C:\\Users\\ann\\Documents"},
        {MacroSource::UserStartMenuDir, "C:\\Users\\ann\\Start Menu"},
        {MacroSource::UserStartProgramMenuDir, "C:\\Users\\ann\\Start Menu\\Programs"},
        {MacroSource::UserDesktopDir, "C:\\Users\\ann\\Desktop"},
        {MacroSource::DocumentsAndSettingsDir, "C:\\Users"},
        {MacroSource::AllUsersDir, "C:\\ProgramData"},
        {MacroSource::AllUsersAppDataDir, "C:\\ProgramData\\AppData"},
        {MacroSource::AllUsersDocumentsDir, "C:\\Users\\Public\\Documents"},
        {MacroSource::AllUsersStartMenuDir, "C:\\ProgramData\\Start Menu"},
        {MacroSource::AllUsersStartProgramMenuDir, "C:\\ProgramData\\Start Menu\\Programs"},
        {MacroSource::AllUsersDesktopDir, "C:\\Users\\Public\\Desktop"},
    };
    MacroSystem s;
    // Each source asked for is recorded, so OrderAndSwitches can prove that a value is fetched
    // only when its macro is present.
    s.value = [this](MacroSource src) {
      asked.insert(src);
      return values[src];
    };
    // The clock reads the member at call time, so a test can change now after SetUp and the next
    // date expansion sees it.
    s.now = [this] { return now; };
    s.dateSeparator = [] { return std::string("."); };
    s.timeSeparator = [] { return std::string(":"); };
    // Only month 3 has a real name here; every other month expands as "Other".
    s.monthName = [](int m) { return m == 3 ? std::string("March") : std::string("Other"); };
    // Each "\..." is cut out together with the folder before it, up to that folder's backslash:
    // "C:\a\..\b" has "\.." at 4, rfind gives 2, and erase(2, 5) leaves "C:\b".
    s.fullPath = [](const std::string& p) {  // C:\a\..\b resolved the simple way
      std::string out = p;
      for (size_t at; (at = out.find("\\..")) != std::string::npos;) {
        const size_t start = out.rfind('\\', at - 1);
        out.erase(start, at + 3 - start);
      }
      return out;
    };
    // The callbacks read values and now only when they are called, so setting now afterwards still
    // reaches them.
    SetMacroSystem(s);
    SetInstallDirs("C:\\Programs\\App", "C:\\Programs\\Shared", "C:\\Programs\\Aux");
    now.year = 2024, now.month = 3, now.day = 5, now.hour = 14, now.minute = 3, now.second = 9;
  }
  void TearDown() override {
    // This puts back a default system and empty folders so the fake's captured this is not used
    // after the fixture is gone.
    SetMacroSystem(MacroSystem());
    SetInstallDirs("", "", "");
  }
  // As OrderAndSwitches shows, the third argument turns on folder macros and path normalization;
  // both switches are on here.
  std::string Expand(const std::string& text) { return ExpandMacros(text, "\\", true, true); }

  std::map<MacroSource, std::string> values;
  std::set<MacroSource> asked;
  DateTimeParts now;
};

}  // namespace

// Each case is expanded with the fixture's values. Macro names match in any case. A folder
// followed by its own backslash yields a single separator. At the end of the text or before a
// blank no separator is added. Drive macros give "C:\" and disk macros "C:". Macros with no value
// give an empty string, or "0" for the two numeric ones.
TEST_F(MacroExpansion, TheCasesOfTheAgent) {
  struct Case {
    const char* text;
    const char* expanded;
  } cases[] = {
      {"<installdir>\\App.exe", "C:\\Programs\\App\\App.exe"},
      {"<InstallDir>Prog.exe", "C:\\Programs\\App\\Prog.exe"},
      {"<InstallDir>", "C:\\Programs\\App"},
      {"<InstallDir> App.exe", "C:\\Programs\\App App.exe"},
      {"|<InstallDir>|<TempDir>|", "|C:\\Programs\\App|C:\\Temp|"},
      {"<Application Folder>\\<InstallDir>\\x.exe", "C:\\Programs\\App\\x.exe"},
      {"<ProjectName>\\x", "\\x"},
      {"C:\\a\\..\\b\\x.exe", "C:\\b\\x.exe"},
      {"no macros at all", "no macros at all"},
      {"<InstallCommonDir>\\<InstallAuxDir>\\x", "C:\\Programs\\Shared\\C:\\Programs\\Aux\\x"},
      {"<Common Folder>x|<Auxiliary Folder>", "C:\\Programs\\Shared\\x|C:\\Programs\\Aux"},
      {"<WinDir>\\<WinSysDir>\\<WinSys32Dir>\\<WinSys16Dir>",
       "C:\\WINDOWS\\C:\\WINDOWS\\system32\\C:\\WINDOWS\\system32\\C:\\WINDOWS\\system"},
      {"<Windows Directory>a <System Directory>b <System16 Directory>",
       "C:\\WINDOWS\\a C:\\WINDOWS\\system32\\b C:\\WINDOWS\\system"},
      {"<InstallDrive>x <WinDrive>x <WinSysDrive>x <OriginDrive>x", "C:\\x C:\\x C:\\x D:\\x"},
      {"<InstallDisk>x <WinDisk>x <WinSysDisk>x <OriginDisk>x", "C:x C:x C:x D:x"},
      {"<LoggedUserName>/<UserName>/<CompanyName>/<ComputerName>/<CurrentDomainName>", "ann/Ann Owner/Org Ltd/BOX/DOM"},
      {"<LastExecutableExitCode>,<ReqFreeDiskSpaceMB>", "0,0"},
      {"[<EnteredUserName><EnteredCompanyName><EnteredStartProgramMenu><VendorCompanyName><ProjectName>"
       "<ProgramDescriptiveName><ProgramVersion><SelectedLanguage>]",
       "[]"},
      {"<UnInstallExePath>x", "x"},
      {"<AbsoluteDir>C:\\x", "C:\\x"},
      {"<SrcDir>a <ServiceDir>b <OriginDir>c <TempDir>d", "C:\\Temp\\SETUP_1\\a C:\\Temp\\SETUP_1\\b D:\\Setup\\c C:\\Temp\\d"},
      {"<StartMenuDir>1 <ProgramFilesDir>2 <CommonFilesDir>3 <FontDir>4",
       "C:\\SM\\1 C:\\Program Files\\2 C:\\Program Files\\Common Files\\3 C:\\WINDOWS\\Fonts\\4"},
      {"<UserDir>\\<AllUsersDir>", "C:\\Users\\ann\\C:\\ProgramData"},
      {"<MyDocumentsDir>\\a.txt", "C:\\Users\\ann\\Documents\\a.txt"},
      {"<UserStartProgramMenuDir>\\App\\App.lnk", "C:\\Users\\ann\\Start Menu\\Programs\\App\\App.lnk"},
      {"<AllUsersDesktopDir>\\App.lnk", "C:\\Users\\Public\\Desktop\\App.lnk"},
      {"<INSTALLDIR>\\a|<installdir>\\b", "C:\\Programs\\App\\a|C:\\Programs\\App\\b"},
  };
  // Streaming c.text names the failing case in the report.
  for (const Case& c : cases) EXPECT_EQ(Expand(c.text), c.expanded) << c.text;
}

// The collapsing of doubled backslashes must leave the two backslashes that begin a network path.
TEST_F(MacroExpansion, ANetworkFolderKeepsItsLeadingDoubleBackslash) {
  SetInstallDirs("\\\\server\\share\\App", "", "");
  EXPECT_EQ(Expand("<InstallDir>\\x"), "\\\\server\\share\\App\\x");
}

// An empty folder expands to nothing and gets no separator, so the text's own backslash is kept.
TEST_F(MacroExpansion, AnEmptyFolderAddsNoSuffix) {
  SetInstallDirs("", "", "");
  EXPECT_EQ(Expand("<InstallDir>\\App.exe"), "\\App.exe");  // never \\App.exe, a network path
  EXPECT_EQ(Expand("<InstallDir>App.exe"), "App.exe");
  EXPECT_EQ(Expand("<RunTimeDir_1>x.exe"), "x.exe");
  // ReplaceFolderMacro takes the text, the macro, its value and the separator.
  EXPECT_EQ(ReplaceFolderMacro("<A>x", "<A>", "", "\\"), "x");
}

// The value V gets the separator after it unless the macro ends the text, comes before a blank, or
// is followed by the same delimiter the text begins with.
TEST_F(MacroExpansion, FolderRuleDropsTheSuffixAtTheEndBeforeABlankAndAtFieldEnds) {
  struct Case {
    const char* text;
    const char* replaced;
  } cases[] = {
      {"<F>", "V"},
      {"<F>x", "V\\x"},
      {"<F> x", "V x"},
      {"|<F>|", "|V|"},
      {",<F>,", ",V,"},
      {"<F>,a", "V\\,a"},           // the text does not begin with ","
      {"a<F><F>a", "aV\\V\\a"},     // "<" never ends a field
      {"x<F>x", "xV\\x"},           // nor does a letter
      {"<<F><", "<V\\<"},
      {"<f>|<F>", "V\\|V\\"},       // the first occurrence decides for all
      {"none here", "none here"},
  };
  // Each case's own comment gives the reason the separator is kept or dropped.
  for (const Case& c : cases) EXPECT_EQ(ReplaceFolderMacro(c.text, "<F>", "V", "\\"), c.replaced) << c.text;
}

// Formats 1 to 7 and "#" are shown; an unknown format, a missing ">" or an empty format stays
// literal.
TEST_F(MacroExpansion, DateFormats) {
  struct Case {
    const char* text;
    const char* expanded;
  } cases[] = {
      {"<Date=4>-log.txt", "05-03-2024-log.txt"},
      {"<date=1>", "05-03-24"},
      {"<Date=2>", "03-05-24"},
      {"<Date=3>", "24-03-05"},
      {"<Date=5>", "03-05-2024"},
      {"<Date=6>", "2024-03-05"},
      {"<Date=7>", "2024-03-05 14:03:09"},
      {"<Date=#>", "05.March.2024"},
      {"<Date=0>", "8830"},
      {"<Date=9>", "<Date=9>"},
      {"<Date=12>", "<Date=12>"},  // no format "1": ">" must follow at once
      {"<Date=1", "<Date=1"},
      {"<Date=>", "<Date=>"},
      {"a<Date=6>b<Date=6>c", "a2024-03-05b<Date=6>c"},  // only the first
  };
  // Both switches are off, so only dates change.
  for (const Case& c : cases) EXPECT_EQ(ExpandMacros(c.text, "\\", false, false), c.expanded) << c.text;
  // The clock is changed through the fixture's now, which the callback reads at call time.
  now.year = 1999, now.month = 12, now.day = 30, now.hour = 12;
  EXPECT_EQ(ReplaceDateMacro("<Date=0>"), "1");  // 1.5 days before: either way round, truncated
  // The 23rd hour of this day still yields 0.
  now.year = 2000, now.month = 1, now.day = 1, now.hour = 23;
  EXPECT_EQ(ReplaceDateMacro("<Date=0>"), "0");
}

TEST_F(MacroExpansion, OrderAndSwitches) {
  // Without folders only names and dates change, and no backslashes collapse.
  EXPECT_EQ(ExpandMacros("<UserName>\\\\<InstallDir>", "\\", false, false), "Ann Owner\\\\<InstallDir>");
  // The path is normalized only when the third argument is true.
  EXPECT_EQ(ExpandMacros("C:\\a\\..\\b", "\\", false, true), "C:\\a\\..\\b");
  EXPECT_EQ(ExpandMacros("C:\\a\\..\\b", "\\", true, false), "C:\\b");
  // An unchanged text is not collapsed.
  EXPECT_EQ(Expand("x\\\\y<Unknown>"), "x\\\\y<Unknown>");
  EXPECT_EQ(Expand("x\\\\y<TempDir>"), "x\\yC:\\Temp");
  // Values are asked for only when their macro is there.
  asked.clear();
  Expand("<TempDir>\\a.txt");
  EXPECT_EQ(asked, (std::set<MacroSource>{MacroSource::TempDir}));
  // A value holding a macro name meets only the steps after its own.
  values[MacroSource::TempDir] = "<WinDir>";
  EXPECT_EQ(Expand("<TempDir>"), "<WinDir>");
  values[MacroSource::TempDir] = "C:\\Temp";
  // The reverse works: WinDir's value names TempDir, whose step comes later and expands it.
  values[MacroSource::WindowsDir] = "<TempDir>";
  EXPECT_EQ(Expand("<WinDir>"), "C:\\Temp");
}

// A text that begins with "|" or "," is a list, and each field is normalized on its own; any other
// text is treated as one path.
TEST_F(MacroExpansion, NormalizeFieldsOfAListOrTheWholeText) {
  EXPECT_EQ(NormalizeRelativePaths("|C:\\a\\..\\b|C:\\c|"), "|C:\\b|C:\\c|");
  EXPECT_EQ(NormalizeRelativePaths(",C:\\c,C:\\x\\y\\..\\z,"), ",C:\\c,C:\\x\\z,");
  EXPECT_EQ(NormalizeRelativePaths("C:\\a\\..\\b"), "C:\\b");
  EXPECT_EQ(NormalizeRelativePaths("plain"), "plain");
  EXPECT_EQ(NormalizeRelativePaths(""), "");
}
