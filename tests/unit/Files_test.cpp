/*
 * Checks pure helpers from the file routines: the chunk size used to write data of a given length,
 * the path passed to free-space queries and the drive root, and the text and command line of the
 * batch file that deletes a program after it exits.
 */
#include "common/Files.h"

#include <gtest/gtest.h>

namespace {

TEST(Files, WriteChunkSize) {
  struct Case {
    int64_t length;
    int64_t chunk;
  };
  // The cases fit a tenth of the length, kept at least 1024 or the whole length when that is
  // smaller, and at most 1048576. For example 10250 gives 1025, 3000 gives 1024 and 500 stays 500.
  const Case set[] = {{5 * 1048576, 524288}, {3000, 1024}, {500, 500},         {10240, 1024}, {10250, 1025},
                      {10250 * 10, 10250},   {0, 0},       {400LL << 30, 1048576}};
  for (const Case& c : set) EXPECT_EQ(WriteChunkSize(c.length), c.chunk) << c.length;
}

TEST(Files, FreeSpaceQueryForms) {
  // A full path gives its drive and first folder, '/' becomes '\', a bare drive or letter gives
  // the uppercase root, and empty stays empty.
  EXPECT_EQ(FreeSpaceQueryPath("C:\\Users\\me\\AppData\\Local\\Temp\\"), "C:\\Users");
  EXPECT_EQ(FreeSpaceQueryPath("c:/dir/x"), "c:\\dir");
  EXPECT_EQ(FreeSpaceQueryPath("C:\\"), "C:\\");
  EXPECT_EQ(FreeSpaceQueryPath("D:"), "D:\\");
  EXPECT_EQ(FreeSpaceQueryPath("d"), "D:\\");
  EXPECT_EQ(FreeSpaceQueryPath(""), "");
  EXPECT_EQ(DriveRootOf("e:\\x"), "E:\\");
  EXPECT_EQ(DriveRootOf(""), "");
}

TEST(Files, SelfDeleteBatchGivesUpAfterAMinuteThenRemovesTheFolderWhenAskedAndItself) {
  const std::string exe = "C:\\Program Files\\Prod\\X_Agent.exe";
  const std::string bat = "C:\\Users\\a b\\Temp\\_DEL_ME_.BAT";
  // The batch tries DEL and counts failures. PING with two echoes pauses about a second between
  // tries, and the fourth argument replaces the limit of 60.
  const std::string retries =
      "SET _DEL_ME_TRIES=0\r\n"
      ":START\r\n"
      "DEL \"C:\\Program Files\\Prod\\X_Agent.exe\"\r\n"
      "IF NOT exist \"C:\\Program Files\\Prod\\X_Agent.exe\" GOTO END\r\n"
      "SET /A _DEL_ME_TRIES+=1\r\n"
      "IF %_DEL_ME_TRIES% GEQ 60 GOTO END\r\n"
      "PING -n 2 127.0.0.1 >NUL\r\n"
      "GOTO START\r\n"
      ":END\r\n";
  EXPECT_EQ(SelfDeleteBatchText(exe, bat, true), retries +
                                                     "RD \"C:\\Program Files\\Prod\"\r\n"
                                                     "DEL \"C:\\Users\\a b\\Temp\\_DEL_ME_.BAT\"\r\n");
  EXPECT_EQ(SelfDeleteBatchText(exe, bat, false), retries + "DEL \"C:\\Users\\a b\\Temp\\_DEL_ME_.BAT\"\r\n");
  EXPECT_NE(SelfDeleteBatchText(exe, bat, false, 3).find("GEQ 3 GOTO END"), std::string::npos);
  // The batch path is quoted only when it contains a blank.
  EXPECT_EQ(SelfDeleteCommandLine(bat), "\"" + bat + "\"");
  EXPECT_EQ(SelfDeleteCommandLine("C:\\Temp\\_DEL_ME_.BAT"), "C:\\Temp\\_DEL_ME_.BAT");
}

}  // namespace
