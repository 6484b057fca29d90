// The zlib wrapper of the extraction: inflate only, with the zlib header and
// its Adler-32 check. DecompressString inflates a whole stream into memory;
// TInflateStream inflates a stream that arrives in pieces into a fixed output
// chunk, so memory does not grow with the inflated size. EZLibError carries
// zlib's own text for the failing code.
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
// every inflate round that has not reached the end of the stream.
std::string DecompressString(const std::string& stream, const std::function<void()>& pump = {});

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
