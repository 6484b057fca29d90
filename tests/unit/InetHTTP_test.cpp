/*
 * Tests the WinINet download helpers at two levels. The first level covers the pure rules: URL
 * scheme, names, Content-Length parsing, DOS stamps, temp names, bar arithmetic and error texts.
 * The second runs whole transfers against a FakeHost, whose server fields and fault switches
 * script the network and disk, and whose calls, logs and files record what happened. Every
 * transfer goes through Download, which resets the global abort flag and pre-fills both outputs
 * before calling HTTP_DownloadFile_Incremental. Bar records each call the progress bar receives,
 * so tests can check range, position, step count and text. Failure tests check that the target
 * keeps its old bytes, that the temp file survives only late failures, and that one log line
 * carries the error.
 */
#include "net/InetHTTP.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "tests/unit/FakeInetHost.h"
#include "ui/VelProgBar.h"

namespace {

// --- the rules ----------------------------------------------------------------------

TEST(InetHTTPRules, SchemeIsAddedOnlyWhenThereIsNone) {
  const struct {
    const char* url;
    const char* full;
  } cases[] = {
      {"example.com/Setup.exe", "http://example.com/Setup.exe"},
      {"http://h/a", "http://h/a"},
      {"HTTP://h/a", "HTTP://h/a"},
      {"https://h/a", "https://h/a"},  // never http://https://...
      {"ftp://h/a", "ftp://h/a"},
      {"h/get?from=http://other/x", "http://h/get?from=http://other/x"},  // "://" later on is no scheme
      {"://h", "http://://h"},
      {"1http://h", "http://1http://h"},
      {"", "http://"},
  };
  for (const auto& c : cases) EXPECT_EQ(UrlWithScheme(c.url), c.full) << c.url;
}

TEST(InetHTTPRules, FileNameContentLengthAndStamp) {
  EXPECT_EQ(UrlFileName("http://h/dir/Setup.exe"), "Setup.exe");
  // The name is what follows the last slash of either kind, so the backslash in "h\a" separates
  // too; a URL with no slash is its own name.
  EXPECT_EQ(UrlFileName("http://h\\a/b.info"), "b.info");
  EXPECT_EQ(UrlFileName("noslash"), "noslash");

  // Content-Length text maps to a byte count or -1. Surrounding spaces are accepted. A sign, an
  // inner space, a trailing letter, empty text or a value one past INT64_MAX all give -1.
  const struct {
    const char* text;
    int64_t value;
  } lengths[] = {{"100", 100}, {" 0 ", 0}, {"2684358657", 2684358657LL}, {"9223372036854775807", INT64_MAX},
                 {"9223372036854775808", -1}, {"", -1}, {"-5", -1}, {"12a", -1}, {"1 2", -1}, {"+3", -1}};
  for (const auto& c : lengths) EXPECT_EQ(ParseContentLength(c.text), c.value) << c.text;

  // Year-1980 goes in bits 25 and up, month in 21, day in 16, hour in 11, minute in 5, and seconds
  // halved in the low bits, so 11 seconds is stored as 5.
  EXPECT_EQ(DosDateTime(2024, 3, 5, 14, 30, 11), ((2024u - 1980) << 25) | (3u << 21) | (5u << 16) | (14u << 11) |
                                                      (30u << 5) | 5u);
  EXPECT_EQ(DosDateTime(1980, 1, 1, 0, 0, 0), (1u << 21) | (1u << 16));
  // Out-of-range input gives 0: a year before 1980, or 2108 (2108-1980=128 no longer fits the year
  // bits), month 0 or 13, day 0, hour 24.
  for (const auto& bad : {std::array<int, 6>{1979, 12, 31, 23, 59, 59}, {2108, 1, 1, 0, 0, 0}, {0, 0, 0, 0, 0, 0},
                          {2024, 13, 1, 0, 0, 0}, {2024, 1, 0, 0, 0, 0}, {2024, 1, 1, 24, 0, 0}})
    EXPECT_EQ(DosDateTime(bad[0], bad[1], bad[2], bad[3], bad[4], bad[5]), 0u);
}

// The suffix is (length + stamp) modulo 2^32 in decimal. For example, 100 + 0x58650000
// (1483014144) = 1483014244, and 4294967295 + 2 wraps to 1.
TEST(InetHTTPRules, TempNameIsLengthPlusStampWrappedTo32Bits) {
  EXPECT_EQ(DownloadTempName("C:\\d\\Setup.exe", 100, 0), "C:\\d\\Setup.exe.100");
  EXPECT_EQ(DownloadTempName("C:\\d\\Setup.exe", 100, 0x58650000u), "C:\\d\\Setup.exe.1483014244");
  EXPECT_EQ(DownloadTempName("t", 4294967295LL, 2), "t.1");                    // wraps
  EXPECT_EQ(DownloadTempName("t", 2684358657LL + 4294967296LL, 0), "t.2684358657");  // only the low 32 bits count
}

// A leftover is the target name in any letter case, a dot, and digits with nothing after.
// 4294967295 passes, while the eleven-digit 12345678901, a sign, a second dot, letters or an empty
// suffix do not.
TEST(InetHTTPRules, OnlyTargetDotDigitsIsALeftover) {
  const struct {
    const char* name;
    bool leftover;
  } cases[] = {
      {"Setup.exe.123", true},   {"SETUP.EXE.4294967295", true}, {"Setup.exe.0", true},
      {"Setup.exe", false},      {"Setup.exe.", false},          {"Setup.exe.bak", false},
      {"Setup.exe.12a", false},  {"Setup.exe.-1", false},        {"Setup.exe.12345678901", false},
      {"Other.exe.123", false},  {"Setup.exe123", false},        {"Setup.exe.1.2", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsDownloadLeftover("Setup.exe", c.name), c.leftover) << c.name;
  // An empty target matches nothing, even a name made only of a dot and digits.
  EXPECT_FALSE(IsDownloadLeftover("", ".1"));
}

TEST(InetHTTPRules, ErrorTexts) {
  EXPECT_EQ(WinINetInitError(), "Unable to initialize \"WinINet.dll\"");
  // An empty reason adds no suffix; with a reason, DownloadError appends it in parentheses.
  EXPECT_EQ(OpenUrlError("u", ""), "Unable to open Internet Connection: u");
  EXPECT_EQ(FileNotFoundError("u"), "u --- File Not Found !");
  EXPECT_EQ(DownloadError("f.exe", ""), "f.exe --- Error downloading file");
  EXPECT_EQ(DownloadError("f.exe", "why"), "f.exe --- Error downloading file (why)");
  EXPECT_EQ(InetErrorName(12045), "the server's certificate is not from a trusted authority");
  // A code without a name gives an empty text.
  EXPECT_EQ(InetErrorName(1), "");
}

TEST(InetHTTPRules, ChunkAndBarMaximum) {
  const struct {
    // The cases fit chunk = length/10 clamped to 1..8192 and maximum = ceil(length/chunk) + 1. For
    // example, 101 gives chunk 10, ceil(10.1)=11 and maximum 12; 2684358657 gives chunk 8192,
    // ceil(327680.08)=327681 and maximum 327682.
    int64_t length, chunk, maximum;
  } cases[] = {{1, 1, 2},         {5, 1, 6},           {100, 10, 11},          {101, 10, 12},
               {81920, 8192, 11}, {10485760, 8192, 1281}, {2684358657LL, 8192, 327682}};
  for (const auto& c : cases) {
    EXPECT_EQ(DownloadChunkSize(c.length), c.chunk) << c.length;
    EXPECT_EQ(DownloadBarMaximum(c.length), c.maximum) << c.length;
  }
  // Partial chunks round up: a single byte into a 10-byte chunk already counts as one.
  EXPECT_EQ(ChunksDone(0, 10), 0);
  EXPECT_EQ(ChunksDone(1, 10), 1);
  EXPECT_EQ(ChunksDone(20, 10), 2);
}

// --- the download over a fake host ---------------------------------------------------------

std::string Body(int64_t size) {
  // The expected body of a given size, built from BodyByte one index at a time so file and memory
  // contents can be compared exactly.
  std::string b;
  for (int64_t i = 0; i < size; ++i) b += BodyByte(i);
  return b;
}

// A bar that records what reached it.
struct Bar {
  // maximum and position start at -1 so a bar that was never set up is visible; steps sums the
  // advance of every report.
  int64_t maximum = -1, position = -1, steps = 0;
  int reports = 0;
  std::vector<std::string> texts;
  // Kind 0 sets the range and start position. Any other kind is one report that advances by step,
  // counted as at least 1, and keeps its text. In the 100-byte test the bar ends at 11 after 10
  // steps, so the start position given is 1.
  TProgBar bar{[this](int kind, int64_t, int64_t high, int64_t pos, int64_t step, const std::string& text) {
    if (kind == 0) {
      maximum = high;
      position = pos;
    } else {
      ++reports;
      steps += step > 1 ? step : 1;
      position += step > 1 ? step : 1;
      texts.push_back(text);
    }
  }};
};

const std::string kTarget = "C:\\dl\\Setup.exe";
const std::string kUrl = "http://h/files/Setup.exe";
// Compared only by value against host.shown.
HWND__* const kWindow = reinterpret_cast<HWND__*>(0x1234);

struct Outcome {
  std::string error, data;
};

Outcome Download(FakeHost& host, const std::string& target, Bar* bar = nullptr, const std::string& url = kUrl,
                 HWND__* window = kWindow) {
  Outcome o;
  // Outputs start as "stale", so an expected "" proves the function cleared them itself.
  o.data = "stale";
  o.error = "stale";
  // The abort flag is global and some cases set it, so each download starts with it cleared.
  SetDownloadAbort(false);
  HTTP_DownloadFile_Incremental(host, window, url, target, o.data, bar ? &bar->bar : nullptr, o.error);
  return o;
}

FakeHost ServerWith(int64_t size) {
  // A server whose announced length matches the bytes it sends; tests then change one side to
  // create a mismatch.
  FakeHost host;
  host.server.bodySize = size;
  host.server.lengthHeader = std::to_string(size);
  return host;
}

// --- the download ------------------------------------------------------------------------------

TEST(InetHTTPDownload, FileArrivesWholeThroughATempFileAndTheBarEndsFull) {
  FakeHost host = ServerWith(100);
  host.server.pieces = {7};
  // A target that already exists must end up replaced, not appended to.
  host.files[kTarget].bytes = "OLD";
  Bar bar;
  const Outcome o = Download(host, kTarget, &bar);
  EXPECT_EQ(o.error, "");
  EXPECT_EQ(o.data, "");
  EXPECT_EQ(host.Content(kTarget), Body(100));
  // Only one file remains, so the temp file was moved onto the target.
  EXPECT_EQ(host.files.size(), 1u);  // the temporary file became the target
  // 100 bytes give chunk 10 and maximum ceil(100/10)+1 = 11; ten reports from position 1 fill it.
  EXPECT_EQ(bar.maximum, 11);
  EXPECT_EQ(bar.steps, 10);
  EXPECT_EQ(bar.position, 11);
  EXPECT_EQ(bar.texts.back().substr(0, 13), "100/100 Bytes");
  EXPECT_EQ(host.shown, std::vector<HWND__*>{kWindow});
  EXPECT_TRUE(host.logs.empty());
  // The order matters: a preliminary HEAD comes before the session opens, timeouts are set before
  // the GET, and the request is closed before the session.
  const std::vector<std::string> expected = {"preliminary HEAD " + kUrl, "open HTTP_Connect_3", "timeouts 180000",
                                             "GET " + kUrl, "close request", "close"};
  EXPECT_EQ(host.calls, expected);
}

TEST(InetHTTPDownload, ReadsGrowWithTheSpeedAndTheBarHearsAtMostEvery50ms) {
  // 3 MiB + 5 bytes leaves room for the read size to grow past 1 MiB.
  FakeHost host = ServerWith(3 * 1048576 + 5);
  Bar bar;
  EXPECT_EQ(Download(host, kTarget, &bar).error, "");
  EXPECT_EQ(host.FileSize(kTarget), 3 * 1048576 + 5);
  // A fast server: from the smallest read, doubling up to the largest.
  ASSERT_GE(host.asked.size(), 8u);
  const std::vector<uint32_t> start(host.asked.begin(), host.asked.begin() + 8);
  const std::vector<uint32_t> doubling = {8192, 16384, 32768, 65536, 131072, 262144, 524288, 1048576};
  EXPECT_EQ(start, doubling);
  EXPECT_EQ(bar.maximum, DownloadBarMaximum(3 * 1048576 + 5));
  EXPECT_EQ(bar.position, bar.maximum);
  // Bar updates are throttled in time, so there are fewer reports than reads.
  EXPECT_LT(bar.reports, host.reads);
  // The 3145733 bytes are shown in KB with a thousands separator and one decimal.
  EXPECT_EQ(bar.texts.back().substr(0, 21), "3,072.0/3,072.0 KB   ");

  // A slow server: every read takes what has arrived and no more, so none
  // waits for bytes still to come.
  FakeHost slow = ServerWith(20000);
  slow.server.pieces = {700, 1, 3000};
  // Each read advances the fake clock by 400 ticks, making every transfer step slow.
  slow.server.afterRead = [&](int64_t) { slow.ticks += 400; };
  Bar slowBar;
  EXPECT_EQ(Download(slow, kTarget, &slowBar).error, "");
  EXPECT_EQ(slow.Content(kTarget), Body(20000));
  // No request before the last one asks for more than the largest piece, 3000.
  for (size_t i = 0; i + 1 < slow.asked.size(); ++i) EXPECT_LE(slow.asked[i], 3000u) << i;
  EXPECT_EQ(slow.asked.back(), 8192u);  // the look at the end of the body
  // 20000 bytes give chunk 2000 and maximum ceil(10)+1 = 11, so the bar still ends full.
  EXPECT_EQ(slowBar.position, 11);
}

TEST(InetHTTPDownload, WithoutABarOrWindowNothingIsShown) {
  FakeHost host = ServerWith(10);
  // With no bar, even a non-null window must not be shown.
  EXPECT_EQ(Download(host, kTarget, nullptr, kUrl, reinterpret_cast<HWND__*>(10)).error, "");
  EXPECT_TRUE(host.shown.empty());
  EXPECT_EQ(host.Content(kTarget), Body(10));
}

TEST(InetHTTPDownload, IntoMemoryUpToTheCap) {
  FakeHost host = ServerWith(5000);
  // An empty target sends the body into data instead of a file.
  Outcome o = Download(host, "");
  EXPECT_EQ(o.error, "");
  EXPECT_EQ(o.data, Body(5000));
  EXPECT_TRUE(host.files.empty());

  // One byte over MemoryDownloadCap (16777216 in the message) is refused from the announced length
  // alone.
  FakeHost big = ServerWith(MemoryDownloadCap + 1);
  o = Download(big, "");
  EXPECT_EQ(o.error, "Setup.exe --- Error downloading file (the server announced 16777217 bytes, more than the "
                     "16777216 a text may have)");
  EXPECT_EQ(o.data, "");
  EXPECT_EQ(big.reads, 0);  // refused before a byte moved
}

// A failure scenario: arrange changes the 100-byte server or the disk, and error is the exact
// message that must come back.
struct FaultCase {
  const char* name;
  std::function<void(FakeHost&)> arrange;
  const char* error;
  bool tempLeft;  // the temporary file outlives the failure
};

TEST(InetHTTPDownload, EveryFailureIsReportedAndLeavesTheTargetAsItWas) {
  // Failures from reading, writing, closing, moving or aborting leave the temp file behind.
  // Length, status, connection and creation failures leave none. A zero length counts as File Not
  // Found.
  const FaultCase cases[] = {
      {"body cut short", [](FakeHost& h) { h.server.bodySize = 60; },
       "Setup.exe --- Error downloading file (the server sent 60 of 100 bytes)", true},
      {"failed read", [](FakeHost& h) { h.server.failReadAt = 30, h.server.pieces = {10}; },
       "Setup.exe --- Error downloading file (The connection was reset)", true},
      {"more than announced", [](FakeHost& h) { h.server.lengthHeader = "50"; },
       "Setup.exe --- Error downloading file (the server sent more than the 50 bytes it announced)", true},
      {"no length", [](FakeHost& h) { h.server.lengthHeader = ""; },
       "Setup.exe --- Error downloading file (the server announced no length)", false},
      {"length no number", [](FakeHost& h) { h.server.lengthHeader = "lots"; },
       "Setup.exe --- Error downloading file (the server announced no length)", false},
      {"length 0", [](FakeHost& h) { h.server.lengthHeader = "0", h.server.bodySize = 0; },
       "http://h/files/Setup.exe --- File Not Found !", false},
      {"status 404", [](FakeHost& h) { h.server.status = 404; }, "http://h/files/Setup.exe --- File Not Found !",
       false},
      {"status 500", [](FakeHost& h) { h.server.status = 500, h.server.statusText = "Internal Server Error"; },
       "Setup.exe --- Error downloading file (the server answered 500 Internal Server Error)", false},
      {"unreachable", [](FakeHost& h) { h.server.reachable = false; },
       "Unable to open Internet Connection: http://h/files/Setup.exe (The connection was reset)", false},
      {"no WinINet", [](FakeHost& h) { h.server.internet = false; }, "Unable to initialize \"WinINet.dll\"", false},
      {"temp not made", [](FakeHost& h) { h.failCreate = true; },
       "Setup.exe --- Error downloading file (cannot write C:\\dl\\Setup.exe.100: The disk is full)", false},
      {"write fails", [](FakeHost& h) { h.failWriteAt = 50, h.server.pieces = {20}; },
       "Setup.exe --- Error downloading file (cannot write C:\\dl\\Setup.exe.100: The disk is full)", true},
      {"close fails", [](FakeHost& h) { h.failClose = true; },
       "Setup.exe --- Error downloading file (cannot write C:\\dl\\Setup.exe.100: The disk is full)", true},
      {"move fails", [](FakeHost& h) { h.failMove = true; },
       "Setup.exe --- Error downloading file (cannot replace C:\\dl\\Setup.exe: The disk is full)", true},
      {"aborted", [](FakeHost& h) { h.server.pieces = {10}, h.server.afterRead = [](int64_t) { SetDownloadAbort(true); }; },
       "Download Aborted", true},
      {"aborted after the last byte", [](FakeHost& h) { h.server.afterRead = [](int64_t sent) { if (sent == 100) SetDownloadAbort(true); }; },
       "Download Aborted", true},
  };
  for (const FaultCase& c : cases) {
    FakeHost host = ServerWith(100);
    host.files[kTarget].bytes = "OLD";
    // The old target is three bytes, "OLD", and every case must leave exactly that.
    host.files[kTarget].size = 3;
    c.arrange(host);
    Bar bar;
    const Outcome o = Download(host, kTarget, &bar);
    EXPECT_EQ(o.error, c.error) << c.name;
    EXPECT_EQ(o.data, "") << c.name;
    EXPECT_EQ(host.Content(kTarget), "OLD") << c.name;
    // The temp name is rebuilt from the announced length and stamp 0. For an unparsable length
    // this yields a name that must not exist anyway.
    const std::string temp = DownloadTempName(kTarget, ParseContentLength(host.server.lengthHeader), 0);
    EXPECT_EQ(host.files.count(temp), c.tempLeft ? 1u : 0u) << c.name;
    // Exactly one log line, with a fixed prefix and the function name, carries the same error
    // text.
    EXPECT_EQ(host.logs, std::vector<std::string>{"4242 HTTP_DownloadFile_Incremental: " + std::string(c.error)})
        << c.name;
    // The last call must be "close" whenever the fake offers internet; the no-WinINet case is not
    // checked.
    if (host.server.internet) {
      EXPECT_EQ(host.calls.back(), "close") << c.name;
    }
  }
}

TEST(InetHTTPDownload, MemoryDownloadsFailTheSameWayAndKeepNoPartialText) {
  FakeHost host = ServerWith(100);
  host.server.bodySize = 40;
  // Into memory, a short body fails with the same file-name message, and data is emptied rather
  // than left partial.
  Outcome o = Download(host, "");
  EXPECT_EQ(o.error, "Setup.exe --- Error downloading file (the server sent 40 of 100 bytes)");
  EXPECT_EQ(o.data, "");

  FakeHost none = ServerWith(100);
  none.server.lengthHeader = "";
  o = Download(none, "");
  EXPECT_EQ(o.error, "Setup.exe --- Error downloading file (the server announced no length)");
  // A missing length is refused before any read.
  EXPECT_EQ(none.reads, 0);
}

TEST(InetHTTPDownload, OnlyLeftoversOfTheTargetAreDeletedAndTheTempNameCarriesTheStamp) {
  FakeHost host = ServerWith(100);
  // With a non-zero stamp the temp name is target + "." + (100 + stamp), not the stamp-0 name.
  host.server.lastModified = DosDateTime(2024, 3, 5, 14, 30, 10);
  const std::string temp = DownloadTempName(kTarget, 100, host.server.lastModified);
  for (const char* name : {"Setup.exe", "Setup.exe.17", "setup.EXE.4000000000", "Setup.exe.bak", "Setup.exe.txt",
                           "Setup.exe.1.2", "Other.exe.17"})
    host.files[std::string("C:\\dl\\") + name].bytes = name;
  // Runs during the transfer, so it sees the folder after leftover cleanup, with the temp file
  // present and the target not yet replaced.
  host.server.afterRead = [&](int64_t) {
    // The leftovers are gone, the others untouched, once the transfer runs.
    EXPECT_EQ(host.files.count("C:\\dl\\Setup.exe.17"), 0u);
    EXPECT_EQ(host.files.count("C:\\dl\\setup.EXE.4000000000"), 0u);
    // The target still holds its old bytes, which were set to the text "Setup.exe".
    EXPECT_EQ(host.Content(kTarget), "Setup.exe");
    EXPECT_EQ(host.files.count(temp), 1u);
  };
  EXPECT_EQ(Download(host, kTarget).error, "");
  std::vector<std::string> left;
  // substr(6) strips the six characters of "C:\dl\", leaving bare names in the container's
  // iteration order.
  for (const auto& f : host.files) left.push_back(f.first.substr(6));
  const std::vector<std::string> expected = {"Other.exe.17", "Setup.exe", "Setup.exe.1.2", "Setup.exe.bak",
                                             "Setup.exe.txt"};
  EXPECT_EQ(left, expected);
  EXPECT_EQ(host.Content(kTarget), Body(100));
}

TEST(InetHTTPDownload, UrlWithoutSchemeGetsHttpAndMessagesUseTheUrlAsPassed) {
  FakeHost host = ServerWith(100);
  host.server.status = 404;
  const Outcome o = Download(host, kTarget, nullptr, "h/files/Setup.exe");
  EXPECT_EQ(o.error, "h/files/Setup.exe --- File Not Found !");
  EXPECT_EQ(host.calls[0], "preliminary HEAD http://h/files/Setup.exe");
  // calls[3] is the GET that follows HEAD, open and timeouts.
  EXPECT_EQ(host.calls[3], "GET http://h/files/Setup.exe");

  FakeHost secure = ServerWith(10);
  // An https URL is requested unchanged.
  EXPECT_EQ(Download(secure, kTarget, nullptr, "https://h/Setup.exe").error, "");
  EXPECT_EQ(secure.calls[3], "GET https://h/Setup.exe");
}

TEST(InetHTTPDownload, SizesPast32BitsCountIn64Bits) {
  const int64_t size = 5LL * 1024 * 1048576 + 3;  // 5 GiB and 3 bytes
  FakeHost host = ServerWith(size);
  host.server.pieces = {LargestRead};
  host.server.lastModified = 7;
  Bar bar;
  EXPECT_EQ(Download(host, kTarget, &bar).error, "");
  EXPECT_EQ(host.FileSize(kTarget), size);
  // 5368709123 bytes give chunk 8192, ceil(655360.0004) = 655361, plus 1 = 655362.
  EXPECT_EQ(bar.maximum, 655362);
  EXPECT_EQ(bar.position, 655362);
  // Sizes this large are shown in MB: 5,120.0 of 5,120.0.
  EXPECT_EQ(bar.texts.back().substr(0, 19), "5,120.0/5,120.0 MB ");
  EXPECT_EQ(DownloadTempName(kTarget, size, 7), kTarget + ".1073741834");  // (5 GiB + 3) mod 2^32 + 7
}

// --- the size query ----------------------------------------------------------------------------

TEST(InetHTTPSize, AHeadWithTheSizeAgentAndALogLine) {
  // A HEAD-only query: the length header alone is the result, and the session opens under a
  // different agent name than a download uses.
  FakeHost host = ServerWith(0);
  host.server.lengthHeader = "2684358657";
  EXPECT_EQ(HTTP_GetFileSize(host, "h/Setup.exe"), 2684358657LL);
  const std::vector<std::string> expected = {"preliminary HEAD http://h/Setup.exe", "open HTTP_Connect_2",
                                             "HEAD http://h/Setup.exe", "close request", "close"};
  EXPECT_EQ(host.calls, expected);
  // Success logs the size and the URL as passed.
  EXPECT_EQ(host.logs, std::vector<std::string>{"HTTP_GetFileSize=2684358657  h/Setup.exe"});

  const struct {
    const char* name;
    std::function<void(FakeHost&)> arrange;
  } failures[] = {
      {"no length", [](FakeHost& h) { h.server.lengthHeader = ""; }},
      {"404", [](FakeHost& h) { h.server.status = 404; }},
      {"unreachable", [](FakeHost& h) { h.server.reachable = false; }},
      {"no WinINet", [](FakeHost& h) { h.server.internet = false; }},
  };
  // Any failure, from a missing length to no WinINet, gives -1.
  for (const auto& f : failures) {
    FakeHost h = ServerWith(10);
    f.arrange(h);
    EXPECT_EQ(HTTP_GetFileSize(h, kUrl), -1) << f.name;
  }
}

TEST(InetHTTPAbort, FlagIsKeptUntilCleared) {
  // The flag keeps its value between calls until it is set again.
  SetDownloadAbort(true);
  EXPECT_TRUE(DownloadAborted());
  SetDownloadAbort(false);
  EXPECT_FALSE(DownloadAborted());
}

}  // namespace
