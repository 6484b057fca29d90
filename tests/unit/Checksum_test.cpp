/*
 * Checks the package checksum, a sum of 32-bit words over a region of the package, computed from
 * memory and from a file, against a word-by-word reference. The tests also cover which bytes
 * count, the 50 MiB read limit, the reserved value 1234, and the space-needed entry chosen per
 * cluster size. Image builds package-like bytes, Reference restates the rule, and WriteTemp lets
 * the file path be held against the memory one.
 */
#include "package/Checksum.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A package-like image: "MZ", "PE" at 0x100, the recorded size at 0xF8/0xFC
// when asked for, random bytes elsewhere.
std::vector<uint8_t> Image(size_t size, bool recorded, uint32_t seed = 1) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> d(size);
  for (auto& b : d) b = static_cast<uint8_t>(rng());
  // Marks and size words are written only when they fit; a shorter image stays random.
  if (size >= 0x102) {
    d[0] = 'M', d[1] = 'Z', d[0x100] = 'P', d[0x101] = 'E';
    const uint32_t high = 0, low = recorded ? static_cast<uint32_t>(size) : 0;
    std::memcpy(&d[0xF8], &high, 4);
    std::memcpy(&d[0xFC], &low, 4);
  }
  return d;
}

// The rule as a word-by-word loop, to hold the block-wise sum against.
uint32_t Reference(const std::vector<uint8_t>& d, int trailer) {
  int64_t r = static_cast<int64_t>(d.size());
  uint64_t start = 0;
  uint32_t low = 0;
  // With image marks and a nonzero low size word, the region runs from 512 to the recorded size
  // less the trailer; otherwise it runs from 0. For example, 600 recorded bytes with a 74-byte
  // trailer leave r = 14.
  if (d.size() >= 0x102 && d[0] == 'M' && d[1] == 'Z' && d[0x100] == 'P' && d[0x101] == 'E') {
    std::memcpy(&low, &d[0xFC], 4);
    if (low > 0) r = low, start = 512;
  }
  r -= trailer + (start ? 512 : 0);
  uint32_t sum = 0;
  // Each word lowers r before it is added, so a word counts only while more than 4 bytes of the
  // region remain after it. Each block adds 1234 while the region goes on. A short block ends the
  // loop, so a whole number of blocks past start ends on one empty block.
  for (uint64_t at = start;;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(4096, at < d.size() ? d.size() - at : 0));
    for (size_t i = 0; i + 4 <= n; i += 4) {
      uint32_t w;
      std::memcpy(&w, &d[at + i], 4);
      r -= 4;
      if (r > 4) sum += w;
    }
    if (r > 4) sum += 1234;
    at += n;
    if (n != 4096) break;
  }
  return sum;
}

std::string WriteTemp(const std::string& name, const std::vector<uint8_t>& d) {
  const fs::path p = fs::temp_directory_path() / ("stub_checksum_" + name);
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(d.data()), static_cast<std::streamsize>(d.size()));
  return p.string();
}

}  // namespace

TEST(Checksum, WordsCountOnlyWhileMoreThanFourBytesOfTheRegionFollow) {
  // No image header: the region starts at 0; every word is 1.
  for (const auto& [region, words] : {std::pair<int, uint32_t>{100, 23}, {101, 24}, {102, 24}, {104, 24}, {105, 25},
                                      {8, 0}, {9, 1}, {0, 0}}) {
    // For region 100, words count while 100 - 4k > 4, so k runs from 1 to 23. Each word's first
    // byte is 1, so the sum is the count of words.
    std::vector<uint8_t> d(static_cast<size_t>(region) + 74, 0);
    for (size_t i = 0; i + 4 <= d.size(); i += 4) d[i] = 1;
    EXPECT_EQ(PackageChecksumOfBytes(d.data(), d.size(), 74), words) << region;
  }
}

TEST(Checksum, BlockSumMatchesTheWordByWordRule) {
  for (size_t size : {0u, 3u, 80u, 600u, 4096u, 4170u, 4171u, 8192u + 74u, 8192u + 586u, 20000u, 70001u}) {
    for (bool recorded : {false, true}) {
      for (int trailer : {74, 70}) {
        const std::vector<uint8_t> d = Image(size, recorded, static_cast<uint32_t>(size));
        const uint32_t expected = Reference(d, trailer);
        EXPECT_EQ(PackageChecksumOfBytes(d.data(), d.size(), trailer), expected) << size << recorded << trailer;
        const std::string path = WriteTemp("blocks", d);
        EXPECT_EQ(PackageChecksum(path, trailer), expected) << size << recorded << trailer;
        fs::remove(path);
      }
    }
  }
}

