// Fuzz target over the package reader and the extraction, with the package
// held in a memory file. The first input byte picks the form:
//   even: the input is the whole file (trailer location, blocks, checksum);
//   odd:  bytes 1..3 are the trailer's Version, Flags and a BlocksOffset
//         shift, the rest is the text blocks and records, wrapped in a small
//         image and a trailer whose checksum is off (1234), so that every
//         input reaches the record loop.
// Properties held: the file checksum equals the in-memory one; nothing is
// ever written outside DestDir, and no write takes more than the inflate
// chunk; a damaged record leaves only as EZLibError.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "package/Checksum.h"
#include "package/GFileInfo.h"
#include "package/StubTrailer.h"
#include "package/UnPack.h"
#include "package/UnPackHost.h"
#include "package/ZLibOpen.h"

namespace {

const std::string kDest = "C:\\dest";

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "property broken: %s\n", why.c_str());
  std::abort();
}

// Files live in memory; every target must be a plain name under kDest.
class FuzzHost : public TPortableExtractHost {
 public:
  class Out : public TOutputFile {
   public:
    explicit Out(uint64_t& size) : size_(size) {}
    bool Write(const void*, size_t n) override {
      if (n > (1u << 20)) Fail("a write larger than the inflate chunk");
      size_ += n;
      return true;
    }
    bool Close(uint32_t) override { return true; }

   private:
    uint64_t& size_;
  };

  std::unique_ptr<TOutputFile> OpenOutput(const std::string& path, bool append, bool& existed) override {
    if (path.compare(0, kDest.size() + 1, kDest + "\\") != 0 || !IsSafeRecordName(path.substr(kDest.size() + 1)))
      Fail("write outside DestDir: " + path);
    existed = files_.count(path) != 0;
    uint64_t& size = files_[path];
    if (!append) size = 0;
    return std::make_unique<Out>(size);
  }
  bool FileExists(const std::string& path) override {
    return files_.count(path) || (path.rfind(kDest, 0) != 0 && FileExistsPortable(path));
  }
  uint64_t FileSize(const std::string& path) override { return files_.count(path) ? files_[path] : 0; }
  uint32_t FileDate(const std::string&) override { return 0; }
  bool CreateFolder(const std::string& dir) override { return !dir.empty(); }
  void RemoveFile(const std::string& path) override { files_.erase(path); }
  double DiskFreeSpace(const std::string&) override { return 1e9; }
  void ShowError(const std::string&) override {}
  void Log(const std::string&) override {}
  void WaitWithMessages(uint64_t) override {}

 private:
  std::map<std::string, uint64_t> files_;
};

struct MemoryFile {
  MemoryFile() {
    fd = memfd_create("package.exe", 0);
    if (fd < 0) std::abort();
    // A name ending in .exe, so that the agent copy is reached too.
    char dir[] = "/tmp/unpack_fuzz_XXXXXX";
    if (!mkdtemp(dir)) std::abort();
    folder = dir;
    path = folder + "/Setup.exe";
    if (symlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path.c_str()) != 0) std::abort();
  }
  ~MemoryFile() {
    unlink(path.c_str());
    rmdir(folder.c_str());
  }
  void Set(const uint8_t* data, size_t n) {
    if (ftruncate(fd, 0) != 0 || (n && pwrite(fd, data, n, 0) != static_cast<ssize_t>(n))) std::abort();
  }
  int fd;
  std::string folder, path;
};

std::string Wrap(const uint8_t* data, size_t size) {
  std::string file(512, 'i');
  file[0] = 'M', file[1] = 'Z', file[0x100] = 'P', file[0x101] = 'E';
  std::memset(&file[0xF8], 0, 8);
  file.append(reinterpret_cast<const char*>(data + 4), size - 4);
  TStubTrailer t{};
  t.Version = data[1];
  t.Flags = data[2];
  t.BlocksOffset = static_cast<uint32_t>(512 + static_cast<int8_t>(data[3]));
  t.FilesCount = 7;
  t.Magic = StubMagic;
  t.Checksum = ChecksumReserved;
  t.RecordLength = StubTrailerSize;
  file.append(reinterpret_cast<const char*>(&t), sizeof t);
  // Bit 7 of the flags byte also leaves the recorded size out.
  if (!(data[2] & 0x80)) {
    const uint32_t low = static_cast<uint32_t>(file.size());
    std::memcpy(&file[0xFC], &low, 4);
  }
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static MemoryFile memory;
  if (size < 4) return 0;
  std::string file = (data[0] & 1) ? Wrap(data, size) : std::string(reinterpret_cast<const char*>(data), size);
  memory.Set(reinterpret_cast<const uint8_t*>(file.data()), file.size());

  TStubTrailer trailer{};
  ReadTrailer(memory.path, trailer);
  TGFileInfo info(memory.path);
  const int length = static_cast<int>(trailer.RecordLength);
  if (PackageChecksum(memory.path, length) !=
      PackageChecksumOfBytes(reinterpret_cast<const uint8_t*>(file.data()), file.size(), length))
    Fail("file and memory checksums differ");

  FuzzHost host;
  bool ok = false;
  std::string engine;
  try {
    ExtractPackage(host, memory.path, kDest, (data[0] & 2) ? "Agent.exe" : "", ok,
                   [](int, int64_t, int64_t, int64_t, int64_t, const std::string&) {}, TVolumePrompt{}, false, engine);
  } catch (const EZLibError&) {
  }
  return 0;
}
