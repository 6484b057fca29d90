// Shared by the unit tests that build packages: a private temporary folder
// with a minimal launcher image ("MZ" at 0, "PE" at 0x100) and a payload
// folder, and whole-file reading and writing.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "package/StubTrailer.h"
#include "tests/unit/TestTempDir.h"
#include "tools/stubpack/PackageBuilder.h"

namespace testpackages {

constexpr size_t kStubSize = 0x600;

inline std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteAll(const std::filesystem::path& p, const std::string& data) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

// A folder of its own, removed with everything in it at the end.
class PackageFolder {
 public:
  PackageFolder() : dir_(temp_.Path()) {
    std::filesystem::create_directories(dir_ / "files");
    std::string stub(kStubSize, '\0');
    stub[0] = 'M';
    stub[1] = 'Z';
    stub[PeHeaderOffset] = 'P';
    stub[PeHeaderOffset + 1] = 'E';
    WriteAll(dir_ / "Stub.exe", stub);
    WriteAll(dir_ / "files" / "Engine.exe", "MZ engine");
    WriteAll(dir_ / "files" / "data.txt", std::string(3000, 'd'));
  }

  const std::filesystem::path& Dir() const { return dir_; }

  // Builder options for a package named name in this folder, fixed seed.
  PackageOptions Options(const std::string& name = "Setup.exe") const {
    PackageOptions o;
    o.stubPath = (dir_ / "Stub.exe").string();
    o.filesDir = (dir_ / "files").string();
    o.engineName = "Engine.exe";
    o.outPath = (dir_ / name).string();
    o.seed = 42;
    return o;
  }

 private:
  TestTempDir temp_{"stubtest"};
  std::filesystem::path dir_;
};

}  // namespace testpackages