TEST(Checksum, CoversEveryByteFrom512UpToNineBeforeTheTrailerAndNothingElse) {
  // The last 5 to 8 bytes before the trailer never count; which of them
  // depends on how the region length falls on whole words.
  for (size_t size : {5000u, 5001u, 5002u, 5003u}) {
    const std::vector<uint8_t> d = Image(size, true);
    const uint32_t base = PackageChecksumOfBytes(d.data(), size, 74);
    const size_t trailerAt = size - 74;
    for (size_t i = 0; i < size; ++i) {
      // The image marks and the size words decide where the region starts.
      if (i < 2 || (i >= 0xF8 && i < 0x102)) continue;
      std::vector<uint8_t> c = d;
      c[i] ^= 0x01;
      const bool changed = PackageChecksumOfBytes(c.data(), size, 74) != base;
      // Bytes from 512 to 9 before the trailer must change the sum. Bytes below 512, the last four
      // before the trailer and the trailer itself must not; those in between go unchecked.
      if (i >= 512 && i + 9 <= trailerAt) {
        EXPECT_TRUE(changed) << size << " " << i;
      } else if (i < 512 || i + 5 > trailerAt) {
        EXPECT_FALSE(changed) << size << " " << i;
      }
    }
  }
  const size_t size = 5000;
  const std::vector<uint8_t> d = Image(size, true);
  const uint32_t base = PackageChecksumOfBytes(d.data(), size, 74);
  // The letters at 0x90 and the size's high word lie outside the region.
  std::vector<uint8_t> c = d;
  for (int i = 0; i < 64; ++i) c[0x90 + i] = static_cast<uint8_t>('A' + (i * 7) % 26);
  c[0xF8] = 1;
  EXPECT_EQ(PackageChecksumOfBytes(c.data(), size, 74), base);
}

TEST(Checksum, WithoutRecordedSizeTheWholeFileUpToTheTrailerCounts) {
  const std::vector<uint8_t> d = Image(3000, false);
  std::vector<uint8_t> c = d;
  c[0x90] ^= 1;
  EXPECT_NE(PackageChecksumOfBytes(c.data(), c.size(), 74), PackageChecksumOfBytes(d.data(), d.size(), 74));
}

TEST(Checksum, FilesAbove50MiBAreNotReadAndMissingFilesSumToZero) {
  const fs::path big = fs::temp_directory_path() / "stub_checksum_big";
  { std::ofstream(big, std::ios::binary).put('M'); }
  fs::resize_file(big, 60'000'000);
  // A file above 50 MiB sums to 1234, which ChecksumAccepted takes as no test. A missing file sums
  // to 0.
  EXPECT_EQ(PackageChecksum(big.string(), 74), 1234u);
  fs::resize_file(big, 52428800);
  EXPECT_NE(PackageChecksum(big.string(), 74), 1234u);  // exactly 50 MiB is still summed
  fs::remove(big);
  EXPECT_EQ(PackageChecksum((fs::temp_directory_path() / "stub_checksum_none").string(), 74), 0u);
}

TEST(Checksum, ReservedValueSwitchesTheTestOff) {
  EXPECT_TRUE(ChecksumAccepted(5, 5));
  EXPECT_FALSE(ChecksumAccepted(5, 6));
  EXPECT_TRUE(ChecksumAccepted(1234, 6));
  EXPECT_TRUE(ChecksumAccepted(6, 1234));
  EXPECT_FALSE(ChecksumAccepted(0, 1235));
}

TEST(SpaceNeeded, LargestListedClusterNotAboveTheDrivesIsChosen) {
  TStubTrailer t{};
  for (int i = 0; i < 9; ++i) t.SpaceNeeded[i] = 1000u + static_cast<uint32_t>(i);
  for (const auto& [cluster, entry] : {std::pair<int64_t, int>{4096, 4}, {3000, 3}, {131072, 8}, {0, 0}, {511, 0},
                                       {512, 1}, {65536, 8}, {65535, 7}}) {
    // Entry i, for i from 1 to 8, is chosen once the cluster reaches 256 << i, and entry 0 below
    // 512. So 3000 takes entry 3, 65536 takes entry 8, and 131072 takes the last entry.
    EXPECT_EQ(SpaceNeededForCluster(t, cluster), 1000.0 + entry) << cluster;
  }
  t.SpaceNeeded[8] = 0xFFFFFFFFu;
  EXPECT_EQ(SpaceNeededForCluster(t, 1 << 20), 4294967295.0);
}
