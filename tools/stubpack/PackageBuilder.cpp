/*
 * Builds launcher packages. Each is the stub image with fresh letters, then the language,
 * configuration and, from version 3, web setup blocks as length-prefixed records, then payload
 * records, then a trailer closed with the recorded size and checksum. BuildPackage checks the
 * options, collects and sorts the payload, and works out from file sizes alone the record count
 * and space figures the trailer carries. It then writes an optional span starter and one or more
 * volumes through PackageWriter, splitting only between records. OutputGuard deletes every started
 * output unless the build reaches its end. TakeWebSetupFrom fills options for a web launcher from
 * an existing setup package.
 */
#include "tools/stubpack/PackageBuilder.h"

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <fstream>
#include <random>
#include <sys/stat.h>

#include "common/Crypto.h"
#include "package/Checksum.h"
#include "package/GFileInfo.h"
#include "package/Token.h"
#include "package/WebSetup.h"
#include "tools/stubpack/LanguageFile.h"

namespace fs = std::filesystem;

namespace {

// One payload file; engine marks the file that CollectFiles puts first.
struct PayloadFile {
  std::string name;  // record name, engine with its '*' and parameters
  std::string path;
  uint64_t size;
  uint32_t dosDate;
  bool engine;
};

// Removes every output file on every path that does not reach Commit().
class OutputGuard {
 public:
  // Every path added is removed on any exit before Commit, including throws from later volumes.
  ~OutputGuard() {
    if (!committed_)
      for (const std::string& p : paths_) std::remove(p.c_str());
  }
  void Add(const std::string& path) { paths_.push_back(path); }
  void Commit() { committed_ = true; }

 private:
  std::vector<std::string> paths_;
  bool committed_ = false;
};

// '|' separates the fields of the configuration and web setup blocks, so a value holding it would
// shift every later field.
void CheckField(const std::string& what, const std::string& value) {
  if (value.find('|') != std::string::npos) throw BuildError(what + " cannot hold '|': " + value);
}

// '|' separates the fields of a record's header and '*' marks the engine. Slashes, ':', "." and
// ".." could name a folder or drive.
void CheckRecordName(const std::string& name) {
  for (char c : std::string("|*\\/"))
    if (name.find(c) != std::string::npos)
      throw BuildError(std::string("file name holds '") + c + "', which a package cannot carry: " + name);
  if (name.empty() || name == "." || name == ".." || name.find(':') != std::string::npos)
    throw BuildError("file name cannot be carried in a package: " + name);
}


class PackageWriter {
 public:
  // In mode is needed together with out so PatchAt can seek back into the written file; trunc
  // empties an existing file.
  explicit PackageWriter(const std::string& path) : out_(path, std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc), path_(path) {
    if (!out_) throw BuildError("cannot create output file: " + path);
  }
  void Write(const void* data, size_t n) {
    out_.write(static_cast<const char*>(data), static_cast<std::streamsize>(n));
    if (!out_) throw BuildError("cannot write output file: " + path_);
    written_ += n;
  }
  void Write(const std::string& s) { Write(s.data(), s.size()); }
  void WriteRecord(const std::string& data, bool stored) {
    // The sign carries the kind: a stored 10-byte record gets length -10, a compressed one +10.
    const int32_t length = stored ? -static_cast<int32_t>(data.size()) : static_cast<int32_t>(data.size());
    Write(&length, 4);
    Write(data);
  }
  // Overwrites bytes already written, so written_ is restored to the file's length and the put
  // position goes back to the end.
  void PatchAt(uint64_t at, const void* data, size_t n) {
    out_.seekp(static_cast<std::streamoff>(at));
    Write(data, n);
    written_ -= n;
    out_.seekp(0, std::ios::end);
    if (!out_) throw BuildError("cannot write output file: " + path_);
  }
  void Flush() {
    out_.flush();
    if (!out_) throw BuildError("cannot write output file: " + path_);
  }
  void Close() {
    out_.close();
    if (!out_) throw BuildError("cannot write output file: " + path_);
  }
  uint64_t Written() const { return written_; }

