// The 74-byte record that closes every package, and the fixed offsets of the
// package layout. Shared by the launcher's reader and the package builder, so
// both sides agree on every byte.
#pragma once

#include <cstdint>

constexpr uint32_t StubMagic = 0x4A3B2C1D;
constexpr int StubTrailerSize = 74;

// Per-build letters and the recorded package size live in the DOS area of
// the launcher image, in front of the image header at 0x100.
constexpr uint64_t LettersOffset = 0x90;
constexpr int LettersCount = 64;
constexpr uint64_t RecordedSizeHighOffset = 0xF8;
constexpr uint64_t RecordedSizeLowOffset = 0xFC;
constexpr uint64_t PeHeaderOffset = 0x100;

// Bits of TStubTrailer::Flags.
enum TrailerFlag : uint8_t {
  AnnounceTempDrive = 1 << 0,
  MultiVolume = 1 << 1,
  SpanDisks = 1 << 2,
  ShowActivityBar = 1 << 3,
  AgentLog = 1 << 4,
  // Every volume of this set carries the same letters at 0x90 (our builder's
  // sets): a file with other letters in a volume's place is another set's.
  VolumeSetLetters = 1 << 5,
};

#pragma pack(push, 1)
struct TStubTrailer {
  uint8_t Reserved0;
  uint8_t Version;
  uint8_t Reserved2[2];
  uint32_t BlocksOffset;
  uint32_t FilesCount;
  uint32_t Magic;
  uint32_t Checksum;
  uint8_t Reserved20[8];
  uint32_t SpaceNeeded[9];
  uint8_t Reserved64;
  uint8_t Flags;
  uint8_t WebSetup;
  uint8_t ConfirmDownload;
  uint8_t WriteAgentCopy;
  uint8_t AutoUpdateProg;
  uint32_t RecordLength;
};
#pragma pack(pop)

static_assert(sizeof(TStubTrailer) == StubTrailerSize, "trailer must be 74 bytes");
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the package format is little-endian");

// Cluster sizes of SpaceNeeded entries 1..8: 256 * 2^i.
constexpr uint32_t SpaceClusterSize(int entry) { return 256u << entry; }
