// Files under Windows (Wine): 64-bit sizes and positions past 4 GiB, ranged
// reads, writes with a date, deleting files and trees, searches, free space.
#include <windows.h>

#include <gtest/gtest.h>

#include "common/Files.h"
#include "common/Utils.h"
#include "common/WinHandle_win.h"

namespace {

// Each test works in a temporary folder named with the process id, so separate processes running
// at once do not share files.
class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = TempDir(true) + "files_win_test_" + std::to_string(GetCurrentProcessId());
    // A folder left by an earlier process with the same id is removed first, so that
    // CreateDirectoryA can succeed.
    DeleteTree(root_, true);
    ASSERT_TRUE(CreateDirectoryA(root_.c_str(), nullptr));
  }
  void TearDown() override { DeleteTree(root_, true); }
  std::string Path(const std::string& rel) const { return root_ + "\\" + rel; }
  void Make(const std::string& rel, const std::string& text = "x") {
    ASSERT_TRUE(WriteTextToFile(Path(rel), text, 0, false)) << rel;
  }
  void MakeDir(const std::string& rel) { ASSERT_TRUE(CreateDirectoryA(Path(rel).c_str(), nullptr)) << rel; }
  std::string root_;
};

TEST_F(FilesTest, SizesAndPositionsPast4GiB) {
  const std::string big = Path("big.bin");
  // 5 GiB plus 17 is 5,368,709,137 bytes, past the 32-bit and 4 GiB marks, so any position cut to
  // 32 bits would show.
  const int64_t size = (5LL << 30) + 17;
  {
    UniqueHandle f(CreateFileA(big.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    ASSERT_TRUE(f);
    DWORD ignored = 0;
    // Marking the file sparse keeps the hole before the tail from taking 5 GiB of disk; the result
    // is not checked, so the test still runs where the call fails.
    DeviceIoControl(f.get(), FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored, nullptr);
    EXPECT_EQ(SeekFile64(f.get(), SeekOrigin::Start, size - 6), size - 6);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(f.get(), "tail!\n", 6, &written, nullptr));
    EXPECT_EQ(FileSizeByHandle(f.get()), size);
    EXPECT_EQ(SeekFile64(f.get(), SeekOrigin::End, -6), size - 6);
    EXPECT_EQ(SeekFile64(f.get(), SeekOrigin::Current, 2), size - 4);
    // A seek before the start fails and is reported as -1.
    EXPECT_EQ(SeekFile64(f.get(), SeekOrigin::Start, -1), -1);
  }
  EXPECT_EQ(FileSizeByName(big), size);
  // ReadFileRange takes a count and then an offset, and a count of 0 reads to the end: here the
  // six tail bytes.
  EXPECT_EQ(ReadFileRange(big, 0, size - 6), "tail!\n");
  EXPECT_EQ(ReadFileRange(big, 4, size - 6), "tail");
  // Two bytes at 4 GiB plus 1 lie in the unwritten hole, so they read as zeros.
  EXPECT_EQ(ReadFileRange(big, 2, (4LL << 30) + 1), std::string(2, '\0'));
  EXPECT_EQ(ReadFileRange(big, 0, size), "");  // at the end
  EXPECT_EQ(ReadFileRange(big, 0, size + 9), "");  // past it
}

TEST_F(FilesTest, RangedReads) {
  Make("a.txt", "0123456789");
  EXPECT_EQ(ReadFileRange(Path("a.txt"), 0, 0), "0123456789");
  EXPECT_EQ(ReadFileRange(Path("a.txt"), 3, 2), "234");
  // A count that runs past the end is cut short: from offset 8 of 10 bytes only "89" remains.
  EXPECT_EQ(ReadFileRange(Path("a.txt"), 100, 8), "89");
  // A negative offset, an offset equal to the size, a missing file and a folder all give an empty
  // string.
  EXPECT_EQ(ReadFileRange(Path("a.txt"), 0, -1), "");
  EXPECT_EQ(ReadFileRange(Path("a.txt"), 0, 10), "");
  EXPECT_EQ(ReadFileRange(Path("missing.txt"), 0, 0), "");
  EXPECT_EQ(ReadFileRange(root_, 0, 0), "");  // a folder
  EXPECT_EQ(FileSizeByName(Path("missing.txt")), 0);
  EXPECT_EQ(FileSizeByName(Path("a.txt")), 10);
  // Another program holding the file open for writing does not stop the read.
  UniqueHandle held(CreateFileA(Path("a.txt").c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(held);
  EXPECT_EQ(ReadFileRange(Path("a.txt"), 2, 0), "01");
}

TEST_F(FilesTest, WritesAppendsAndDates) {
  const std::string f = Path("log.txt");
  EXPECT_TRUE(AppendTextToFile(f, "one\r\n"));  // created when missing
  EXPECT_TRUE(AppendTextToFile(f, "two\r\n"));
  EXPECT_EQ(ReadFileRange(f, 0, 0), "one\r\ntwo\r\n");
  EXPECT_TRUE(WriteTextToFile(f, "new", 0, false));
  EXPECT_EQ(ReadFileRange(f, 0, 0), "new");
  EXPECT_TRUE(WriteTextToFile(f, "", 0, false));
  EXPECT_EQ(FileSizeByName(f), 0);

  // 5 March 2024 14:30:10 as a packed DOS date-time.
  const uint32_t date = ((2024 - 1980) << 25) | (3 << 21) | (5 << 16) | (14 << 11) | (30 << 5) | (10 / 2);
  EXPECT_TRUE(WriteTextToFile(f, "dated", date, false));
  WIN32_FILE_ATTRIBUTE_DATA data;
  ASSERT_TRUE(GetFileAttributesExA(f.c_str(), GetFileExInfoStandard, &data));
  FILETIME local;
  WORD dosDate = 0;
  WORD dosTime = 0;
  // The stored time is UTC and is turned into local time before packing, so the check holds only
  // if the date was written as local time.
  FileTimeToLocalFileTime(&data.ftLastWriteTime, &local);
  FileTimeToDosDateTime(&local, &dosDate, &dosTime);
  EXPECT_EQ((static_cast<uint32_t>(dosDate) << 16) | dosTime, date);

  // Above 1 MiB the text goes in pieces; every byte arrives.
  std::string large(3 * 1048576 + 5, 'L');
  // Marks at the 1 MiB boundary and in the last byte would show a piece that was lost, doubled or
  // shifted at a seam.
  large[1048576] = 'M';
  large.back() = 'E';
  EXPECT_TRUE(WriteTextToFile(f, large, 0, false));
  EXPECT_EQ(ReadFileRange(f, 0, 0), large);
  EXPECT_TRUE(AppendTextToFile(f, "+"));
  // 3 × 1048576 + 5 = 3,145,733 bytes, plus the one appended.
  EXPECT_EQ(FileSizeByName(f), static_cast<int64_t>(large.size() + 1));
  // A write into a folder that does not exist fails instead of creating the folders.
  EXPECT_FALSE(WriteTextToFile(Path("no\\such\\dir\\x.txt"), "x", 0, false));
}

TEST_F(FilesTest, DeleteFilesAndTrees) {
  // Deleting a missing tree or an empty path reports failure.
  EXPECT_FALSE(DeleteTree(Path("nothere"), true));
  EXPECT_FALSE(DeleteTree("", true));
  MakeDir("t");
  MakeDir("t\\a");
  MakeDir("t\\a\\b");
  MakeDir("t\\empty");
  Make("t\\1.txt");
  Make("t\\a\\2.log");
  Make("t\\a\\b\\3.txt");
  // Read-only, hidden and system attributes test whether the clearing flag lets such files be
  // deleted.
  SetFileAttributesA(Path("t\\a\\b\\3.txt").c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
  SetFileAttributesA(Path("t\\1.txt").c_str(), FILE_ATTRIBUTE_SYSTEM);

  // A pattern that matches nothing returns false.
  EXPECT_FALSE(DeleteFiles(Path("t\\*.none"), false));
  EXPECT_TRUE(DeleteFiles(Path("t\\a\\*.log"), false));
  EXPECT_FALSE(FileExists(Path("t\\a\\2.log")));

  // Without clearing, the read-only file stays and so does its folder.
  EXPECT_FALSE(DeleteTree(Path("t\\a"), false));
  EXPECT_TRUE(FileExists(Path("t\\a\\b\\3.txt")));
  // With clearing, the read-only file goes too, a trailing backslash on the path is accepted, and
  // the folder above is kept.
  EXPECT_TRUE(DeleteTree(Path("t") + "\\", true));
  EXPECT_FALSE(FolderExists(Path("t")));
  EXPECT_TRUE(FolderExists(root_));
}

TEST_F(FilesTest, TreeSearchesAndDrives) {
  MakeDir("s");
  MakeDir("s\\one");
  MakeDir("s\\two");
  MakeDir("s\\two\\Deep");
  Make("s\\two\\Deep\\target.dat");
  EXPECT_TRUE(SameTextTrimmed(FindFileInTree(Path("s"), "target.dat"), Path("s\\two\\Deep\\target.dat")));
  // A trailing backslash on the starting folder gives the same result.
  EXPECT_TRUE(SameTextTrimmed(FindFileInTree(Path("s\\two\\Deep\\"), "target.dat"), Path("s\\two\\Deep\\target.dat")));
  EXPECT_EQ(FindFileInTree(Path("s"), "none.dat"), "");
  EXPECT_EQ(FindFileInTree(Path("s"), "Deep"), "");  // a folder is no file
  // "deep" finds the folder named Deep, so folder names are matched without regard to case.
  EXPECT_TRUE(SameTextTrimmed(FindFolderInTree(Path("s"), "deep"), Path("s\\two\\Deep")));
  EXPECT_EQ(FindFolderInTree(Path("s"), "none"), "");

  const std::string c = root_.substr(0, 1);
  // An existing folder on a fixed drive comes back as given, while a search among CD-ROM drives
  // finds nothing.
  EXPECT_EQ(FindFolderOnDrives(root_, DriveFixed), root_);
  EXPECT_EQ(FindFolderOnDrives(root_, DriveCdRom), "");
  EXPECT_EQ(FindFolderOnDrives(Path("none"), DriveFixed), "");
  EXPECT_EQ(FindFileOnDrives("target.dat", DriveRamDisk), "");

  EXPECT_GT(DiskFreeSpace(root_), 0.0);
  EXPECT_GT(DiskFreeSpace(c + ":"), 0.0);
  // A folder that does not exist still yields the free space of its drive.
  EXPECT_GT(DiskFreeSpace(c + ":/no/such/folder"), 0.0);  // falls back to the drive root
  EXPECT_EQ(DiskFreeSpace(""), 0.0);
  EXPECT_FALSE(EjectCD(root_));  // a fixed drive
  EXPECT_FALSE(EjectCD(""));
  // A fixed drive, an empty path and a drive letter that is not a letter all give false.
  EXPECT_FALSE(EjectCD("1:\\"));
}

TEST_F(FilesTest, SelfDeleteBatchLivesInTheTemporaryFolder) {
  // The batch always has this fixed name in the temporary folder.
  EXPECT_EQ(SelfDeleteBatchPath(), TempDir(true) + "_DEL_ME_.BAT");
}

}  // namespace