 private:
  std::fstream out_;
  std::string path_;
  uint64_t written_ = 0;
};

// compressBound gives the worst-case size; the string is shrunk to the size compress2 reports.
std::string Compress(const std::string& content, int level) {
  uLongf bound = compressBound(static_cast<uLong>(content.size()));
  std::string out(bound, '\0');
  if (compress2(reinterpret_cast<Bytef*>(&out[0]), &bound, reinterpret_cast<const Bytef*>(content.data()),
                static_cast<uLong>(content.size()), level) != Z_OK)
    throw BuildError("zlib could not compress a record");
  out.resize(bound);
  return out;
}

// Subfolders stop the build, while other entries that are not regular files are skipped. The
// engine must be among the files when engineName is set.
std::vector<PayloadFile> CollectFiles(const PackageOptions& o) {
  std::error_code ec;
  if (!fs::is_directory(o.filesDir, ec)) throw BuildError("files folder is missing or no folder: " + o.filesDir);
  std::vector<PayloadFile> files;
  bool engineSeen = false;
  fs::directory_iterator it(o.filesDir, ec);
  if (ec) throw BuildError("cannot read files folder: " + o.filesDir);
  for (const fs::directory_entry& entry : it) {
    const std::string name = entry.path().filename().string();
    if (entry.is_directory(ec))
      throw BuildError("files folder holds a subfolder, which a package cannot carry: " + entry.path().string());
    if (!entry.is_regular_file(ec)) continue;
    CheckRecordName(name);
    // ec from file_size is checked on the next line.
    PayloadFile f{name, entry.path().string(), static_cast<uint64_t>(entry.file_size(ec)), DosDateTimeOf(entry.path().string()), false};
    if (ec) throw BuildError("cannot read " + f.path);
    if (name == o.engineName) {
      engineSeen = true;
      f.engine = true;
      // With engineParams "/S", setup.exe becomes "setup.exe* /S"; without parameters it becomes
      // "setup.exe*".
      f.name = name + "*" + (o.engineParams.empty() ? "" : " " + o.engineParams);
    }
    files.push_back(f);
  }
  if (!o.engineName.empty() && !engineSeen)
    throw BuildError("engine file not found in the files folder: " + o.engineName);
  // The engine record comes first, the others in name order so builds repeat.
  std::sort(files.begin(), files.end(), [&](const PayloadFile& a, const PayloadFile& b) {
    // Puts the engine before every other file; the rest sort by record name.
    if (a.engine != b.engine) return a.engine;
    return a.name < b.name;
  });
  return files;
}

// The first piece carries the record name (the engine's with its '*'); later
// pieces are named after the plain file: file.00002, file.00003, ...
std::string PieceName(const PayloadFile& f, uint64_t piece) {
  // piece counts from 0, so the second piece (piece 1) of data.bin is data.bin.00002.
  if (piece == 0) return f.name;
  const std::string name = fs::path(f.path).filename().string();
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, ".%05llu", static_cast<unsigned long long>(piece + 1));
  return name + suffix;
}

std::string VolumePath(const PackageOptions& o, size_t number) {
  // Volume 1 is outPath itself unless numberedFirstVolume is set; volume 2 is outPath plus ".002".
  if (number == 1 && !o.numberedFirstVolume) return o.outPath;
  char suffix[24];
  std::snprintf(suffix, sizeof suffix, ".%03llu", static_cast<unsigned long long>(number));
  return o.outPath + suffix;
}

}  // namespace

// Reads the file in binary. bad() catches read errors after the file was opened.
std::string ReadWholeFile(const std::string& path, const std::string& what) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw BuildError("cannot read " + what + ": " + path);
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw BuildError("cannot read " + what + ": " + path);
  return data;
}

// Packs the file's local modification time into DOS form: the date in the high 16 bits and the
// time in the low 16 bits, in two-second steps. 13:45:30 gives (13<<11)|(45<<5)|15. A failed stat
// gives 0; a time before 1980, or a failed localtime, gives 1 January 1980 at midnight.
uint32_t DosDateTimeOf(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return 0;
  const std::time_t t = st.st_mtime;
  const std::tm* tm = std::localtime(&t);
  if (!tm || tm->tm_year < 80) return (1u << 5 | 1u) << 16;  // 1 January 1980
  const uint32_t date = static_cast<uint32_t>(((tm->tm_year - 80) << 9) | ((tm->tm_mon + 1) << 5) | tm->tm_mday);
  const uint32_t time = static_cast<uint32_t>((tm->tm_hour << 11) | (tm->tm_min << 5) | (tm->tm_sec / 2));
  return date << 16 | time;
}

