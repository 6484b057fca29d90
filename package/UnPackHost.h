// TPortableExtractHost: the extraction's surroundings in plain C++ and C
// stdio, for native tools, tests and benchmarks. Paths may use '\' (the
// package's own separator); off Windows it is taken as '/'. There is no
// message queue: pumping and waiting call an optional hook and return.
// Errors shown and log lines are kept in the object (and optionally echoed).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "package/UnPack.h"

class TPortableExtractHost : public TExtractHost {
 public:
  std::unique_ptr<TOutputFile> OpenOutput(const std::string& path, bool append, bool& existed) override;
  bool FileExists(const std::string& path) override;
  uint64_t FileSize(const std::string& path) override;
  uint32_t FileDate(const std::string& path) override;
  bool CreateFolder(const std::string& dir) override;
  void RemoveFile(const std::string& path) override;
  double DiskFreeSpace(const std::string& path) override;
  std::string LastErrorText() override;
  bool LastErrorIsDiskFull() override;
  void PumpMessages() override;
  void WaitWithMessages(uint64_t milliseconds) override;
  void ShowError(const std::string& text) override;
  void Log(const std::string& line) override;
  uint64_t MilliTicks() override;
  uint32_t ProcessId() override;
  size_t WholeRecordLimit() override { return wholeRecordLimit; }

  std::function<void()> onPump;  // runs at every pump
  bool echo = false;             // also print errors and log lines to stderr
  std::vector<std::string> errors;
  std::vector<std::string> log;
  uint64_t pumps = 0;
  uint64_t waitedMs = 0;
  size_t wholeRecordLimit = FastInflateLimit;
};

// The host's form of a package path ('\' as '/' off Windows).
std::string HostPath(const std::string& path);

// MS-DOS date and time word pair <-> local calendar time (0: none).
uint32_t DosDateTimeFromTime(int64_t unixTime);
int64_t TimeFromDosDateTime(uint32_t dosDateTime);
