// stubunpack: the launcher's extraction as a host tool, for checking built
// packages and for the benchmark:
//   stubunpack PACKAGE DESTDIR [--agent NAME] [--plain | --zlib]
//   stubunpack --checksum FILE | --read FILE
// Prints ChecksumOk=, EngineEntry=, Steps=, Range=, SaveFailures=, then
// Seconds= and PeakMemory= (bytes). Exit code 0, 3 for a damaged record
// (EZLibError=<text>), 2 for bad arguments. --plain runs the benchmark's
// plain-inflate limit instead (Bytes=N); --zlib streams every record through
// zlib, as the extraction does with records too large to be decoded whole.
// --checksum times PackageChecksum of a file (Checksum=N), --read a plain
// sequential read of it (Bytes=N).
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/PlainInflate.h"
#include "package/Checksum.h"
#include "package/UnPack.h"
#include "package/UnPackHost.h"
#include "package/ZLibOpen.h"

int main(int argc, char** argv) {
  std::vector<std::string> rest;
  std::string agent, checksumFile, readFile;
  bool plain = false, zlibOnly = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--agent" && i + 1 < argc) agent = argv[++i];
    else if (a == "--plain") plain = true;
    else if (a == "--zlib") zlibOnly = true;
    else if (a == "--checksum" && i + 1 < argc) checksumFile = argv[++i];
    else if (a == "--read" && i + 1 < argc) readFile = argv[++i];
    else rest.push_back(a);
  }
  const auto start = std::chrono::steady_clock::now();
  if (!checksumFile.empty()) {
    std::printf("Checksum=%u\n", PackageChecksum(checksumFile, StubTrailerSize));
  } else if (!readFile.empty()) {
    std::FILE* f = std::fopen(readFile.c_str(), "rb");
    std::vector<char> buffer(1 << 16);
    long long total = 0;
    for (size_t n; f && (n = std::fread(buffer.data(), 1, buffer.size(), f)) > 0;) total += static_cast<long long>(n);
    if (f) std::fclose(f);
    std::printf("Bytes=%lld\n", total);
  } else if (rest.size() != 2) {
    std::fprintf(stderr,
                 "usage: stubunpack PACKAGE DESTDIR [--agent NAME] [--plain | --zlib] | --checksum FILE | --read FILE\n");
    return 2;
  } else if (plain) {
    TPortableExtractHost().CreateFolder(rest[1]);
    std::printf("Bytes=%lld\n", static_cast<long long>(PlainInflatePackage(rest[0], rest[1], '/')));
  } else {
    TPortableExtractHost host;
    host.echo = true;
    if (zlibOnly) host.wholeRecordLimit = 0;
    bool ok = false;
    std::string engine;
    long long steps = 0, range = 0;
    TExtractOutcome outcome = TExtractOutcome::Complete;
    try {
      outcome = ExtractPackage(host, rest[0], rest[1], agent, ok,
                     [&](int kind, int64_t, int64_t high, int64_t, int64_t, const std::string&) {
                       if (kind == 1) ++steps;
                       else if (high) range = high;
                     },
                     TVolumePrompt{}, false, engine);
    } catch (const EZLibError& e) {
      std::printf("EZLibError=%s\n", e.what());
      return 3;
    }
    std::printf("ChecksumOk=%d\nEngineEntry=%s\nSteps=%lld\nRange=%lld\nSaveFailures=%d\nOutcome=%s\n", ok ? 1 : 0,
                engine.c_str(), steps, range, SaveFailureCount(), ExtractOutcomeName(outcome));
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  struct rusage ru {};
  getrusage(RUSAGE_SELF, &ru);
  std::printf("Seconds=%.3f\nPeakMemory=%lld\n", seconds, static_cast<long long>(ru.ru_maxrss) * 1024);
  return 0;
}