BuildResult BuildPackage(const PackageOptions& o) {
  if (o.outPath.empty()) throw BuildError("no output file given");
  if (o.stubPath.empty()) throw BuildError("no stub given");
  std::error_code ec;
  if (!fs::is_regular_file(o.stubPath, ec)) throw BuildError("stub not found: " + o.stubPath);
  // StubTrailerSize is the full trailer; shorter lengths keep only its start.
  if (o.trailerLength < 24 || o.trailerLength > StubTrailerSize)
    throw BuildError("trailer length must be from 24 to 74");
  // Version 0 is let through; any other value must be at least 2.
  if (o.version < 2 && o.version != 0) throw BuildError("version must be 2 or more");
  // The upper bound keeps a piece within what the int32 record length can hold.
  if (o.pieceSize == 0 || o.pieceSize > 0x7FFFFFFF - 4096) throw BuildError("piece size out of range");
  for (const auto& [what, value] :
       {std::pair<std::string, std::string>{"update URL", o.updateUrl}, {"info file name", o.infoFileName},
        {"agent file name", o.agentExeName}, {"update token", o.updateToken}, {"setup URL", o.setupUrl},
        {"setup file name", o.setupFileName}, {"setup token", o.setupToken}, {"setup size", o.setupSize},
        {"engine parameters", o.engineParams}})
    CheckField(what, value);
  P256PublicKey key{};
  if (!o.infoKey.empty() && !ParseHex(o.infoKey, key))
    throw BuildError("info key must be 128 hex digits (a P-256 public key X||Y): " + o.infoKey);
  Sha256Digest digest{};
  if (!o.setupHash.empty() && !ParseHex(o.setupHash, digest))
    throw BuildError("setup hash must be 64 hex digits (a SHA-256): " + o.setupHash);

  // The stub must already have its image header at PeHeaderOffset, because the letters and
  // recorded size live in the area before it.
  std::string image = ReadWholeFile(o.stubPath, "stub");
  if (image.size() < PeHeaderOffset + 2 || image.compare(0, 2, "MZ") != 0 ||
      image.compare(PeHeaderOffset, 2, "PE") != 0)
    throw BuildError("stub has no image header at 0x100: " + o.stubPath);
  // BlocksOffset in the trailer is 32 bits wide.
  if (image.size() > 0xFFFFFFFFull) throw BuildError("stub too large");

  const std::vector<PayloadFile> files = o.payload ? CollectFiles(o) : std::vector<PayloadFile>{};
  std::string language;
  try {
    if (o.languageBlock)
      language = *o.languageBlock;
    else if (!o.languageFile.empty())
      language = BuildLanguageBlock(ReadLanguageFile(o.languageFile));
  } catch (const std::runtime_error& e) {
    throw BuildError(e.what());
  }

  // A given seed makes the letters, scrambled tokens and reserved bytes repeat between builds.
  // Otherwise two random_device draws fill 64 bits.
  std::mt19937_64 rng(o.seed ? *o.seed : std::random_device{}() ^ (uint64_t(std::random_device{}()) << 32));
  for (int i = 0; i < LettersCount; ++i) image[LettersOffset + i] = static_cast<char>('A' + rng() % 26);
  // The recorded size is zero unless closePackage patches it in.
  std::memset(&image[RecordedSizeHighOffset], 0, 8);

  // Raw or empty tokens are written as given; others are scrambled with the same generator.
  auto token = [&rng](const std::string& value, bool raw) {
    return raw || value.empty() ? value : ScrambleToken(value, rng);
  };
  // Each field is followed by '|'. The info key field is left out entirely when no key is set.
  const std::string config =
      o.configBlock ? *o.configBlock
                    : "|" + o.updateUrl + "|" + o.infoFileName + "|" + o.agentExeName + "|" +
                          token(o.updateToken, o.updateTokenRaw) + "|" + (o.hideSetup ? "1" : "0") + "|" +
                          (o.infoKey.empty() ? "" : o.infoKey + "|");
  const std::string webSetup = "|" + o.setupUrl + "|" + o.setupFileName + "|" + (o.alwaysDownload ? "1" : "0") + "|" +
                               token(o.setupToken, o.setupTokenRaw) + "|" + o.setupSize + "|" +
                               (o.setupHash.empty() ? "" : o.setupHash + "|");

  TStubTrailer trailer{};
  trailer.Reserved0 = o.reserved0;
  trailer.Version = o.version;
  // The blocks begin right after the image.
  trailer.BlocksOffset = static_cast<uint32_t>(image.size());
  trailer.Magic = StubMagic;
  for (uint8_t& b : trailer.Reserved20) b = static_cast<uint8_t>(rng());
  trailer.Reserved64 = o.reserved64;
  trailer.Flags = o.flags;
  trailer.WebSetup = o.webSetup;
  trailer.ConfirmDownload = o.confirmDownload;
  trailer.WriteAgentCopy = o.writeAgentCopy;
  trailer.AutoUpdateProg = o.autoUpdateProg;

  // Everything the trailer says about the whole set is known from the file
  // sizes alone: the record count (pieces included) and the space entries.
  const uint64_t blocksEnd = image.size() + 4 + language.size() + 4 + config.size() +
                             (o.version >= 3 ? 4 + webSetup.size() : 0);
  // The span starter shares the first disk with the first volume: that
  // volume gets what the starter leaves of the disk.
  const uint64_t packageFrame = blocksEnd + static_cast<uint64_t>(o.trailerLength);
  // Example: volume size 1,000,000 and packageFrame 300,000 give the first volume 700,000 bytes
  // beside the starter. With a volume size below packageFrame, the first volume gets 0 and the
  // check below throws.
  const uint64_t firstVolumeSize = o.spanStarter ? o.volumeSize - std::min(o.volumeSize, packageFrame) : o.volumeSize;
  if (o.volumeSize && firstVolumeSize < packageFrame)
    throw BuildError(o.spanStarter ? "disk size is smaller than the launcher and the first volume's image and text blocks"
                                   : "volume size is smaller than the launcher image and text blocks");
  if (o.spanStarter && (!o.volumeSize || !o.numberedFirstVolume))
    throw BuildError("a disk-spanning set needs a volume size and volumes numbered from the first");
  // space[0] sums exact sizes. space[1] to space[8] round each piece up to SpaceClusterSize(i):
  // with a 4096-byte cluster, a 5000-byte piece counts as 8192.
  uint64_t space[9] = {};
  auto addSpace = [&space](uint64_t n) {
    space[0] += n;
    for (int i = 1; i <= 8; ++i) space[i] += (n + SpaceClusterSize(i) - 1) / SpaceClusterSize(i) * SpaceClusterSize(i);
  };
  uint64_t records = 0;
  for (const PayloadFile& f : files) {
    // An empty file still makes one record, with zero bytes of data.
    const uint64_t pieces = f.size == 0 ? 1 : (f.size + o.pieceSize - 1) / o.pieceSize;
    records += pieces;
    // The last piece is the remainder: 2.5 pieces of data make pieces of 1, 1 and 0.5 piece sizes.
    for (uint64_t p = 0; p < pieces; ++p) addSpace(std::min<uint64_t>(o.pieceSize, f.size - p * o.pieceSize));
  }
  // The agent copy the launcher writes beside the payload: image, blocks, trailer.
  if (o.writeAgentCopy) addSpace(blocksEnd + StubTrailerSize);
  if (records > 0xFFFFFFFFu) throw BuildError("too many records for one package");
  for (int i = 0; i <= 8; ++i) {
    // reservedSpace is added to every figure, and the sum is clamped to 32 bits.
    const uint64_t v = space[i] + o.reservedSpace.value_or(0);
    trailer.SpaceNeeded[i] = static_cast<uint32_t>(std::min<uint64_t>(v, 0xFFFFFFFFu));
  }
  trailer.RecordLength = static_cast<uint32_t>(o.trailerLength);

  OutputGuard guard;
  BuildResult result;
  std::unique_ptr<PackageWriter> out;
  uint32_t volumeRecords = 0;

  auto writeBlocks = [&](PackageWriter& w) {
    w.WriteRecord(language, false);
    w.WriteRecord(config, false);
    if (o.version >= 3) w.WriteRecord(webSetup, false);
  };
  // Closes a package: its trailer, the recorded size and the checksum.
  auto closePackage = [&](PackageWriter& w, TStubTrailer t, VolumeInfo& info) {
    // A shorter trailer keeps only its first L - 4 bytes, then its length.
    const uint64_t trailerAt = w.Written();
    // The first L - 4 bytes of the trailer, then its RecordLength field, so the length always ends
    // the file.
    w.Write(&t, static_cast<size_t>(o.trailerLength - 4));
    w.Write(&t.RecordLength, 4);
    const uint64_t size = w.Written();
    // The size is stored as two 32-bit words, high then low, in the image area before the header.
    if (o.recordedSize) {
      uint32_t words[2] = {static_cast<uint32_t>(size >> 32), static_cast<uint32_t>(size)};
      w.PatchAt(RecordedSizeHighOffset, words, 8);
    }
    // The summed region ends before the trailer, so the stored sum can be
    // patched in after the sum was taken from the written file.
    w.Flush();
    t.Checksum = o.checksum ? *o.checksum : PackageChecksum(info.path, o.trailerLength);
    w.PatchAt(trailerAt + offsetof(TStubTrailer, Checksum), &t.Checksum, 4);
    w.Close();
    info.size = size;
    info.checksum = t.Checksum;
  };

  // The span starter only relaunches itself on the first volume, but as the
  // copy's own file it gives the main window its title and the run its
  // options: the blocks and the trailer's option bytes, no payload.
  if (o.spanStarter) {
    guard.Add(o.outPath);
    PackageWriter w(o.outPath);
    w.Write(image);
    writeBlocks(w);
    TStubTrailer t = trailer;
    t.FilesCount = 0;
    t.Flags = static_cast<uint8_t>((t.Flags | SpanDisks) & ~MultiVolume);
    result.starter = VolumeInfo{o.outPath, 0, 0};
    closePackage(w, t, *result.starter);
  }

  // A volume is a package of its own: the launcher image with the set's
  // letters, the text blocks in the first volume only, its records and its
  // trailer. Only the span starter carries SpanDisks.
  auto startVolume = [&] {
    const std::string path = VolumePath(o, result.volumes.size() + 1);
    guard.Add(path);
    out = std::make_unique<PackageWriter>(path);
    out->Write(image);
    volumeRecords = 0;
    result.volumes.push_back({path, 0, 0});
  };
  auto finishVolume = [&](bool last) {
    TStubTrailer t = trailer;
    // The first volume's count is the progress range of the whole set.
    t.FilesCount = result.volumes.size() == 1 ? static_cast<uint32_t>(records) : volumeRecords;
    if (o.volumeSize) {
      // MultiVolume marks every volume except the last.
      t.Flags = static_cast<uint8_t>(last ? t.Flags & ~MultiVolume : t.Flags | MultiVolume);
      t.Flags |= VolumeSetLetters;  // every volume carries the same letters
    }
    // Volumes never carry SpanDisks, even when the trailer options set it.
    if (o.spanStarter) t.Flags = static_cast<uint8_t>(t.Flags & ~SpanDisks);
    closePackage(*out, t, result.volumes.back());
  };

  startVolume();
  writeBlocks(*out);

  for (const PayloadFile& f : files) {
    std::ifstream in(f.path, std::ios::binary);
    if (!in) throw BuildError("cannot read " + f.path);
    const uint64_t pieces = f.size == 0 ? 1 : (f.size + o.pieceSize - 1) / o.pieceSize;
    for (uint64_t p = 0; p < pieces; ++p) {
      const uint64_t n = std::min<uint64_t>(o.pieceSize, f.size - p * o.pieceSize);
      // A record is "|name|date|", a NUL, then the piece's bytes, compressed as a whole unless
      // stored.
      std::string content = "|" + PieceName(f, p) + "|" + std::to_string(f.dosDate) + "|";
      content += '\0';
      const size_t head = content.size();
      content.resize(head + n);
      // Pieces are read in order from one stream, so piece p starts where piece p - 1 ended.
      if (n && !in.read(&content[head], static_cast<std::streamsize>(n))) throw BuildError("cannot read " + f.path);
      const std::string record = o.stored ? content : Compress(content, o.level);
      // Records are never cut: a volume takes at least one, and the next
      // record goes into a new volume when it would pass the volume size.
      const uint64_t limit = result.volumes.size() == 1 ? firstVolumeSize : o.volumeSize;
      // A full volume is closed only when it already has a record, so one record larger than the
      // limit still gets a volume of its own.
      if (o.volumeSize && volumeRecords > 0 &&
          out->Written() + 4 + record.size() + static_cast<uint64_t>(o.trailerLength) > limit) {
        finishVolume(false);
        startVolume();
      }
      out->WriteRecord(record, o.stored);
      ++volumeRecords;
    }
  }
  // The last volume is closed even with no payload, so every build has at least one volume.
  finishVolume(true);

  // size and checksum describe the first volume; filesCount covers the whole set.
  result.size = result.volumes.front().size;
  result.filesCount = static_cast<uint32_t>(records);
  result.checksum = result.volumes.front().checksum;
  // Reached only when every volume closed without throwing, so the outputs stay.
  guard.Commit();
  return result;
}

