// ExtractProbe: runs the launcher's extraction (ExtractPackage over the Win32
// host) on a package and prints what came out, for the tests and the
// benchmark under Wine:
//   ExtractProbe PACKAGE DESTDIR [--agent NAME] [--force] [--plain]
// Lines: ChecksumOk=0|1, EngineEntry=..., Steps=N (progress steps), Range=N,
// SaveFailures=N, Error=... per message box and Prompt=... per disk prompt
// (printed, not shown; a prompt counts as cancelled), Log=... per log line,
// Seconds=..., PeakMemory=bytes. A damaged record ends it with
// EZLibError=<zlib's text> and exit code 3. --plain runs the benchmark's
// plain-inflate limit instead (Bytes=N).
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/PlainInflate.h"
#include "package/UnPack_win.h"
#include "package/ZLibOpen.h"
#include "testhelpers/PeakMemory_win.h"

namespace {

class ProbeHost : public TWinExtractHost {
 public:
  void ShowError(const std::string& text) override { std::printf("Error=%s\n", text.c_str()); }
  // Nobody to insert a disk: the prompt is printed and cancelled.
  bool AskForDisk(const std::string& text, const TVolumePrompt&) override {
    std::printf("Prompt=%s\n", text.c_str());
    return false;
  }
  void Log(const std::string& line) override {
    TWinExtractHost::Log(line);
    std::printf("Log=%s\n", line.c_str());
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string agent;
  bool force = false, plain = false;
  std::vector<std::string> rest;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--agent" && i + 1 < args.size()) agent = args[++i];
    else if (args[i] == "--force") force = true;
    else if (args[i] == "--plain") plain = true;
    else rest.push_back(args[i]);
  }
  if (rest.size() != 2) {
    std::fprintf(stderr, "usage: ExtractProbe PACKAGE DESTDIR [--agent NAME] [--force] [--plain]\n");
    return 2;
  }
  const double start = Seconds();
  if (plain) {
    CreateDirectoryA(rest[1].c_str(), nullptr);
    std::printf("Bytes=%lld\n", static_cast<long long>(PlainInflatePackage(rest[0], rest[1], '\\')));
  } else {
    ProbeHost host;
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
                     TVolumePrompt{"Please insert <B>DISK #<DISK_NUM></B>", "Attention", "", 0}, force, engine);
    } catch (const EZLibError& e) {
      std::printf("EZLibError=%s\n", e.what());
      std::fflush(stdout);
      return 3;
    }
    std::printf("ChecksumOk=%d\nEngineEntry=%s\nSteps=%lld\nRange=%lld\nSaveFailures=%d\nOutcome=%s\n", ok ? 1 : 0,
                engine.c_str(), steps, range, SaveFailureCount(), ExtractOutcomeName(outcome));
  }
  std::printf("Seconds=%.3f\nPeakMemory=%llu\n", Seconds() - start, PeakMemory());
  return 0;
}
