#include "package/ZLibOpen.h"

#include <libdeflate.h>

#include <algorithm>
#include <limits>

EZLibError::EZLibError(int code) : std::runtime_error(ZLibErrorText(code)), code_(code) {}

std::string ZLibErrorText(int code) {
  const char* text = zError(code);
  return text ? text : "";
}

namespace {

// Raises for every code that cannot go on: the negative ones, and a stream
// that asks for a preset dictionary (it would ask again on every round).
void Check(int rc) {
  if (rc < 0 || rc == Z_NEED_DICT) throw EZLibError(rc);
}

// zlib counts in 32-bit units; larger inputs are handed over in slices.
constexpr size_t kMaxSlice = std::numeric_limits<uInt>::max();

using Decompressor = std::unique_ptr<libdeflate_decompressor, TRecordInflater::FreeDecompressor>;

Decompressor NewDecompressor() {
  Decompressor d(libdeflate_alloc_decompressor());
  if (!d) throw EZLibError(Z_MEM_ERROR);
  return d;
}

// libdeflate's decode of a whole stream into out; false when it does not
// fit or libdeflate finds fault with it (zlib then has the last word).
bool FastDecode(libdeflate_decompressor* d, const void* in, size_t n, uint8_t* out, size_t room, size_t& produced) {
  size_t used = 0;
  return libdeflate_zlib_decompress_ex(d, in, n, out, room, &used, &produced) == LIBDEFLATE_SUCCESS;
}

}  // namespace

// zlib's inflate of a whole stream, growing the output as it goes (small
// texts only: the records go through TRecordInflater).
std::string DecompressString(const std::string& stream, const std::function<void()>& pump) {
  // The output starts at the stream length rounded up to 256 and doubles, so
  // a large stream is not copied again and again.
  size_t capacity = (stream.size() + 255) / 256 * 256;
  if (capacity == 0) capacity = 256;
  std::string out(capacity, '\0');
  z_stream z{};
  Check(inflateInit(&z));
  size_t inAt = 0, outAt = 0;
  int rc = Z_OK;
  try {
    for (;;) {
      const size_t inSlice = std::min(kMaxSlice, stream.size() - inAt);
      const size_t outSlice = std::min(kMaxSlice, out.size() - outAt);
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data() + inAt));
      z.avail_in = static_cast<uInt>(inSlice);
      z.next_out = reinterpret_cast<Bytef*>(&out[outAt]);
      z.avail_out = static_cast<uInt>(outSlice);
      rc = inflate(&z, Z_NO_FLUSH);
      inAt += inSlice - z.avail_in;
      outAt += outSlice - z.avail_out;
      Check(rc);
      if (rc == Z_STREAM_END) break;
      if (pump) pump();
      if (outAt == out.size()) out.resize(out.size() * 2);
    }
  } catch (...) {
    inflateEnd(&z);
    throw;
  }
  Check(inflateEnd(&z));
  out.resize(outAt);
  return out;
}

TInflateStream::TInflateStream(size_t chunkSize)
    : out_(new uint8_t[std::max<size_t>(chunkSize, 256)]), outSize_(std::max<size_t>(chunkSize, 256)) {
  Check(inflateInit(&z_));
  z_.next_out = out_.get();
  z_.avail_out = static_cast<uInt>(std::min(kMaxSlice, outSize_));
}

void TInflateStream::Reset() {
  Check(inflateReset(&z_));
  ended_ = false;
  z_.next_out = out_.get();
  z_.avail_out = static_cast<uInt>(std::min(kMaxSlice, outSize_));
}

TInflateStream::~TInflateStream() { inflateEnd(&z_); }

void TInflateStream::Emit(const Sink& sink) {
  const size_t n = static_cast<size_t>(z_.next_out - out_.get());
  if (n) sink(out_.get(), n);
  z_.next_out = out_.get();
  z_.avail_out = static_cast<uInt>(std::min(kMaxSlice, outSize_));
}

void TInflateStream::Feed(const uint8_t* in, size_t n, const Sink& sink, const std::function<void()>& pump) {
  while (n > 0 && !ended_) {
    const size_t slice = std::min(kMaxSlice, n);
    z_.next_in = const_cast<Bytef*>(in);
    z_.avail_in = static_cast<uInt>(slice);
    for (;;) {
      const int rc = inflate(&z_, Z_NO_FLUSH);
      if (rc == Z_STREAM_END) {
        ended_ = true;
        Emit(sink);
        break;
      }
      // No progress possible: this piece is used up; the next piece (or
      // Finish) decides whether the stream was truncated.
      if (rc == Z_BUF_ERROR) break;
      Check(rc);
      if (z_.avail_out > 0) break;  // input used up, output room left
      Emit(sink);
      if (pump) pump();
    }
    in += slice;
    n -= slice;
  }
}

void TInflateStream::Finish() {
  // Every chunk zlib could produce from the input is out already, so a
  // stream without its end is truncated.
  if (!ended_) throw EZLibError(Z_BUF_ERROR);
}

TRecordInflater::TRecordInflater(size_t limit, size_t chunkSize)
    : limit_(limit), chunk_(std::max<size_t>(chunkSize, 256)), fast_(NewDecompressor()), zlib_(chunkSize) {}

void TRecordInflater::FreeDecompressor::operator()(libdeflate_decompressor* d) const {
  libdeflate_free_decompressor(d);
}

uint8_t* TRecordInflater::Input(size_t n) {
  if (n > limit_) throw std::length_error("TRecordInflater::Input");
  if (!in_) in_.reset(new uint8_t[std::max<size_t>(limit_, 1)]);
  return in_.get();
}

TInflateStream& TRecordInflater::Stream() {
  zlib_.Reset();
  last_ = Path::Zlib;
  return zlib_;
}

void TRecordInflater::Inflate(const uint8_t* in, size_t n, const Sink& sink, const std::function<void()>& pump) {
  if (n <= limit_) {
    if (!out_) out_.reset(new uint8_t[std::max<size_t>(limit_, 1)]);
    size_t produced = 0;
    if (FastDecode(fast_.get(), in, n, out_.get(), limit_, produced)) {
      last_ = Path::Fast;
      // The same pieces the streaming inflate hands out, with the messages
      // running between them.
      for (size_t at = 0; at < produced;) {
        const size_t piece = std::min(chunk_, produced - at);
        sink(out_.get() + at, piece);
        at += piece;
        if (at < produced && pump) pump();
      }
      return;
    }
  }
  TInflateStream& z = Stream();
  z.Feed(in, n, sink, pump);
  z.Finish();
}