// Checks that setupPackage is a single-file launcher package with a payload and a setup token. It
// then points the web setup options at it: token, size and optional pinned SHA-256.
void TakeWebSetupFrom(const std::string& setupPackage, PackageOptions& o) {
  std::error_code ec;
  if (!fs::is_regular_file(setupPackage, ec)) throw BuildError("setup package not found: " + setupPackage);
  const uint64_t size = fs::file_size(setupPackage, ec);
  if (ec) throw BuildError("cannot read setup package: " + setupPackage);
  const TGFileInfo package(setupPackage);
  if (package.Trailer.Magic != StubMagic) throw BuildError("not a setup package: " + setupPackage);
  if (package.WebSetup()) throw BuildError("the setup package is itself a web launcher: " + setupPackage);
  if (package.MultiVolume() || package.SpanDisks())
    throw BuildError("the setup package is part of a set of volumes; a web launcher fetches one whole package: " +
                     setupPackage);
  if (package.Trailer.FilesCount == 0) throw BuildError("the setup package has no payload: " + setupPackage);
  bool damaged = false;
  const std::string token = package.GetSetupToken(true, &damaged);
  if (damaged)
    throw BuildError("the setup package carries no setup token (build it with --version 3 and --setup-token): " +
                     setupPackage);

  while (!o.setupUrl.empty() && o.setupUrl.back() == '/') o.setupUrl.pop_back();
  if (o.setupUrl.empty()) throw BuildError("a web launcher needs the address of the setup file's folder (--setup-url)");
  // Defaults to the package's own file name.
  if (o.setupFileName.empty()) o.setupFileName = fs::path(setupPackage).filename().string();
  if (SetupFileDiskName(o.setupFileName).empty())
    throw BuildError("setup file name is no file name the launcher can save: " + o.setupFileName);
  o.setupToken = token;
  o.setupTokenRaw = false;
  o.setupSize = std::to_string(size);
  if (o.pinSetupHash) {
    Sha256Digest digest{};
    std::string error;
    if (!Sha256OfFile(setupPackage, digest, error)) throw BuildError(error);
    o.setupHash = HexText(digest);
  }
  // The web setup block is written only from version 3, so lower versions are raised.
  if (o.version < 3) o.version = 3;
  if (!o.webSetup) o.webSetup = 1;
  // A web launcher carries no payload; it takes the language and configuration blocks of the setup
  // package.
  o.payload = false;
  // A language file given on the command line takes precedence over the package's block.
  if (o.languageFile.empty()) o.languageBlock = package.LanguageBlock;
  o.configBlock = package.ConfigBlock;
  if (package.WriteAgentCopy()) o.writeAgentCopy = package.WriteAgentCopy();
  // Of the package's flags, only AgentLog is carried over.
  o.flags |= package.Trailer.Flags & AgentLog;
}
