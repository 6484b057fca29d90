/*
 * Tests the portable profile reader and writer. IniLookup answers from bytes in memory,
 * IniReadString from a file, IniUpdate returns edited bytes, and IniWriteString edits a file on
 * disk. The awkward table is replayed through both readers, every update is read back with the
 * lookup, and the writer's file is compared byte for byte.
 */
#include "common/IniFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tests/unit/IniCases.h"

namespace {

// Every file goes into one subdirectory of the system temporary directory, created if absent. A
// later write to the same name replaces the earlier file.
std::string TempFile(const std::string& name) {
  const auto dir = std::filesystem::temp_directory_path() / "stub_ini_test";
  std::filesystem::create_directories(dir);
  return (dir / name).string();
}

// Binary mode keeps line ends untranslated, and truncation leaves nothing behind from a longer
// earlier case.
void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Either byte order of the mark counts. compare clamps to the string's length, so an empty content
// is not UTF-16.
bool IsUtf16(const std::string& content) {
  return content.compare(0, 2, "\xFF\xFE") == 0 || content.compare(0, 2, "\xFE\xFF") == 0;
}

}  // namespace

TEST(IniFile, AwkwardFilesReadAsTheSystemReadsThem) {
  const std::string path = TempFile("awkward.ini");
  // The same path is rewritten for every case, so each file read sees only that case's bytes.
  for (const IniCase& c : AwkwardIniCases()) {
    EXPECT_EQ(IniLookup(c.content, c.section, c.key, c.def), c.expected) << c.what;
    WriteBytes(path, c.content);
    EXPECT_EQ(IniReadString(path, c.section, c.key, c.def), c.expected) << c.what << " (from the file)";
  }
}

TEST(IniFile, MissingFileGivesTheDefaultAndSmallBuffersCut) {
  EXPECT_EQ(IniReadString(TempFile("no-such-file.ini"), "A", "k", "def"), "def");
  // The last argument is the buffer size with its terminator, so 4 leaves at most three
  // characters.
  EXPECT_EQ(IniLookup("[A]\r\nk=abcdef\r\n", "A", "k", "", 4), "abc");
  EXPECT_EQ(IniLookup("[A]\r\nk=\"ab\"\r\n", "A", "k", "", 4), "ab");
  EXPECT_EQ(IniLookup("[A]\r\nk=\"abc\"\r\n", "A", "k", "", 4), "ab");  // the closing quote was cut off
  // The default is cut the same way, and a size of 0 gives an empty string even when a value
  // exists.
  EXPECT_EQ(IniLookup("[A]\r\n", "A", "k", "default", 4), "def");
  EXPECT_EQ(IniLookup("[A]\r\nk=1\r\n", "A", "k", "x", 0), "");
}

TEST(IniFile, UpdateChangesOneLineAndKeepsTheRest) {
  struct Case {
    const char* what;
    std::string before, section, key, value, after;
  } cases[] = {
      {"new file", "", "A", "k", "1", "[A]\r\nk=1\r\n"},
      {"replaced value", "[A]\r\nk=0\r\nj=2\r\n", "A", "k", "1", "[A]\r\nk=1\r\nj=2\r\n"},
      {"replaced in any case, indent kept", "; note\r\n[a]\r\n  K = 0 \r\n", "A", "k", "1", "; note\r\n[a]\r\n  k=1\r\n"},
      {"a key without = gets its value", "[A]\r\nk\r\n", "A", "k", "1", "[A]\r\nk=1\r\n"},
      {"added after the last key of the section", "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n", "A", "k", "1",
       "[A]\r\nx=1\r\nk=1\r\n\r\n[B]\r\ny=2\r\n"},
      {"added to a section without final line end", "[A]\r\nx=1", "A", "k", "1", "[A]\r\nx=1\r\nk=1\r\n"},
      {"added under a lone header", "[A]", "A", "k", "1", "[A]\r\nk=1\r\n"},
      {"new section after text without line end", "[B]\r\ny=2", "A", "k", "1", "[B]\r\ny=2\r\n[A]\r\nk=1\r\n"},
      {"the first of duplicate sections", "[A]\r\nx=1\r\n[A]\r\nk=0\r\n", "A", "k", "1", "[A]\r\nx=1\r\nk=1\r\n[A]\r\nk=0\r\n"},
      {"byte-order mark kept", "\xEF\xBB\xBF[A]\r\nk=0\r\n", "A", "k", "1", "\xEF\xBB\xBF[A]\r\nk=1\r\n"},
      {"LF file", "[A]\nx=1\n", "A", "k", "1", "[A]\nx=1\nk=1\r\n"},
  };
  // Only the key's own line is rewritten, as key=value with its indent kept. A new key goes after
  // the section's last key, before any blank lines. A new section goes at the end. In these cases
  // added lines end in CR LF, even in an LF file.
  for (const Case& c : cases) {
    EXPECT_EQ(IniUpdate(c.before, c.section, c.key, c.value), c.after) << c.what;
    // Reading each result back proves the written value is what a lookup finds.
    EXPECT_EQ(IniLookup(c.after, c.section, c.key, "<DEF>"), c.value) << c.what;
  }
}

TEST(IniFile, UpdateNeverChangesWhatOtherKeysRead) {
  for (const IniCase& c : AwkwardIniCases()) {
    if (IsUtf16(c.content)) continue;  // the writer keeps to 8-bit files
    // Adding a new key to every awkward file must leave each existing answer unchanged.
    const std::string updated = IniUpdate(c.content, c.section, "ZzNew", "v");
    EXPECT_EQ(IniLookup(updated, c.section, c.key, c.def), c.expected) << c.what;
    EXPECT_EQ(IniLookup(updated, c.section, "ZzNew", "<DEF>"), "v") << c.what;
  }
}

TEST(IniFile, WriteCreatesAndRewritesTheFile) {
  const std::string path = TempFile("write.ini");
  // The file is removed first so the first write has to create it.
  std::remove(path.c_str());
  EXPECT_TRUE(IniWriteString(path, "OriginalSetup", "ProbeSecondsLast", "3786998400"));
  EXPECT_TRUE(IniWriteString(path, "OriginalSetup", "__ProbeSecondsLast", "01-JAN-2020 00:00:00"));
  EXPECT_TRUE(IniWriteString(path, "OriginalSetup", "ProbeSecondsLast", "5"));
  // Keys keep the order in which they were first added, and rewriting one changes its value in
  // place.
  EXPECT_EQ(ReadBytes(path), "[OriginalSetup]\r\nProbeSecondsLast=5\r\n__ProbeSecondsLast=01-JAN-2020 00:00:00\r\n");
  // A path under a missing directory makes the write fail; no directories are created.
  EXPECT_FALSE(IniWriteString(TempFile("no-such-dir") + "/x/y.ini", "A", "k", "1"));
}
