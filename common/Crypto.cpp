/*
 * Portable helpers for digests and signatures: hex text in both directions, a raw 64-byte
 * signature file into a signature array, and SHA-256 of a string or a whole file through TSha256,
 * whose work the system library does. A file is hashed in pieces of at most 1 MiB, and the
 * caller's pump runs after each piece.
 */
#include "common/Crypto.h"

#include <vector>

#include "common/FileIO.h"

namespace {

// Each read asks for at most this much, so a 3 MiB file that reads in full pieces gives three pump
// calls.
constexpr size_t kFilePiece = 1 << 20;

// -1 marks a character that is not a hex digit, which makes ParseHex refuse the whole text.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string HexText(const uint8_t* data, size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string text(size * 2, '0');
  for (size_t i = 0; i < size; ++i) {
    // The high nibble comes first, so 0xA7 becomes "a7".
    text[2 * i] = digits[data[i] >> 4];
    text[2 * i + 1] = digits[data[i] & 15];
  }
  return text;
}

bool ParseHex(const std::string& text, uint8_t* out, size_t size) {
  // The exact length check keeps every index below in range, and it refuses a text with a trailing
  // line end or a "0x" prefix.
  if (text.size() != 2 * size) return false;
  for (size_t i = 0; i < size; ++i) {
    const int high = HexDigit(text[2 * i]);
    const int low = HexDigit(text[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    // Bytes before a bad pair are already written, so out holds a partial value when false is
    // returned.
    out[i] = static_cast<uint8_t>(high << 4 | low);
  }
  return true;
}

bool ParseSignatureFile(const std::string& data, P256Signature& signature) {
  // Nothing is trimmed: a 65-byte file with a trailing newline is refused.
  if (data.size() != signature.size()) return false;
  for (size_t i = 0; i < signature.size(); ++i) signature[i] = static_cast<uint8_t>(data[i]);
  return true;
}

bool Sha256Of(const std::string& data, Sha256Digest& digest) {
  TSha256 hash;
  hash.Update(data.data(), data.size());
  return hash.Finish(digest);
}

bool Sha256OfFile(const std::string& path, Sha256Digest& digest, std::string& error,
                  const std::function<void()>& pump) {
  InputFile file(path);
  if (!file.IsOpen()) {
    error = "cannot open " + path;
    return false;
  }
  const uint64_t size = file.Size();
  std::vector<char> buffer(kFilePiece);
  TSha256 hash;
  uint64_t read = 0;
  while (read < size) {
    const size_t got = file.Read(buffer.data(), buffer.size());
    // A read of zero bytes before the size is reached ends the loop, and the size check below then
    // reports an error instead of returning the digest of a shortened file.
    if (got == 0) break;
    hash.Update(buffer.data(), got);
    read += got;
    if (pump) pump();
  }
  if (read != size) {
    error = "cannot read " + path;
    return false;
  }
  if (!hash.Finish(digest)) {
    error = "the system cannot compute SHA-256";
    return false;
  }
  return true;
}
