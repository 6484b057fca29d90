// The benchmark's limit for this format: plain zlib inflate of a package's
// payload records, writing the same files with stdio, nothing else (no
// checksum, no checks, no messages). Header-only so that the native tool
// and the Windows probe share it.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "package/GFileInfo.h"

// Returns the bytes written, or -1 when the package cannot be read.
inline int64_t PlainInflatePackage(const std::string& package, const std::string& destDir, char separator) {
  TStubTrailer t{};
  ReadTrailer(package, t);
  std::FILE* in = std::fopen(package.c_str(), "rb");
  if (!in || t.Magic != StubMagic) return -1;
  std::fseek(in, 0, SEEK_END);
  const int64_t end = static_cast<int64_t>(ftello(in)) - StubTrailerSize;
  fseeko(in, t.BlocksOffset, SEEK_SET);
  int64_t at = t.BlocksOffset, written = 0;
  std::vector<unsigned char> data, out(1 << 20);
  for (unsigned record = 0; at + 4 <= end; ++record) {
    int32_t l = 0;
    if (std::fread(&l, 4, 1, in) != 1) break;
    const size_t n = static_cast<size_t>(l < 0 ? -static_cast<int64_t>(l) : l);
    if (data.size() < n) data.resize(n);
    if (std::fread(data.data(), 1, n, in) != n) break;
    at += 4 + static_cast<int64_t>(n);
    if (record < (t.Version ? t.Version : 2u)) continue;
    std::FILE* file = nullptr;
    bool named = false;
    std::string name;
    auto take = [&](const unsigned char* p, size_t k) {
      if (!named) {
        const void* zero = std::memchr(p, 0, k);
        const size_t head = zero ? static_cast<size_t>(static_cast<const unsigned char*>(zero) - p) : k;
        name.append(reinterpret_cast<const char*>(p), head);
        if (!zero) return;
        named = true;
        std::string file0 = name.substr(1, name.find('|', 1) - 1);
        file0 = file0.substr(0, file0.find('*'));
        file = std::fopen((destDir + separator + file0).c_str(), "ab");
        p += head + 1;
        k -= head + 1;
      }
      if (file && k) written += static_cast<int64_t>(std::fwrite(p, 1, k, file));
    };
    if (l <= 0) {
      take(data.data(), n);
    } else {
      z_stream z{};
      inflateInit(&z);
      z.next_in = data.data();
      z.avail_in = static_cast<uInt>(n);
      int rc;
      do {
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        rc = inflate(&z, Z_NO_FLUSH);
        take(out.data(), out.size() - z.avail_out);
      } while (rc == Z_OK);
      inflateEnd(&z);
    }
    if (file) std::fclose(file);
  }
  std::fclose(in);
  return written;
}
