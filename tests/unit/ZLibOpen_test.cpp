/*
 * Tests the zlib inflate routines: whole-buffer DecompressString, the chunked TInflateStream, and
 * TRecordInflater, which decodes records by a fast path or by zlib. Streams are made here with
 * zlib's compress2 from repeatable mixed data, so every inflated result can be compared byte for
 * byte with its source. Helpers feed a stream in pieces of a chosen size and count the pump
 * callbacks that run between output chunks. The error cases check that each failure raises
 * EZLibError carrying the text of zlib's result code.
 */
#include "package/ZLibOpen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

std::string Deflate(const std::string& data, int level = 1) {
  // compressBound gives the worst-case size, so the buffer always suffices; compress2 then lowers
  // n to the bytes it actually wrote, which the resize keeps.
  uLongf n = compressBound(static_cast<uLong>(data.size()));
  std::string out(n, '\0');
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(&out[0]), &n, reinterpret_cast<const Bytef*>(data.data()),
                      static_cast<uLong>(data.size()), level),
            Z_OK);
  out.resize(n);
  return out;
}

std::string Mixed(size_t n) {
  // A fixed seed makes every call with the same n return the same bytes. Runs of up to 4999 zeros
  // compress well and runs of 3000 random bytes hardly at all, so each stream mixes both kinds of
  // block.
  std::mt19937 rng(3);
  std::string s;
  while (s.size() < n) {
    if (rng() % 2) s.append(rng() % 5000, '\0');
    else for (int i = 0; i < 3000; ++i) s += static_cast<char>(rng());
  }
  // The last run can overshoot n; trimming makes the length exactly n, including 0.
  s.resize(n);
  return s;
}

// Inflates through TInflateStream, feeding pieces of the given size.
std::string Streamed(const std::string& stream, size_t piece, size_t chunk, int* pumps = nullptr) {
  // chunk is the largest output piece handed to the sink, as the bounded-chunk test checks with
  // 4096.
  TInflateStream z(chunk);
  std::string out;
  const auto sink = [&out](const uint8_t* d, size_t n) { out.append(reinterpret_cast<const char*>(d), n); };
  for (size_t at = 0; at < stream.size(); at += piece) {
    const size_t n = std::min(piece, stream.size() - at);
    z.Feed(reinterpret_cast<const uint8_t*>(stream.data() + at), n, sink, [pumps] { if (pumps) ++*pumps; });
  }
  // Finish closes the stream after the last piece; the truncated error case expects EZLibError to
  // have been raised by here at the latest.
  z.Finish();
  return out;
}

// Decodes through a TRecordInflater, noting the largest piece and the pumps.
std::string Recorded(TRecordInflater& r, const std::string& stream, size_t* largest = nullptr, int* pumps = nullptr) {
  std::string out;
  r.Inflate(
      reinterpret_cast<const uint8_t*>(stream.data()), stream.size(),
      [&](const uint8_t* d, size_t n) {
        out.append(reinterpret_cast<const char*>(d), n);
        if (largest) *largest = std::max(*largest, n);
      },
      [pumps] { if (pumps) ++*pumps; });
  return out;
}

}  // namespace

TEST(ZLibOpen, WholeAndStreamedInflateGiveTheData) {
  for (size_t size : {0u, 1u, 255u, 256u, 100000u, 3000000u}) {
    const std::string data = Mixed(size);
    const std::string z = Deflate(data);
    EXPECT_EQ(DecompressString(z), data) << size;
    // Pairs of piece and chunk: large pieces with a large output bound, one byte at a time, an odd
    // piece size, and the whole stream in one feed.
    for (const auto& [piece, chunk] : {std::pair<size_t, size_t>{65536, 1 << 20}, {1, 256}, {7, 1000}, {z.size(), 256}})
      EXPECT_EQ(Streamed(z, piece, chunk), data) << size << " " << piece << " " << chunk;
  }
}

TEST(ZLibOpen, OutputComesInBoundedChunksWithMessagesBetween) {
  const std::string data(10'000'000, 'a');  // a small stream that inflates a thousandfold
  const std::string z = Deflate(data, 9);
  TInflateStream s(4096);
  size_t largest = 0, total = 0;
  int pumps = 0;
  s.Feed(reinterpret_cast<const uint8_t*>(z.data()), z.size(),
         [&](const uint8_t*, size_t n) { largest = std::max(largest, n), total += n; }, [&] { ++pumps; });
  s.Finish();
  EXPECT_EQ(total, data.size());
  EXPECT_LE(largest, 4096u);
  // 10,000,000 bytes in chunks of at most 4096 make at least 2442 chunks, so 2000 pumps leaves a
  // margin below one pump per chunk.
  EXPECT_GE(pumps, 2000);
}

