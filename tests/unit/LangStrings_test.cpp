// Language strings: the language-name table, the choice of the entry and the lookups.
#include "ui/LangStrings.h"

#include <gtest/gtest.h>

#include "common/VelSUB.h"
#include "package/GFileInfo.h"
#include "ui/SLangId.h"

namespace {

// The table is a field list with 51 fields, each of the form NAME = number padded with blanks.
TEST(LanguageName, TableHasFiftyOneEntriesInTheStoredForm) {
  EXPECT_EQ(SUB::FieldCount(kLanguageTable), 51);
  EXPECT_EQ(SUB::GetField(kLanguageTable, 0, ""), "AFRIKAANS    = 54");
  EXPECT_EQ(SUB::GetField(kLanguageTable, 50, ""), "SERBIAN(CYRILIC)      = 3098");
}

TEST(LanguageName, NamesByIdIncludingMatchesInsideLongerNumbers) {
  const struct {
    int id;
    const char* name;
  } cases[] = {
      {9, "ENGLISH"},  {10, "SPANISH"},   {22, "PORTUGUESE"},       {54, "AFRIKAANS"},
      {1, "ARABIC"},   {42, "VIETNAMESE"}, {26, "CROATIAN"},        {43, "DUTCH(STANDARD)"},
      {46, "PORTUGUESE(BRAZIL)"},          {1046, "PORTUGUESE(BRAZIL)"}, {2052, "CHINESE(SIMPLIFIED)"},
      {3098, "SERBIAN(CYRILIC)"},          {0, ""},             {99, ""},
      {1033, ""},      {-5, ""},
  };
  // Both 46 and 1046 give PORTUGUESE(BRAZIL). Ids 0, 99, 1033 and negative ones give an empty
  // name.
  for (const auto& c : cases) EXPECT_EQ(LanguageName(c.id), c.name) << c.id;
}

TEST(LanguageName, SystemLanguageIsTheLowTenBitsOfTheLocale) {
  const struct {
    uint32_t locale;
    int id;
    const char* name;
  } cases[] = {
      {0, 9, "ENGLISH"}, {0x0409, 9, "ENGLISH"}, {0x0C0A, 10, "SPANISH"},
      {0x0416, 22, "PORTUGUESE"}, {0x0411, 17, "JAPANESE"}, {0x040D, 13, "HEBREW"},
  };
  // The language id is the locale's low ten bits. For example 0x0C0A & 0x3FF = 0x00A = 10
  // (SPANISH), and 0x0411 gives 17. A locale of 0 gives 9.
  for (const auto& c : cases) {
    SetSystemLocale(c.locale);
    EXPECT_EQ(SystemLanguageId(), c.id) << c.locale;
    EXPECT_EQ(UserLanguageName(), c.name) << c.locale;
  }
  // Locale 0 is restored so later tests start from the same system language.
  SetSystemLocale(0);
}

// A block as the builder writes it.
std::string Entry(const std::string& name, const std::string& texts) {
  // An entry is \1, the name, \1, then each '|'-separated text followed by \1. For example,
  // Entry("A", "x|y") gives \1A\1x\1y\1.
  std::string e = "\1" + name + "\1";
  size_t at = 0;
  while (at < texts.size()) {
    size_t bar = texts.find('|', at);
    if (bar == std::string::npos) bar = texts.size();
    e += texts.substr(at, bar - at) + "\1";
    at = bar + 1;
  }
  return e;
}

std::string Block(std::initializer_list<std::string> entries) {
  // No entries give the empty string, not a lone \2; otherwise \2 comes before the first entry and
  // after each one.
  if (entries.size() == 0) return "";
  std::string b = "\2";
  for (const std::string& e : entries) b += e + "\2";
  return b;
}

const std::string kEnglish = Entry("English", "Charset=0|FontSize=8|s0=Torvix Installation Suite|s1=Extracting Files...");
const std::string kBrazil = Entry("Portuguese(Brazil)", "Charset=0|s1=Extraindo arquivos...");
// The name has blanks and lower case, so matching must trim and ignore case.
const std::string kSpanish = Entry(" spanish ", "Charset=0|s1=Extrayendo archivos...|FontName=Arial");
const std::string kThree = Block({kEnglish, kBrazil, kSpanish});

// The chosen entry is kept for the whole process, so each test starts and ends with it cleared and
// the locale reset.
class LangStrings : public ::testing::Test {
 protected:
  void SetUp() override { ResetLanguageChoice(); }
  void TearDown() override {
    ResetLanguageChoice();
    SetSystemLocale(0);
  }
};

TEST_F(LangStrings, FindsEntriesByTrimmedNameIgnoringCase) {
  EXPECT_EQ(FindLanguageEntry(kThree, "ENGLISH"), kEnglish);
  EXPECT_EQ(FindLanguageEntry(kThree, "Spanish"), kSpanish);
  EXPECT_EQ(FindLanguageEntry(kThree, " portuguese(brazil)"), kBrazil);
  // The match must be the whole trimmed name, so PORTUGUESE does not find Portuguese(Brazil); a
  // failed search gives "*".
  EXPECT_EQ(FindLanguageEntry(kThree, "PORTUGUESE"), "*");
  EXPECT_EQ(FindLanguageEntry("", "English"), "*");
  EXPECT_EQ(FindLanguageEntry("garbage", "English"), "*");
  const std::string deutsch = Entry("Deutsch", "s1=Dateien werden entpackt");
  // A block with a single entry returns that entry whatever name is asked.
  EXPECT_EQ(FindLanguageEntry(Block({deutsch}), "ENGLISH"), deutsch);  // the only entry
}

TEST_F(LangStrings, SystemLanguageChoosesTheEntry) {
  const struct {
    uint32_t locale;
    std::string block;
    const char* s1;
  } cases[] = {
      {0x0C0A, kThree, "Extrayendo archivos..."},    // Spanish system
      {0x0816, kThree, "Extracting Files..."},       // PORTUGUESE is not Portuguese(Brazil)
      {0x0409, Block({Entry("Deutsch", "s1=Dateien werden entpackt")}), "Dateien werden entpackt"},
      {0x0411, Block({Entry("French", "s1=F"), Entry("Italian", "s1=I")}), "default"},
      {0x0409, "", "default"},
  };
  for (const auto& c : cases) {
    ResetLanguageChoice();
    SetSystemLocale(c.locale);
    // Asking twice checks that the choice made by the first lookup answers the second one the same
    // way. Without a matching entry, English is taken when present and a lone entry is taken
    // regardless. Otherwise the default comes back.
    EXPECT_EQ(GetLangStr(c.block, "s1", "default"), c.s1) << c.locale;
    EXPECT_EQ(GetLangStr(c.block, "s1", "default"), c.s1) << c.locale;
  }
}

TEST_F(LangStrings, TheFirstLookupDecidesForTheWholeProcess) {
  SetSystemLocale(0x0C0A);
  EXPECT_EQ(GetLangStr(kThree, "s1", "x"), "Extrayendo archivos...");
  // Another package, another system language: the choice stays.
  SetSystemLocale(0x0409);
  // The Spanish text comes back from an English-only block because the first lookup already fixed
  // the choice.
  EXPECT_EQ(GetLangStr(Block({kEnglish}), "s1", "x"), "Extrayendo archivos...");
  EXPECT_EQ(ChosenLanguageEntry(), kSpanish);
}

TEST_F(LangStrings, NoEntryStaysChosenAfterAnEmptyBlock) {
  EXPECT_EQ(GetLangStr("", "s0", "Torvix Installation Suite"), "Torvix Installation Suite");
  // An empty block at the first lookup fixes the choice to "*", so lookups in a full block
  // afterwards still give defaults.
  EXPECT_EQ(ChosenLanguageEntry(), "*");
  EXPECT_EQ(GetLangStr(kThree, "s1", "Extracting Files..."), "Extracting Files...");
  EXPECT_EQ(GetLangStr(kThree, "Charset", "0"), "0");
}

TEST_F(LangStrings, KeysEmptyValuesAndMissingKeys) {
  // Keys are trimmed and matched ignoring case, and an empty value is returned as empty rather
  // than as the default.
  const std::string block = Block({Entry("English", "s1=|s10=Downloading File...|FontSize=large|Charset=177| Attention =Aviso")});
  EXPECT_EQ(GetLangStr(block, "s1", "Extracting Files..."), "");
  EXPECT_EQ(GetLangStr(block, "S10", "d"), "Downloading File...");
  EXPECT_EQ(GetLangStr(block, "s11", "d"), "d");
  EXPECT_EQ(GetLangStr(block, "attention", "d"), "Aviso");
  // A non-numeric FontSize gives 8, a missing FontName gives Tahoma, and Charset is read as a
  // number.
  EXPECT_EQ(GetFontSize(block), 8);
  EXPECT_EQ(GetCharset(block), 177);
  EXPECT_EQ(GetFontName(block), "Tahoma");
}

TEST_F(LangStrings, FontSettingsOfTheChosenEntry) {
  // 0x040A is a Spanish locale, so the Spanish entry supplies Arial.
  SetSystemLocale(0x040A);
  EXPECT_EQ(GetFontName(kThree), "Arial");
  EXPECT_EQ(GetCharset(kThree), 0);
  EXPECT_EQ(GetFontSize(kThree), 8);
  ResetLanguageChoice();
  const std::string big = Block({Entry("English", "FontSize=99999999999|Charset=x")});
  // A size too large to read and a non-numeric charset fall back to 8 and 0.
  EXPECT_EQ(GetFontSize(big), 8);
  EXPECT_EQ(GetCharset(big), 0);
}

TEST_F(LangStrings, PackageObjectsShareTheChoiceOfTheFirstLookup) {
  SetSystemLocale(0x0C0A);
  TGFileInfo running;  // the launcher's own file, without a package
  TGFileInfo downloaded;
  downloaded.LanguageBlock = kThree;
  // The first lookup goes through the object without a language block and fixes "*" for both
  // objects. The downloaded package therefore gets defaults until the choice is reset, while
  // FindLanguageEntry still searches the object's own block.
  EXPECT_EQ(running.GetLangStr("s0", "Torvix Installation Suite"), "Torvix Installation Suite");
  EXPECT_EQ(downloaded.GetLangStr("s1", "Extracting Files..."), "Extracting Files...");
  EXPECT_EQ(downloaded.FindLanguageEntry("spanish"), kSpanish);
  ResetLanguageChoice();
  // After the reset the downloaded block decides, and the running object then reads the Spanish
  // entry too.
  EXPECT_EQ(downloaded.GetLangStr("s1", "x"), "Extrayendo archivos...");
  EXPECT_EQ(downloaded.GetFontName(), "Arial");
  EXPECT_EQ(downloaded.GetFontSize(), 8);
  EXPECT_EQ(downloaded.GetCharset(), 0);
  EXPECT_EQ(running.GetLangStr("s1", "x"), "Extrayendo archivos...");
}

}  // namespace
