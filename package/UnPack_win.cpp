#include "package/UnPack_win.h"

#include <windows.h>

#include "common/Files.h"
#include "common/Utils.h"
#include "common/VelDebug.h"
#include "common/WinHandle_win.h"
#include "ui/VelMsgBox.h"

namespace {

class TWinOutput : public TOutputFile {
 public:
  explicit TWinOutput(HANDLE h) : file_(h) {}
  bool Write(const void* data, size_t n) override {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
      const DWORD want = static_cast<DWORD>(n > (1u << 30) ? (1u << 30) : n);
      DWORD done = 0;
      if (!WriteFile(file_.get(), p, want, &done, nullptr) || done == 0) return false;
      p += done;
      n -= done;
    }
    return true;
  }
  bool Close(uint32_t dosDate) override {
    if (dosDate) {
      FILETIME local, utc;
      if (DosDateTimeToFileTime(HIWORD(dosDate), LOWORD(dosDate), &local) && LocalFileTimeToFileTime(&local, &utc))
        SetFileTime(file_.get(), nullptr, nullptr, &utc);
    }
    return CloseHandle(file_.release()) != 0;
  }

 private:
  UniqueHandle file_;
};

}  // namespace

std::unique_ptr<TOutputFile> TWinExtractHost::OpenOutput(const std::string& path, bool append, bool& existed) {
  return OpenOutputFile(path, append ? OPEN_ALWAYS : CREATE_ALWAYS, append, existed);
}

std::unique_ptr<TOutputFile> TWinExtractHost::OpenOutputFile(const std::string& path, unsigned long disposition,
                                                             bool append, bool& existed) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  existed = GetLastError() == ERROR_ALREADY_EXISTS;  // OPEN_ALWAYS and CREATE_ALWAYS say so on success
  if (h == INVALID_HANDLE_VALUE) {
    existed = GetLastError() == ERROR_FILE_EXISTS;  // CREATE_NEW met a file
    return nullptr;
  }
  if (append) {
    LARGE_INTEGER zero{};
    if (!SetFilePointerEx(h, zero, nullptr, FILE_END)) {
      CloseHandle(h);
      return nullptr;
    }
  }
  return std::make_unique<TWinOutput>(h);
}

bool TWinExtractHost::FileExists(const std::string& path) { return ::FileExists(path); }

uint64_t TWinExtractHost::FileSize(const std::string& path) {
  const int64_t size = FileSizeByName(path);
  return size > 0 ? static_cast<uint64_t>(size) : 0;
}

uint32_t TWinExtractHost::FileDate(const std::string& path) { return FileDosDateTime(path); }

bool TWinExtractHost::CreateFolder(const std::string& dir) {
  if (dir.empty()) {
    // What creating a folder without a name reports.
    CreateDirectoryA("", nullptr);
    return false;
  }
  return CreateFolderTree(dir);
}

void TWinExtractHost::RemoveFile(const std::string& path) { DeleteFileA(path.c_str()); }

double TWinExtractHost::DiskFreeSpace(const std::string& path) { return ::DiskFreeSpace(path); }

std::string TWinExtractHost::LastErrorText() { return ::LastErrorText(); }

bool TWinExtractHost::LastErrorIsDiskFull() {
  const DWORD code = GetLastError();
  return code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL;
}

// Only the dispatch: a yield of the processor after every piece would hand
// it to whatever else is runnable, many times a second.
void TWinExtractHost::PumpMessages() {
  // The extraction offers the messages a turn after every piece it reads or
  // writes, thousands of times a second; a look at an empty queue is not
  // free (under Wine it is a round trip to its server), and a window that
  // answers within a few milliseconds is as live as one that answers at once.
  const int64_t now = ::MilliTicks();
  if (now - lastPump_ < PumpIntervalMs && now >= lastPump_) return;
  lastPump_ = now;
  DispatchPendingMessages();
}

void TWinExtractHost::WaitWithMessages(uint64_t milliseconds) {
  ::WaitWithMessages(0, static_cast<int64_t>(milliseconds));
}

void TWinExtractHost::ShowError(const std::string& text) { ::ShowError(0, text, "", "", 0); }

void TWinExtractHost::Log(const std::string& line) { ::Log(line); }

uint64_t TWinExtractHost::MilliTicks() { return static_cast<uint64_t>(::MilliTicks()); }

uint32_t TWinExtractHost::ProcessId() { return GetCurrentProcessId(); }

void TWinExtractHost::RefuseAutoPlay() { SetAutoPlaySuppression(true); }

void TWinExtractHost::EjectMedia(const std::string& path) {
  const bool ejected = EjectCD(path);
  DebugChannel() << GetCurrentProcessId() << " ==== EjectCD(" << path << ")=" << BoolText(ejected) << std::endl;
}

bool TWinExtractHost::AskForDisk(const std::string& text, const TVolumePrompt& prompt) {
  return AskOkCancel(0, text, prompt.caption, prompt.buttons, prompt.charset);
}
