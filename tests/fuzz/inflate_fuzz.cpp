// Fuzz target over the record decoder: libdeflate for what fits its bound,
// zlib for the rest and for whatever libdeflate rejects. The first input byte
// picks the bound (bits 0-1: 0, 256, 4096 or 1 MiB, so every path is reached)
// and the output piece size (bits 2-3); the rest is the zlib stream.
// Properties held, against zlib's own inflate of the whole stream:
//   zlib gives data: the decoder gives the same bytes (length and CRC-32);
//   zlib raises:     the decoder raises EZLibError with the same text, with
//                    one known exception: libdeflate decodes the reserved
//                    length symbols 286 and 287 as length 258 where zlib
//                    reports a "data error"; such a stream (it takes a
//                    crafted one whose Adler-32 still matches) is let through
//                    when it came out of libdeflate;
//   no output piece is larger than the piece size.
// Outputs are compared by length and checksum, so a bomb costs no memory.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "package/ZLibOpen.h"

namespace {

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "property broken: %s\n", why.c_str());
  std::abort();
}

struct Outcome {
  bool raised = false;
  std::string text;  // EZLibError's text when raised
  uint64_t length = 0;
  uLong crc = crc32(0, nullptr, 0);

  void Take(const uint8_t* d, size_t n) {
    length += n;
    crc = crc32(crc, d, static_cast<uInt>(n));
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const size_t kBounds[] = {0, 256, 4096, 1 << 20};
  static const size_t kPieces[] = {256, 1000, 4096, 65536};
  const size_t bound = kBounds[data[0] & 3];
  const size_t piece = kPieces[(data[0] >> 2) & 3];
  const uint8_t* stream = data + 1;
  const size_t n = size - 1;

  Outcome expected;
  try {
    TInflateStream z(1 << 16);
    z.Feed(stream, n, [&](const uint8_t* d, size_t k) { expected.Take(d, k); });
    z.Finish();
  } catch (const EZLibError& e) {
    expected.raised = true;
    expected.text = e.what();
  }

  Outcome got;
  TRecordInflater record(bound, piece);
  try {
    // The decoder reads from its own input buffer when the stream fits it.
    const uint8_t* in = stream;
    if (n <= record.Limit()) {
      uint8_t* buffer = record.Input(n);
      if (n) std::copy(stream, stream + n, buffer);
      in = buffer;
    }
    record.Inflate(in, n, [&](const uint8_t* d, size_t k) {
      if (k > piece) Fail("an output piece larger than the piece size");
      got.Take(d, k);
    });
  } catch (const EZLibError& e) {
    got.raised = true;
    got.text = e.what();
  }

  const bool lenient = expected.raised && expected.text == "data error" && !got.raised &&
                       record.LastPath() == TRecordInflater::Path::Fast;
  if (lenient) return 0;
  if (expected.raised != got.raised || expected.text != got.text)
    Fail("zlib " + (expected.raised ? "raised '" + expected.text + "'" : std::string("gave data")) + ", the decoder " +
         (got.raised ? "raised '" + got.text + "'" : std::string("gave data")) + " (path " +
         std::to_string(static_cast<int>(record.LastPath())) + ")");
  if (!expected.raised && (expected.length != got.length || expected.crc != got.crc))
    Fail("the decoder's bytes differ from zlib's");
  return 0;
}