TEST(ZLibOpen, ErrorsCarryZlibsTexts) {
  const std::string z = Deflate(Mixed(50000));
  std::string corrupt = z;
  // Where the flipped byte lands decides whether zlib sees bad data or runs out of input, so the
  // corrupt case accepts either text.
  corrupt[z.size() / 2] ^= 0x55;
  std::string badCheck = z;
  // A zlib stream ends with its Adler-32 check, so flipping a bit of the last byte leaves the data
  // readable but the check wrong.
  badCheck.back() ^= 1;
  const std::string dict = std::string("\x78\xbb\x00\x00\x00\x01", 6) + std::string(10, '\x03');
  // The exception carries the text of zlib's result code, not the detail message.
  const struct {
    const char* what;
    std::string stream;
    std::vector<std::string> texts;
  } cases[] = {
      {"truncated", z.substr(0, z.size() / 2), {"buffer error"}},
      {"no header", std::string("hello world"), {"data error"}},
      {"bad check", badCheck, {"data error"}},
      {"corrupt", corrupt, {"data error", "buffer error"}},
      {"dictionary", dict, {"need dictionary"}},
  };
  for (const auto& c : cases) {
    for (int streamed = 0; streamed < 2; ++streamed) {
      try {
        if (streamed) Streamed(c.stream, 1000, 4096);
        else DecompressString(c.stream);
        ADD_FAILURE() << c.what << " did not raise";
      } catch (const EZLibError& e) {
        EXPECT_NE(std::find(c.texts.begin(), c.texts.end(), e.what()), c.texts.end()) << c.what << ": " << e.what();
      }
    }
  }
  // The whole-record decoder gives zlib's texts too, whichever decoder met
  // the fault first.
  TRecordInflater record;
  // One inflater serves every case in turn, so each case also tests that a throw leaves it usable
  // for the next.
  for (const auto& c : cases) {
    try {
      Recorded(record, c.stream);
      ADD_FAILURE() << c.what << " did not raise in the record inflater";
    } catch (const EZLibError& e) {
      EXPECT_NE(std::find(c.texts.begin(), c.texts.end(), e.what()), c.texts.end()) << c.what << ": " << e.what();
    }
  }
  EXPECT_EQ(ZLibErrorText(Z_ERRNO), "file error");
  EXPECT_EQ(ZLibErrorText(Z_STREAM_ERROR), "stream error");
  EXPECT_EQ(ZLibErrorText(Z_DATA_ERROR), "data error");
  EXPECT_EQ(ZLibErrorText(Z_MEM_ERROR), "insufficient memory");
  EXPECT_EQ(ZLibErrorText(Z_BUF_ERROR), "buffer error");
  EXPECT_EQ(ZLibErrorText(Z_VERSION_ERROR), "incompatible version");
}

TEST(ZLibOpen, InputAfterTheStreamEndIsIgnored) {
  const std::string data = Mixed(20000);
  EXPECT_EQ(DecompressString(Deflate(data) + "trailing bytes"), data);
  EXPECT_EQ(Streamed(Deflate(data) + std::string(5000, 'x'), 333, 512), data);
}

TEST(ZLibOpen, OneStreamObjectServesRecordAfterRecord) {
  TInflateStream z(512);
  for (const std::string& data : {Mixed(5000), std::string("short"), Mixed(70000)}) {
    std::string out;
    z.Reset();
    const std::string s = Deflate(data);
    z.Feed(reinterpret_cast<const uint8_t*>(s.data()), s.size(),
           [&out](const uint8_t* d, size_t n) { out.append(reinterpret_cast<const char*>(d), n); });
    z.Finish();
    EXPECT_EQ(out, data);
  }
}

TEST(ZLibOpen, RecordInflaterDecodesWhatFitsItsBoundFastAndTheRestWithZlib) {
  using Path = TRecordInflater::Path;
  const size_t bound = 1 << 20, chunk = 4096;
  TRecordInflater r(bound, chunk);
  const struct {
    size_t size;
    Path path;
  } cases[] = {
      {0, Path::Fast}, {1000, Path::Fast}, {bound, Path::Fast},  // fills the bound exactly
      {bound + 1, Path::Zlib},                                   // one byte more than the bound
      {3000000, Path::Zlib},
  };
  for (const auto& c : cases) {
    const std::string data = Mixed(c.size);
    size_t largest = 0;
    int pumps = 0;
    // Compared as a whole: a listing of the difference of megabytes would be no help.
    EXPECT_TRUE(Recorded(r, Deflate(data), &largest, &pumps) == data) << c.size;
    EXPECT_EQ(r.LastPath(), c.path) << c.size;
    EXPECT_LE(largest, chunk) << c.size;
    // Pumps have to keep pace with output: 3,000,000 bytes in chunks of 4096 give 732, so at least
    // 731 pumps.
    EXPECT_GE(static_cast<size_t>(pumps) + 1, c.size / chunk) << c.size;
    // The same inflater, straight after a decode, must also ignore bytes past the stream's end.
    EXPECT_TRUE(Recorded(r, Deflate(data) + "trailing bytes") == data) << c.size;
  }
  // DecompressString inflates whole streams of any size too.
  const std::string large(FastInflateLimit + 12345, 'a');
  EXPECT_TRUE(DecompressString(Deflate(large, 9)) == large);
  EXPECT_EQ(DecompressString(Deflate("small")), "small");
}
