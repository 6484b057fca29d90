// The builder's language file: what it reads, the block it writes, and the
// lines it refuses.
#include "tools/stubpack/LanguageFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

#include "tests/unit/TestTempDir.h"
#include "ui/LangStrings.h"

namespace {

class LanguageFile : public ::testing::Test {
 protected:
  // Each call replaces Languages.txt in the test's own temporary directory and returns its path.
  std::string Write(const std::string& content) {
    const std::string path = (temp_.Path() / "Languages.txt").string();
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  TestTempDir temp_{"stub_languages"};
};

TEST_F(LanguageFile, EntriesBecomeTheBlockTheLauncherReads) {
  // Lines starting with '#' or ';' and blank lines are skipped, and either line end is accepted.
  // Section names and keys are trimmed, while the value keeps everything after the first '='.
  const std::string path = Write(
      "# the sample\r\n"
      "; another comment\r\n"
      "\r\n"
      "[English]\r\n"
      "s0=Setup <B>one</B>\r\n"
      "  BtnText = |&OK|&Cancel|\r\n"
      "[ Spanish ]\n"
      "s0=Instalaci\xF3n=x\n"
      "empty=\n");
  const std::vector<LanguageEntry> entries = ReadLanguageFile(path);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].name, "Spanish");
  const std::string block = BuildLanguageBlock(entries);
  // The value is taken as written after the first '=': blanks and markup stay.
  EXPECT_EQ(block,
            "\2\1English\1s0=Setup <B>one</B>\1BtnText= |&OK|&Cancel|\1\2"
            "\1Spanish\1s0=Instalaci\xF3n=x\1empty=\1\2");
  // The built block must be readable by the launcher's own lookup.
  EXPECT_EQ(FindLanguageEntry(block, "SPANISH"), "\1Spanish\1s0=Instalaci\xF3n=x\1empty=\1");
  // No entries give an empty block.
  EXPECT_EQ(BuildLanguageBlock({}), "");
}

TEST_F(LanguageFile, BadLinesAreRefusedWithTheirLineNumber) {
  const struct {
    const char* what;
    std::string content;
    const char* reason;
  } cases[] = {
      {"text before a section", "s0=x\n", ":1: key=value before the first [Language] line"},
      {"unclosed section", "[English\n", ":1: a section line must be [Language]"},
      {"empty section name", "[]\n", ":1: a section line must be [Language]"},
      {"no '='", "[English]\ns0\n", ":2: expected key=value"},
      {"empty key", "[English]\n =x\n", ":2: empty key"},
      {"separator characters", std::string("[English]\ns0=a\1b\n"), ":2: characters 1 and 2"},
  };
  // Each refused file must throw a runtime_error whose message holds the path, a colon, the
  // 1-based line number and the reason.
  for (const auto& c : cases) {
    const std::string path = Write(c.content);
    try {
      ReadLanguageFile(path);
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(path + c.reason), std::string::npos) << c.what << ": " << e.what();
    }
  }
  // A missing file also throws.
  EXPECT_THROW(ReadLanguageFile((temp_.Path() / "none.txt").string()), std::runtime_error);
}

}  // namespace
