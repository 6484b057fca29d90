// The package builder: writes a launcher image followed by the text blocks,
// one zlib payload record per file (or per 5 MiB piece) and the trailer, in
// exactly the layout the launcher reads; optionally split into volumes, each
// a package of its own with `MultiVolume` set on all but the last, and
// optionally led by the span starter of a disk-spanning set. All files of one
// build carry the same 64 letters at 0x90, and the volumes say so with
// `VolumeSetLetters`: the letters name the set.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "package/StubTrailer.h"

// Bad input: the message is one line, ready to show the user.
struct BuildError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The whole file; BuildError naming `what` when it cannot be read.
std::string ReadWholeFile(const std::string& path, const std::string& what);

struct PackageOptions {
  std::string stubPath;
  std::string filesDir;
  std::string engineName;    // file in filesDir that the launcher starts
  std::string engineParams;  // written after the engine's '*'
  std::string outPath;

  // Configuration block.
  std::string updateUrl = "http:";
  std::string infoFileName = ".info";
  std::string agentExeName = ".exe";
  std::string updateToken;       // plain; stored scrambled
  bool updateTokenRaw = false;   // store updateToken exactly as given
  bool hideSetup = false;
  // Field 5: the public key (128 hex digits) every info file must be
  // signed with; empty writes the five fields of packages without one.
  std::string infoKey;

  // Web-setup block, written when version >= 3.
  std::string setupUrl;
  std::string setupFileName;
  bool alwaysDownload = false;
  std::string setupToken;
  bool setupTokenRaw = false;
  std::string setupSize;
  // Field 5: the setup file's SHA-256 (64 hex digits); empty writes none.
  std::string setupHash;
  // A web launcher made from its setup package (TakeWebSetupFrom) carries
  // that file's SHA-256 unless this is off.
  bool pinSetupHash = true;

  std::string languageFile;  // empty: an empty language block
  // Text blocks taken as they stand from another package (a web launcher's
  // from its setup package): they win over languageFile and the
  // configuration fields above.
  std::optional<std::string> languageBlock;
  std::optional<std::string> configBlock;

  // Trailer.
  uint8_t version = 2;
  uint8_t reserved0 = 1;
  uint8_t reserved64 = 0;
  uint8_t flags = 0;
  uint8_t webSetup = 0;
  uint8_t confirmDownload = 0;
  uint8_t writeAgentCopy = 0;
  uint8_t autoUpdateProg = 0;
  int trailerLength = StubTrailerSize;    // shorter: the older builders' trailer
  std::optional<uint32_t> checksum;       // fixed value instead of the computed one
  std::optional<uint32_t> reservedSpace;  // added to every space entry

  // Records.
  bool stored = false;          // write records uncompressed (negative length)
  int level = 1;                // zlib level; 1 gives the usual 0x78 0x01 header
  uint64_t pieceSize = 5242880;  // files above this are split into pieces
  bool recordedSize = true;     // write the package size at 0xF8/0xFC
  bool payload = true;          // false: blocks and trailer only (no records)

  // Volumes: 0 writes one file; otherwise a volume takes records (never cut,
  // at least one) while it stays within this many bytes. The volumes are
  // outPath, outPath.002, ... or, numbered from the first, outPath.001, ...
  uint64_t volumeSize = 0;
  bool numberedFirstVolume = false;
  // A disk-spanning set: outPath becomes the small launcher for the first
  // disk (image, text blocks, trailer with SpanDisks, no payload) and the
  // volumes, numbered from the first, are outPath.001, outPath.002, ...
  bool spanStarter = false;

  std::optional<uint64_t> seed;  // same seed and inputs give the same bytes
};

struct VolumeInfo {
  std::string path;
  uint64_t size = 0;
  uint32_t checksum = 0;
};

struct BuildResult {
  uint64_t size = 0;        // of the first volume
  uint32_t filesCount = 0;  // records of the whole set
  uint32_t checksum = 0;    // of the first volume
  std::optional<VolumeInfo> starter;  // the span starter of a disk-spanning set
  std::vector<VolumeInfo> volumes;
};

// Writes the package (its volumes); on any error nothing is left behind.
BuildResult BuildPackage(const PackageOptions& options);

// Makes options those of a web launcher for the setup package at
// setupPackage, read from the package itself so that they cannot be got
// wrong: the web-setup block gets the package's token (scrambled anew), its
// size and (unless pinSetupHash is off) its SHA-256, and its file name
// unless one is set; the language block (unless
// a language file is set), the configuration block, the agent-copy byte and
// the agent-log flag are the package's; version 3, the WebSetup byte, no
// payload. The package must be one whole package with a readable setup
// token and a payload, and no web launcher itself.
void TakeWebSetupFrom(const std::string& setupPackage, PackageOptions& options);

// The MS-DOS date and time word pair of a file's modification time.
uint32_t DosDateTimeOf(const std::string& path);
