#include "common/Files.h"

#include <gtest/gtest.h>

namespace {

TEST(Files, WriteChunkSize) {
  struct Case {
    int64_t length;
    int64_t chunk;
  };
  const Case set[] = {{5 * 1048576, 524288}, {3000, 1024}, {500, 500},         {10240, 1024}, {10250, 1025},
                      {10250 * 10, 10250},   {0, 0},       {400LL << 30, 1048576}};
  for (const Case& c : set) EXPECT_EQ(WriteChunkSize(c.length), c.chunk) << c.length;
}

TEST(Files, FreeSpaceQueryForms) {
  EXPECT_EQ(FreeSpaceQueryPath("C:\\Users\\me\\AppData\\Local\\Temp\\"), "C:\\Users");
  EXPECT_EQ(FreeSpaceQueryPath("c:/dir/x"), "c:\\dir");
  EXPECT_EQ(FreeSpaceQueryPath("C:\\"), "C:\\");
  EXPECT_EQ(FreeSpaceQueryPath("D:"), "D:\\");
  EXPECT_EQ(FreeSpaceQueryPath("d"), "D:\\");
  EXPECT_EQ(FreeSpaceQueryPath(""), "");
  EXPECT_EQ(DriveRootOf("e:\\x"), "E:\\");
  EXPECT_EQ(DriveRootOf(""), "");
}

TEST(Files, SelfDeleteBatchHasFiveLinesWithTheFolderAndFourWithout) {
  const std::string exe = "C:\\Program Files\\Prod\\X_Agent.exe";
  const std::string bat = "C:\\Users\\a b\\Temp\\_DEL_ME_.BAT";
  EXPECT_EQ(SelfDeleteBatchText(exe, bat, true),
            ":START\r\n"
            "DEL \"C:\\Program Files\\Prod\\X_Agent.exe\"\r\n"
            "IF exist \"C:\\Program Files\\Prod\\X_Agent.exe\" GOTO START\r\n"
            "RD \"C:\\Program Files\\Prod\"\r\n"
            "DEL \"C:\\Users\\a b\\Temp\\_DEL_ME_.BAT\"\r\n");
  EXPECT_EQ(SelfDeleteBatchText(exe, bat, false),
            ":START\r\n"
            "DEL \"C:\\Program Files\\Prod\\X_Agent.exe\"\r\n"
            "IF exist \"C:\\Program Files\\Prod\\X_Agent.exe\" GOTO START\r\n"
            "DEL \"C:\\Users\\a b\\Temp\\_DEL_ME_.BAT\"\r\n");
  EXPECT_EQ(SelfDeleteCommandLine(bat), "\"" + bat + "\"");
  EXPECT_EQ(SelfDeleteCommandLine("C:\\Temp\\_DEL_ME_.BAT"), "C:\\Temp\\_DEL_ME_.BAT");
}

}  // namespace
