// pefix: post-link step for Stub.exe.
//
// A package keeps per-build data in the DOS area of the launcher image: 64
// letters at 0x90 and the recorded package size at 0xF8..0xFF, with the image
// header ("PE") at 0x100. The mingw linker puts the header at 0x80, so this
// tool moves the header (signature, file header, optional header and section
// table) to 0x100, clears the DOS area from 0x90, points e_lfanew at the new
// place and recomputes the image checksum. It refuses, with a clear message,
// an image whose moved headers would no longer fit in SizeOfHeaders.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kHeaderOffset = 0x100;
constexpr uint32_t kFreeAreaStart = 0x90;

uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
}
uint16_t Get16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | (b[at + 1] << 8)); }
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// The image checksum as the system's loader and tools compute it.
uint32_t ImageChecksum(const std::vector<uint8_t>& b, size_t checksumAt) {
  uint64_t sum = 0;
  for (size_t i = 0; i < b.size(); i += 2) {
    if (i == checksumAt || i == checksumAt + 2) continue;
    uint32_t word = b[i] | (i + 1 < b.size() ? b[i + 1] << 8 : 0);
    sum += word;
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  sum = (sum & 0xFFFF) + (sum >> 16);
  return uint32_t(sum) + uint32_t(b.size());
}

int Fail(const std::string& path, const std::string& why) {
  std::fprintf(stderr, "pefix: %s: %s\n", path.c_str(), why.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: pefix IMAGE.exe\n");
    return 2;
  }
  const std::string path = argv[1];
  std::vector<uint8_t> img;
  {
    std::ifstream in(path, std::ios::binary);
    if (!in) return Fail(path, "cannot open");
    img.assign(std::istreambuf_iterator<char>(in), {});
  }
  if (img.size() < 0x400 || img[0] != 'M' || img[1] != 'Z') return Fail(path, "not an MZ image");
  const uint32_t oldAt = Get32(img, 0x3C);
  if (oldAt + 24 > img.size() || std::memcmp(&img[oldAt], "PE\0\0", 4) != 0)
    return Fail(path, "no PE signature at e_lfanew");

  const uint16_t sections = Get16(img, oldAt + 6);
  const uint16_t optSize = Get16(img, oldAt + 20);
  const uint32_t length = 24u + optSize + 40u * sections;
  const size_t optAt = oldAt + 24;
  if (optSize < 68 || oldAt + length > img.size()) return Fail(path, "truncated headers");
  const uint32_t sizeOfHeaders = Get32(img, optAt + 60);

  // The first section's raw data must not be overrun either.
  uint32_t firstRaw = sizeOfHeaders;
  for (uint16_t s = 0; s < sections; ++s) {
    const uint32_t raw = Get32(img, oldAt + 24 + optSize + 40u * s + 20);
    if (raw != 0 && raw < firstRaw) firstRaw = raw;
  }
  if (kHeaderOffset + length > sizeOfHeaders || kHeaderOffset + length > firstRaw) {
    return Fail(path, "headers of " + std::to_string(length) + " bytes do not fit between 0x100 and SizeOfHeaders (" +
                          std::to_string(sizeOfHeaders) + "); reduce the number of sections");
  }

  if (oldAt != kHeaderOffset) {
    std::vector<uint8_t> headers(img.begin() + oldAt, img.begin() + oldAt + length);
    std::fill(img.begin() + std::min<uint32_t>(oldAt, kHeaderOffset), img.begin() + std::max(oldAt + length, kHeaderOffset + length), 0);
    std::copy(headers.begin(), headers.end(), img.begin() + kHeaderOffset);
    Put32(img, 0x3C, kHeaderOffset);
  }
  std::fill(img.begin() + kFreeAreaStart, img.begin() + kHeaderOffset, 0);

  const size_t checksumAt = kHeaderOffset + 24 + 64;
  Put32(img, checksumAt, ImageChecksum(img, checksumAt));

  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out.write(reinterpret_cast<const char*>(img.data()), std::streamsize(img.size())))
    return Fail(path, "cannot write");
  return 0;
}
