/*
 * Reads a package's stub trailer and the length-prefixed text blocks before it, and answers
 * TGFileInfo's field queries from them. LocateTrailer finds where the trailer ends (the recorded
 * size of a PE image when nonzero, else the file's end), reads its length from the last four bytes
 * there and copies the trailer. The constructor then reads the language and config blocks, and
 * from version 3 the web setup block, from BlocksOffset up to the trailer's start. The getters
 * pick numbered fields from ConfigBlock or WebSetupBlock, or pass LanguageBlock to the language
 * routines.
 */
#include "package/GFileInfo.h"

#include <cstring>

#include "common/VelSUB.h"
#include "package/Token.h"
#include "ui/LangStrings.h"

namespace {

// Assembled little-endian whatever the host order; on a short read value is left untouched.
bool ReadU32At(InputFile& file, uint64_t at, uint32_t& value) {
  uint8_t b[4];
  if (file.ReadAt(at, b, 4) != 4) return false;
  value = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  return true;
}

// Reads the trailer and gives the offset where it starts, or -1 when no
// trailer could be read. Every read stays inside the file.
int64_t LocateTrailer(InputFile& file, TStubTrailer& trailer) {
  const uint64_t fileSize = file.Size();
  uint64_t end = fileSize;
  // A PE image with a nonzero recorded size has its trailer end there, so bytes appended past that
  // size are ignored.
  if (IsPeImage(file)) {
    const uint64_t recorded = ReadRecordedSize(file);
    if (recorded > 0) end = recorded;
  }
  // A file shorter than its recorded size has its trailer beyond the end.
  if (end > fileSize || end < 4) return -1;

  // The last 4 bytes before end hold the trailer's whole length, themselves included; e.g. end
  // 1000 and length 120 put the trailer at 880.
  uint32_t raw = 0;
  if (!ReadU32At(file, end - 4, raw)) return -1;
  const int32_t length = static_cast<int32_t>(raw);
  if (length < 4 || static_cast<uint64_t>(length) > end) return -1;

  // A trailer longer than StubTrailerSize has only that much read, a shorter one only its own
  // length with the rest of trailer unchanged; its final 4 bytes, the length itself, are not
  // copied and RecordLength is set from m instead.
  const int m = length < StubTrailerSize ? length : StubTrailerSize;
  const uint64_t start = end - static_cast<uint64_t>(length);
  uint8_t bytes[StubTrailerSize - 4];
  const size_t got = file.ReadAt(start, bytes, static_cast<size_t>(m - 4));
  std::memcpy(&trailer, bytes, got);
  trailer.RecordLength = static_cast<uint32_t>(m);
  // A version of 0 is taken as 2.
  if (trailer.Version == 0) trailer.Version = 2;
  return static_cast<int64_t>(start);
}

// One text block: a 32-bit length N and N bytes, all of them before limit.
// A negative length or one running past limit gives false and no text.
bool ReadBlock(InputFile& file, uint64_t& position, uint64_t limit, std::string& block) {
  uint32_t raw = 0;
  // position is checked against limit before the subtraction so limit - position cannot wrap.
  if (position > limit || limit - position < 4 || !ReadU32At(file, position, raw)) return false;
  position += 4;
  const int32_t n = static_cast<int32_t>(raw);
  // Example: position 104 after the length and limit 120: n 10 is read and position becomes 114; n
  // 20 gives false, with position already past the length and block unchanged.
  if (n < 0 || static_cast<uint64_t>(n) > limit - position) return false;
  std::string text(static_cast<size_t>(n), '\0');
  if (n > 0 && file.Read(&text[0], text.size()) != text.size()) return false;
  position += static_cast<uint64_t>(n);
  block = std::move(text);
  return true;
}

// The part after the last '\' or ':'.
std::string FileNamePart(const std::string& path) {
  // 'C:\dir\a.ini' and 'C:a.ini' both give 'a.ini'; a path without either separator is returned as
  // is.
  const size_t at = path.find_last_of("\\:");
  return at == std::string::npos ? path : path.substr(at + 1);
}

// Field 3 of the block; damaged may be null and is reset first, so it reports false whenever plain
// is off.
std::string TokenField(const std::string& block, bool plain, bool* damaged) {
  const std::string stored = SUB::GetField(block, 3, "");
  if (damaged) *damaged = false;
  if (!plain) return stored;
  UnscrambledToken token = UnscrambleToken(stored);
  if (damaged) *damaged = token.damaged;
  return token.text;
}

}  // namespace

bool IsPeImage(InputFile& file) {
  char mz[2];
  char pe[2];
  return file.ReadAt(0, mz, 2) == 2 && mz[0] == 'M' && mz[1] == 'Z' && file.ReadAt(PeHeaderOffset, pe, 2) == 2 &&
         pe[0] == 'P' && pe[1] == 'E';
}

bool IsPeImage(const std::string& fileName) {
  InputFile file(fileName);
  return file.IsOpen() && IsPeImage(file);
}

