// Package checksum and the choice of a space entry (the cluster-size query
// itself is Win32: Checksum_win.h).
//
// The checksum is a wrapping 32-bit sum of little-endian words from the start
// of the checksummed region (512 when the image records its size, else 0) to
// the start of the trailer, plus 1234 for every 4096-byte block after which
// more than 4 bytes of the region remain. 1234 is reserved: it means "not
// checked" and is what files above 50 MiB get without being read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "package/StubTrailer.h"

constexpr uint32_t ChecksumReserved = 1234;
constexpr uint64_t ChecksumSizeLimit = 52428800;  // 50 MiB
constexpr size_t ChecksumBlockSize = 4096;

// The summing rule, fed block by block in file order from the region start.
class ChecksumState {
 public:
  // regionBytes: bytes from the region start to the start of the trailer.
  explicit ChecksumState(int64_t regionBytes) : remaining_(regionBytes) {}
  // One read of at most ChecksumBlockSize bytes; a short block ends the sum.
  void Feed(const uint8_t* block, size_t n);
  uint32_t Sum() const { return sum_; }

 private:
  int64_t remaining_;
  uint32_t sum_ = 0;
};

// Where the region starts and how long it is, from the file size and the
// image's first bytes (at least 0x100 + 2 of them, fewer means "no image").
struct ChecksumRegion {
  uint64_t start = 0;
  int64_t length = 0;
};
ChecksumRegion ChecksumRegionOf(uint64_t fileSize, const uint8_t* head, size_t headLen, int trailerLength);

// The checksum of a whole file held in memory.
uint32_t PackageChecksumOfBytes(const uint8_t* data, uint64_t size, int trailerLength);

// The checksum of a file on disk, read once sequentially (4096-byte blocks,
// sixteen to a read, into one buffer).
uint32_t PackageChecksum(const std::string& fileName, int trailerLength);

bool ChecksumAccepted(uint32_t computed, uint32_t stored);

// The SpaceNeeded entry for a drive whose clusters have the given size: the
// entry of the largest listed cluster size not above it; entry 0 for clusters
// under 512 bytes and for an unknown size (0).
double SpaceNeededForCluster(const TStubTrailer& trailer, int64_t clusterSize);
