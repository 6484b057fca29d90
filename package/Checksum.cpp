#include "package/Checksum.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/FileIO.h"

void ChecksumState::Feed(const uint8_t* block, size_t n) {
  const size_t words = n / 4;
  // Word k of the block (from 1) counts while remaining - 4k > 4, so the
  // counted words are a prefix of the block: sum that prefix in one tight loop.
  size_t counted = 0;
  if (remaining_ >= 5) counted = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(words), (remaining_ - 5) / 4));
  uint32_t sum = 0;
  for (size_t i = 0; i < counted; ++i) {
    uint32_t w;
    std::memcpy(&w, block + 4 * i, 4);
    sum += w;
  }
  sum_ += sum;
  remaining_ -= static_cast<int64_t>(4 * words);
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
  // Sixteen blocks per read, summed block by block: the same blocks as
  // reading 4096 bytes at a time, a sixteenth of the system calls.
  std::vector<uint8_t> buffer(16 * ChecksumBlockSize);
  for (;;) {
    const size_t got = file.Read(buffer.data(), buffer.size());
    size_t at = 0;
    for (; at + ChecksumBlockSize <= got; at += ChecksumBlockSize) state.Feed(buffer.data() + at, ChecksumBlockSize);
    // A short read is the end of the file: its rest (perhaps nothing) is
    // the last, short block.
    if (got != buffer.size()) {
      state.Feed(buffer.data() + at, got - at);
      break;
    }
  }
  return state.Sum();
}

bool ChecksumAccepted(uint32_t computed, uint32_t stored) {
  return computed == stored || computed == ChecksumReserved || stored == ChecksumReserved;
}

double SpaceNeededForCluster(const TStubTrailer& trailer, int64_t clusterSize) {
  uint32_t result = trailer.SpaceNeeded[0];
  for (int i = 1; i <= 8; ++i)
    if (clusterSize >= SpaceClusterSize(i)) result = trailer.SpaceNeeded[i];
  return static_cast<double>(result);
}
