// The download's Win32 host without a server: a refused connection is
// reported with its reason and leaves the target alone, and WinINet is bound
// again after UnloadWinINet. (Downloads from real servers are tested end to
// end, tests/e2e/test_download.py.)
#include <windows.h>

#include <gtest/gtest.h>

#include "common/Files.h"
#include "common/Utils.h"
#include "net/InetHTTP.h"

namespace {

TEST(InetHTTPWin, RefusedConnectionIsReportedAndWinINetIsBoundAgainAfterUnloading) {
  const std::string url = "http://127.0.0.1:1/Setup.exe";  // nothing listens on port 1
  const std::string target = TempDir(true) + "inet_win_test_" + std::to_string(GetCurrentProcessId()) + ".exe";
  ASSERT_TRUE(WriteTextToFile(target, "old", 0, false));
  for (int round = 0; round < 2; ++round) {
    std::string data = "stale", error;
    SetDownloadAbort(false);
    HTTP_DownloadFile_Incremental(nullptr, url, target, data, nullptr, error);
    EXPECT_EQ(error.rfind("Unable to open Internet Connection: " + url + " (", 0), 0u) << error;
    EXPECT_NE(error.find("12029"), std::string::npos) << error;  // cannot connect
    EXPECT_EQ(data, "");
    EXPECT_EQ(ReadFileRange(target, 0, 0), "old");
    EXPECT_EQ(HTTP_GetFileSize(url), -1);
    UnloadWinINet();
  }
  DeleteFileA(target.c_str());
}

}  // namespace
