// The zlib wrapper of the extraction: inflate only, with the zlib header and
// its Adler-32 check. DecompressString inflates a whole stream into memory;
// TInflateStream inflates a stream that arrives in pieces into a fixed output
// chunk, so memory does not grow with the inflated size; TRecordInflater
// decodes a whole stream held in memory with libdeflate, about three times as
// fast, when its output fits a bounded buffer, and with zlib otherwise.
// EZLibError carries zlib's own text for the failing code: whatever libdeflate
// rejects goes through zlib again, which gives either the data or that text.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

class EZLibError : public std::runtime_error {
 public:
  explicit EZLibError(int code);
  int Code() const { return code_; }

 private:
  int code_;
};

// zlib's standard text for a result code ("data error" for -3, ...).
std::string ZLibErrorText(int code);

// Inflates a whole stream; raises EZLibError on a zlib error. Pump runs after
// every zlib inflate round that has not reached the end of the stream.
std::string DecompressString(const std::string& stream, const std::function<void()>& pump = {});

struct libdeflate_decompressor;

class TInflateStream {
 public:
  // Called with each full output chunk, and with the rest when the stream ends.
  using Sink = std::function<void(const uint8_t* data, size_t n)>;

  explicit TInflateStream(size_t chunkSize = 1 << 20);
  ~TInflateStream();
  TInflateStream(const TInflateStream&) = delete;
  TInflateStream& operator=(const TInflateStream&) = delete;

  // Inflates the next piece of input. Pump runs after every output chunk.
  // Input after the end of the stream is ignored. Raises EZLibError.
  void Feed(const uint8_t* in, size_t n, const Sink& sink, const std::function<void()>& pump = {});
  // The input has ended: a stream that has not reached its end is truncated
  // (zlib's "buffer error", what inflating the whole input at once reports).
  void Finish();
  bool Ended() const { return ended_; }
  // Ready for the next stream, keeping the output chunk.
  void Reset();

 private:
  void Emit(const Sink& sink);

  z_stream z_{};
  std::unique_ptr<uint8_t[]> out_;  // not cleared: every byte is written before it is read
  size_t outSize_;
  bool ended_ = false;
};

// The output bound of the fast path: a builder's pieces hold at most 5 MiB of
// file bytes, plus their name text.
constexpr size_t FastInflateLimit = size_t{8} << 20;

// Decodes whole zlib streams: with libdeflate into a buffer of `limit` bytes
// when the output fits, else (or when libdeflate rejects the stream) with
// zlib's streaming inflate, so memory stays bounded whatever a stream holds.
// One object serves record after record and keeps its buffers.
class TRecordInflater {
 public:
  using Sink = TInflateStream::Sink;
  enum class Path { None, Fast, Zlib };

  struct FreeDecompressor {
    void operator()(libdeflate_decompressor* d) const;
  };

  explicit TRecordInflater(size_t limit = FastInflateLimit, size_t chunkSize = 1 << 20);

  // Streams longer than this are not held whole: they go through Stream().
  size_t Limit() const { return limit_; }
  // A buffer of n bytes (at most Limit()) to read a stream into; it stays
  // valid until the next call.
  uint8_t* Input(size_t n);
  // Decodes the n bytes at in (input after the end of the stream is ignored)
  // into sink, in pieces of at most the chunk size with pump after each.
  // Raises EZLibError with zlib's text when zlib finds the stream damaged.
  void Inflate(const uint8_t* in, size_t n, const Sink& sink, const std::function<void()>& pump = {});
  // The streaming inflater, reset, for a stream that arrives in pieces.
  TInflateStream& Stream();
  // Which decoder gave the last stream's output.
  Path LastPath() const { return last_; }

 private:
  size_t limit_;
  size_t chunk_;
  std::unique_ptr<libdeflate_decompressor, FreeDecompressor> fast_;
  std::unique_ptr<uint8_t[]> in_;   // made on first use, not cleared
  std::unique_ptr<uint8_t[]> out_;  // likewise
  TInflateStream zlib_;
  Path last_ = Path::None;
};
