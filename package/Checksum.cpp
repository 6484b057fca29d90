#include "package/Checksum.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/FileIO.h"

void ChecksumState::Feed(const uint8_t* block, size_t n) {
  for (size_t i = 0; i + 4 <= n; i += 4) {
    uint32_t w;
    std::memcpy(&w, block + i, 4);
    remaining_ -= 4;
    if (remaining_ > 4) sum_ += w;
  }
  if (remaining_ > 4) sum_ += ChecksumReserved;
}

ChecksumRegion ChecksumRegionOf(uint64_t fileSize, const uint8_t* head, size_t headLen, int trailerLength) {
  ChecksumRegion r;
  int64_t remaining = static_cast<int64_t>(fileSize);
  const bool pe = headLen >= PeHeaderOffset + 2 && head[0] == 'M' && head[1] == 'Z' && head[PeHeaderOffset] == 'P' &&
                  head[PeHeaderOffset + 1] == 'E';
  if (pe) {
    uint32_t low;
    std::memcpy(&low, head + RecordedSizeLowOffset, 4);
    // Only the low word is consulted, as stored packages have always been summed.
    if (low > 0) {
      remaining = low;
      r.start = 512;
    }
  }
  remaining -= trailerLength;
  if (r.start == 512) remaining -= 512;
  r.length = remaining;
  return r;
}

uint32_t PackageChecksumOfBytes(const uint8_t* data, uint64_t size, int trailerLength) {
  if (size > ChecksumSizeLimit) return ChecksumReserved;
  const ChecksumRegion region =
      ChecksumRegionOf(size, data, static_cast<size_t>(std::min<uint64_t>(size, PeHeaderOffset + 2)), trailerLength);
  ChecksumState state(region.length);
  uint64_t at = std::min(region.start, size);
  for (;;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(ChecksumBlockSize, size - at));
    state.Feed(data + at, n);
    at += n;
    if (n != ChecksumBlockSize) break;
  }
  return state.Sum();
}

uint32_t PackageChecksum(const std::string& fileName, int trailerLength) {
  InputFile file(fileName);
  if (!file.IsOpen()) return 0;
  const uint64_t size = file.Size();
  if (size > ChecksumSizeLimit) return ChecksumReserved;
  uint8_t head[PeHeaderOffset + 2] = {};
  const size_t headLen = file.ReadAt(0, head, sizeof head);
  const ChecksumRegion region = ChecksumRegionOf(size, head, headLen, trailerLength);
  ChecksumState state(region.length);
  if (!file.Seek(region.start)) return 0;
  uint8_t block[ChecksumBlockSize];
  for (;;) {
    const size_t n = file.Read(block, sizeof block);
    state.Feed(block, n);
    if (n != sizeof block) break;
  }
  return state.Sum();
}

bool ChecksumAccepted(uint32_t computed, uint32_t stored) {
  return computed == stored || computed == ChecksumReserved || stored == ChecksumReserved;
}
