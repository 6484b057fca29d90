// Small packages built in memory for the extraction tests: a launcher-like
// image ("MZ", "PE" at 0x100), the language and configuration blocks, the
// given payload records and a trailer with the recorded size and checksum.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "package/Checksum.h"
#include "package/StubTrailer.h"

namespace fixture {

inline std::string Framed(const std::string& data, int32_t length) {
  std::string r(4, '\0');
  std::memcpy(&r[0], &length, 4);
  return r + data;
}

inline std::string Deflate(const std::string& data, int level = 1) {
  uLongf n = compressBound(static_cast<uLong>(data.size()));
  std::string out(n, '\0');
  compress2(reinterpret_cast<Bytef*>(&out[0]), &n, reinterpret_cast<const Bytef*>(data.data()),
            static_cast<uLong>(data.size()), level);
  out.resize(n);
  return out;
}

// The content of a payload record: "|name|date|", byte 0, the file bytes.
inline std::string Content(const std::string& name, const std::string& bytes, uint32_t date = 0x5A216000) {
  return "|" + name + "|" + std::to_string(date) + "|" + std::string(1, '\0') + bytes;
}

inline std::string Record(const std::string& name, const std::string& bytes, bool stored = false) {
  const std::string c = Content(name, bytes);
  if (stored) return Framed(c, -static_cast<int32_t>(c.size()));
  const std::string z = Deflate(c);
  return Framed(z, static_cast<int32_t>(z.size()));
}

struct Package {
  std::vector<std::string> records;  // framed payload records
  uint8_t version = 2;
  uint8_t flags = 0;
  uint32_t filesCount = 0;  // 0: the number of records
  uint32_t magic = StubMagic;
  bool withBlocks = true;   // false for later volumes
  bool recordedSize = true;
  std::optional<uint32_t> checksum;
  size_t imageSize = 1024;
  std::string config = "|http:|.info|Agent.exe||0|";  // the configuration block

  std::string Build() const {
    std::string d(imageSize, 'i');
    d[0] = 'M', d[1] = 'Z', d[0x100] = 'P', d[0x101] = 'E';
    std::memset(&d[0xF8], 0, 8);
    if (withBlocks) {
      d += Framed("", 0);
      d += Framed(config, static_cast<int32_t>(config.size()));
      if (version >= 3) d += Framed("|||0||0|", 8);
    }
    for (const std::string& r : records) d += r;
    TStubTrailer t{};
    t.Reserved0 = 1;
    t.Version = version;
    t.BlocksOffset = static_cast<uint32_t>(imageSize);
    t.FilesCount = filesCount ? filesCount : static_cast<uint32_t>(records.size());
    t.Magic = magic;
    t.Flags = flags;
    t.RecordLength = StubTrailerSize;
    const size_t trailerAt = d.size();
    d.append(reinterpret_cast<const char*>(&t), sizeof t);
    if (recordedSize) {
      const uint32_t words[2] = {0, static_cast<uint32_t>(d.size())};
      std::memcpy(&d[0xF8], words, 8);
    }
    t.Checksum = checksum ? *checksum
                          : PackageChecksumOfBytes(reinterpret_cast<const uint8_t*>(d.data()), d.size(), StubTrailerSize);
    std::memcpy(&d[trailerAt + offsetof(TStubTrailer, Checksum)], &t.Checksum, 4);
    return d;
  }
};

// What a signing tool does to a built file: a PE32+ header at 0x100 whose
// CheckSum and certificate-table entry are set, and the table appended
// after the file, aligned to 8 bytes as Authenticode wants it.
inline std::string SignedLikeByATool(std::string d, size_t tableSize = 1536) {
  const uint32_t pe = 0x100, optional = pe + 24;
  auto put32 = [&d](size_t at, uint32_t v) { std::memcpy(&d[at], &v, 4); };
  put32(0x3C, pe);
  d[pe + 2] = d[pe + 3] = 0;
  d[optional] = 0x0B, d[optional + 1] = 0x02;  // PE32+
  put32(optional + 108, 16);                   // data directories
  put32(optional + 64, 0x15F8CA);              // CheckSum
  d.resize((d.size() + 7) / 8 * 8, '\0');
  put32(optional + 112 + 32, static_cast<uint32_t>(d.size()));
  put32(optional + 112 + 36, static_cast<uint32_t>(tableSize));
  d += std::string(tableSize, 'S');
  return d;
}

inline void WriteFile(const std::filesystem::path& p, const std::string& data) {
  std::ofstream(p, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
}

inline std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace fixture
