/*
 * Tests the debug channel: a stream buffer that hands text to a delivery callback in pieces, the
 * process-wide channel with its exception lines, and the log-file naming and line format. Each
 * buffer test wires a DebugChannelBuffer through a std::ostream to a Pieces collector and compares
 * the pieces it collected. The expected pieces show that a lone LF becomes CR LF, that a piece is
 * handed on at each line end, whenever 128 bytes have gathered, and on flush, and that text from a
 * zero byte on never arrives.
 */
#include "common/VelDebug.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

struct Pieces {
  std::vector<std::string> got;
  // Returns a callback that appends each delivered piece to got; it captures this, so the Pieces
  // must outlive any buffer that holds the callback.
  DebugDelivery Collect() {
    return [this](const std::string& p) { got.push_back(p); };
  }
};

TEST(VelDebug, LongLinesArriveInPiecesOf128WithTheLineBreakInTheLast) {
  Pieces pieces;
  DebugChannelBuffer buffer(pieces.Collect());
  std::ostream out(&buffer);
  const std::string line(300, 'x');
  out << line << '\n';
  ASSERT_EQ(pieces.got.size(), 3u);
  EXPECT_EQ(pieces.got[0], std::string(128, 'x'));
  EXPECT_EQ(pieces.got[1], std::string(128, 'x'));
  // 300 = 128 + 128 + 44: two full pieces go out as the buffer fills, and the LF, turned into CR
  // LF, travels with the last 44 bytes.
  EXPECT_EQ(pieces.got[2], std::string(44, 'x') + "\r\n");
}

TEST(VelDebug, EveryLineEndDeliversAndFlushHandsOnTheRest) {
  Pieces pieces;
  DebugChannelBuffer buffer(pieces.Collect());
  std::ostream out(&buffer);
  out << 1234 << " ==== STUB START ====> " << "\"C:\\a b\\Setup.exe\" /hide" << "<" << std::endl;
  out << std::endl;       // an empty line is CR LF alone
  out << "a\r\nb\n";      // an explicit CR before LF is not doubled
  out << "tail";
  // Four pieces so far: the first line, the empty line, a and b; tail has no line end, so it stays
  // in the buffer until the flush.
  EXPECT_EQ(pieces.got.size(), 4u);
  out.flush();
  const std::vector<std::string> want = {"1234 ==== STUB START ====> \"C:\\a b\\Setup.exe\" /hide<\r\n", "\r\n",
                                         "a\r\n", "b\r\n", "tail"};
  EXPECT_EQ(pieces.got, want);
}

TEST(VelDebug, BufferBoundariesAndZeroBytes) {
  Pieces pieces;
  DebugChannelBuffer buffer(pieces.Collect());
  std::ostream out(&buffer);
  out << std::string(127, 'a') << '\n';  // CR fills the buffer, LF goes alone
  out << std::string(128, 'b') << '\n';  // exactly full, then the line end alone
  out << std::string("ab\0cd", 5) << '\n';
  // The CR after 127 a's takes the 128th slot, so the LF starts a new piece; the list ends at ab,
  // so cd and its line end never reach the callback.
  const std::vector<std::string> want = {std::string(127, 'a') + "\r", "\n", std::string(128, 'b'), "\r\n", "ab"};
  EXPECT_EQ(pieces.got, want);
}

TEST(VelDebug, ADeliveryThatThrowsLosesOnlyItsPiece) {
  int calls = 0;
  DebugChannelBuffer buffer([&](const std::string&) {
    ++calls;
    throw std::runtime_error("viewer gone");
  });
  std::ostream out(&buffer);
  out << "one" << std::endl << "two" << std::endl;
  // Both line ends still reach the callback and the stream stays good, so a throwing delivery
  // neither stops later pieces nor marks the stream as failed.
  EXPECT_EQ(calls, 2);
  EXPECT_TRUE(out.good());
}

TEST(VelDebug, TheProcessChannelAndExceptionLines) {
  Pieces pieces;
  // Swaps the process-wide delivery and keeps the old one for restoring at the end; the pending
  // text has no line end, so it becomes the prefix of the first exception line.
  const DebugDelivery old = SetDebugChannelDelivery(pieces.Collect());
  DebugChannel() << "pending";
  ReportException(std::runtime_error("bad record"), "YieldX");
  ReportException(std::runtime_error("boom"), "ExtractPackage", "file 3");
  try {
    throw 42;
  } catch (...) {
    ReportCurrentException("MainWindowProc");
  }
  SetDebugChannelDelivery(old);
  const std::vector<std::string> want = {"pending --- YieldX() --- bad record\r\n",
                                         " --- ExtractPackage() --- file 3 --- boom\r\n",
                                         " --- MainWindowProc() --- unknown exception\r\n"};
  EXPECT_EQ(pieces.got, want);
  // An empty detail drops its whole --- segment, whereas a given detail sits between the function
  // name and the message.
  EXPECT_EQ(ExceptionLine("N", "", "m"), " --- N() --- m");
}

TEST(VelDebug, LogFileNameAndLineFormat) {
  // X_ goes before the base name unless the name already starts with X_ in exactly that case, and
  // only the last extension, or none, becomes .log; a dot in the folder name is left alone.
  EXPECT_EQ(LogFileNameFor("C:\\Prod\\Agent.exe"), "C:\\Prod\\X_Agent.log");
  EXPECT_EQ(LogFileNameFor("C:\\Prod\\X_Agent.exe"), "C:\\Prod\\X_Agent.log");
  EXPECT_EQ(LogFileNameFor("C:\\Prod\\x_Agent.exe"), "C:\\Prod\\X_x_Agent.log");  // letter case counts
  EXPECT_EQ(LogFileNameFor("C:\\Prod\\Agent"), "C:\\Prod\\X_Agent.log");
  EXPECT_EQ(LogFileNameFor("C:\\Pro.d\\Up.date.exe"), "C:\\Pro.d\\X_Up.date.log");

  EXPECT_EQ(FormatLogLine("05/03/24 07:08:09", 123, "   ", "=== START === C:\\a.exe"),
            "05/03/24 07:08:09   123   === START === C:\\a.exe\r\n");
  EXPECT_EQ(FormatLogLine("05/03/24 07:08:09", 123, " X ", ""), "05/03/24 07:08:09   123 X \r\n");
  // One blank, then the number right-aligned in five columns, so 123 shows as three blanks and 123
  // while 1234567 overflows the field and is kept whole; the marker and the message follow
  // directly, then CR LF.
  EXPECT_EQ(FormatLogLine("d", 1234567, "   ", "m"), "d 1234567   m\r\n");
}

}  // namespace
