// The extraction in Stub.exe: ExtractPackage over TWinExtractHost, which
// binds the host interface to the Win32 file calls, the message pump and
// wait of Utils, the log of VelDebug, the message box and the free-space
// query of Files; a volume change ejects the CD with EjectCD and asks for
// the disk in the launcher's message box.
#pragma once

#include <cstdint>
#include <string>

#include "package/UnPack.h"

class TWinExtractHost : public TExtractHost {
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
  void RefuseAutoPlay() override;
  void EjectMedia(const std::string& path) override;
  bool AskForDisk(const std::string& text, const TVolumePrompt& prompt) override;

  // The messages get their turn at most this often while the extraction runs.
  static constexpr int64_t PumpIntervalMs = 2;

 protected:
  // Opens path for writing with the given CreateFile disposition (at its end
  // when append); existed tells that a file was there, also when CREATE_NEW
  // failed because of it.
  static std::unique_ptr<TOutputFile> OpenOutputFile(const std::string& path, unsigned long disposition, bool append,
                                                     bool& existed);

 private:
  int64_t lastPump_ = 0;
};
