// Reading a launcher file's package: the trailer at its end (found through the
// recorded size at 0xF8/0xFC, or from the end of the file), the text blocks it
// points to, and typed answers about them. Readers never fail loudly: a
// missing, short or damaged file gives zero, false or "".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/FileIO.h"
#include "package/StubTrailer.h"

// "MZ" at offset 0 and "PE" at offset 256. With an open file the read
// position moves.
bool IsPeImage(const std::string& fileName);
bool IsPeImage(InputFile& file);

// (u32 at 0xF8) * 2^32 + (u32 at 0xFC); 0 when the file is too short.
uint64_t ReadRecordedSize(InputFile& file);

// The same from a file image held in memory.
uint64_t RecordedSizeOf(const void* image, size_t size);
inline uint64_t RecordedSizeOf(const std::string& image) { return RecordedSizeOf(image.data(), image.size()); }

// Locates the trailer and reads it into a record the caller has zero-filled.
// A shorter trailer (older builders) fills only its first length - 4 bytes.
// A length field below 4, or one reaching before the start of the file, and
// a recorded size beyond the end of the file, read nothing.
void ReadTrailer(const std::string& fileName, TStubTrailer& trailer);
void ReadTrailer(InputFile& file, TStubTrailer& trailer);

class TGFileInfo {
 public:
  // An object that answers every question with zero, false or "".
  TGFileInfo() = default;
  // Reads the trailer and text blocks of fileName. A trailer whose Magic is
  // wrong is cleared (Version 2, RecordLength 74, everything else zero), so
  // no option of a damaged or foreign file is ever taken.
  explicit TGFileInfo(const std::string& fileName);

  TStubTrailer Trailer{};     // all zero when the file does not exist
  std::string LanguageBlock;  // text block 1
  std::string ConfigBlock;    // text block 2
  std::string WebSetupBlock;  // text block 3, only when Version >= 3

  // Option bytes +66 ... +69 of the trailer.
  uint8_t WebSetup() const { return Trailer.WebSetup; }
  uint8_t ConfirmDownload() const { return Trailer.ConfirmDownload; }
  uint8_t WriteAgentCopy() const { return Trailer.WriteAgentCopy; }
  uint8_t AutoUpdateProg() const { return Trailer.AutoUpdateProg; }

  // Bits of Flags (+65).
  bool AnnounceTempDrive() const { return (Trailer.Flags & ::AnnounceTempDrive) != 0; }
  bool MultiVolume() const { return (Trailer.Flags & ::MultiVolume) != 0; }
  bool SpanDisks() const { return (Trailer.Flags & ::SpanDisks) != 0; }
  bool ShowActivityBar() const { return (Trailer.Flags & ::ShowActivityBar) != 0; }
  bool AgentLog() const { return (Trailer.Flags & ::AgentLog) != 0; }

  // Configuration block.
  std::string GetUpdateUrl() const;
  std::string GetInfoFileName() const;      // file-name part of field 1
  std::string GetOriginalFileName() const;  // field 1's name up to its first '.', then ".original"
  std::string GetAgentExeName() const;
  // The stored token, or with Plain its plain value; a damaged token gives a
  // random number text and sets *damaged, so that it never matches another.
  std::string GetUpdateToken(bool Plain, bool* damaged = nullptr) const;
  bool GetHideSetup() const;
  // Field 5: the public key (128 hex digits, P-256 X||Y) that every info
  // file must be signed with; "" in packages built without one, whose
  // agents take info files as they come.
  std::string GetInfoKey() const;

  // Web-setup block.
  std::string GetSetupUrl() const;
  std::string GetSetupFileName() const;
  bool GetAlwaysDownload() const;
  std::string GetSetupToken(bool Plain, bool* damaged = nullptr) const;
  std::string GetSetupSize() const;
  // Field 5: the setup file's SHA-256 (64 hex digits); "" in launchers
  // built without it, which take any setup file with their token.
  std::string GetSetupHash() const;

  // Language block (ui/LangStrings.h): the first lookup of the process
  // chooses the entry that every object reads from then on.
  std::string FindLanguageEntry(const std::string& name) const;
  std::string GetLangStr(const std::string& key, const std::string& def) const;
  int GetCharset() const;
  int GetFontSize() const;
  std::string GetFontName() const;

  // Bytes needed to extract the payload onto the drive of path: the space
  // entry for that drive's cluster size (Win32, in Checksum_win.cpp).
  double GetSpaceNeeded(const std::string& path) const;
};