uint64_t ReadRecordedSize(InputFile& file) {
  uint32_t high = 0;
  uint32_t low = 0;
  // 0 when either word cannot be read, which callers also take as no recorded size.
  if (!ReadU32At(file, RecordedSizeHighOffset, high) || !ReadU32At(file, RecordedSizeLowOffset, low)) return 0;
  return uint64_t(high) << 32 | low;
}

uint64_t RecordedSizeOf(const void* image, size_t size) {
  if (!image || size < RecordedSizeLowOffset + 4) return 0;
  const uint8_t* p = static_cast<const uint8_t*>(image) + RecordedSizeHighOffset;
  uint64_t value = 0;
  // Two consecutive little-endian words from RecordedSizeHighOffset, the first taken as the high
  // half.
  for (int word = 0; word < 2; ++word, p += 4)
    value = value << 32 | (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
  return value;
}

void ReadTrailer(InputFile& file, TStubTrailer& trailer) {
  // The start offset is dropped and Magic is not checked; when no trailer can be read, trailer
  // keeps what the caller passed in.
  if (file.IsOpen()) LocateTrailer(file, trailer);
}

void ReadTrailer(const std::string& fileName, TStubTrailer& trailer) {
  InputFile file(fileName);
  ReadTrailer(file, trailer);
}

TGFileInfo::TGFileInfo(const std::string& fileName) {
  // A missing or unopenable file leaves Trailer and the blocks as constructed.
  if (!FileExistsPortable(fileName)) return;
  InputFile file(fileName);
  if (!file.IsOpen()) return;
  const int64_t trailerStart = LocateTrailer(file, Trailer);
  // No trailer or a wrong Magic gives a default trailer of version 2 and full record length, with
  // every block empty.
  if (trailerStart < 0 || Trailer.Magic != StubMagic) {
    Trailer = TStubTrailer{};
    Trailer.Version = 2;
    Trailer.RecordLength = StubTrailerSize;
    return;
  }
  // The blocks lie between BlocksOffset and the trailer; a damaged length
  // leaves that block and the ones after it empty.
  const uint64_t limit = static_cast<uint64_t>(trailerStart);
  uint64_t position = Trailer.BlocksOffset;
  // Blocks are read in order and a failure stops the rest; the web setup block is read only from
  // version 3.
  if (ReadBlock(file, position, limit, LanguageBlock) && ReadBlock(file, position, limit, ConfigBlock) &&
      Trailer.Version >= 3)
    ReadBlock(file, position, limit, WebSetupBlock);
}

std::string TGFileInfo::GetUpdateUrl() const { return SUB::GetField(ConfigBlock, 0, ""); }

std::string TGFileInfo::GetInfoFileName() const { return FileNamePart(SUB::GetField(ConfigBlock, 1, "")); }

std::string TGFileInfo::GetOriginalFileName() const {
  const std::string name = GetInfoFileName();
  // 'setup.info' gives 'setup.original'; the name is cut at its first dot, so 'a.b.ini' gives
  // 'a.original', and a name with no dot is kept whole.
  return name.substr(0, name.find('.')) + ".original";
}

std::string TGFileInfo::GetAgentExeName() const { return SUB::GetField(ConfigBlock, 2, ""); }

std::string TGFileInfo::GetUpdateToken(bool Plain, bool* damaged) const { return TokenField(ConfigBlock, Plain, damaged); }

bool TGFileInfo::GetHideSetup() const { return SUB::GetField(ConfigBlock, 4, "") == "1"; }

std::string TGFileInfo::GetInfoKey() const { return SUB::GetField(ConfigBlock, 5, ""); }

std::string TGFileInfo::GetSetupUrl() const { return SUB::GetField(WebSetupBlock, 0, ""); }

std::string TGFileInfo::GetSetupFileName() const { return SUB::GetField(WebSetupBlock, 1, ""); }

bool TGFileInfo::GetAlwaysDownload() const { return SUB::GetField(WebSetupBlock, 2, "") == "1"; }

std::string TGFileInfo::GetSetupToken(bool Plain, bool* damaged) const {
  return TokenField(WebSetupBlock, Plain, damaged);
}

std::string TGFileInfo::GetSetupSize() const { return SUB::GetField(WebSetupBlock, 4, ""); }

std::string TGFileInfo::GetSetupHash() const { return SUB::GetField(WebSetupBlock, 5, ""); }

std::string TGFileInfo::FindLanguageEntry(const std::string& name) const {
  return ::FindLanguageEntry(LanguageBlock, name);
}

std::string TGFileInfo::GetLangStr(const std::string& key, const std::string& def) const {
  return ::GetLangStr(LanguageBlock, key, def);
}

int TGFileInfo::GetCharset() const { return ::GetCharset(LanguageBlock); }

int TGFileInfo::GetFontSize() const { return ::GetFontSize(LanguageBlock); }

std::string TGFileInfo::GetFontName() const { return ::GetFontName(LanguageBlock); }
