/*
 * Supplies the portable extraction host with C stdio and std::filesystem. Every package path goes
 * through HostPath before any file call. Output files are stdio streams whose close stamps the
 * modification time from an MS-DOS date. Error text and the disk-full test read errno as the last
 * call left it. Pumping and waiting only count and run the optional hook.
 */
#include "package/UnPackHost.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <sys/stat.h>

#ifdef _WIN32
#include <process.h>
#include <sys/utime.h>
#define STUB_GETPID _getpid
#else
#include <unistd.h>
#include <utime.h>
#define STUB_GETPID getpid
#endif

namespace fs = std::filesystem;

namespace {

// Owns the FILE. Close sets it to null so the destructor does not close it again; a file never
// closed, as when extraction stops early, is closed by the destructor.
class TStdioOutput : public TOutputFile {
 public:
  TStdioOutput(std::FILE* f, std::string path) : file_(f), path_(std::move(path)) {}
  ~TStdioOutput() override {
    if (file_) std::fclose(file_);
  }
  bool Write(const void* data, size_t n) override { return std::fwrite(data, 1, n, file_) == n; }
  bool Close(uint32_t dosDate) override {
    const bool ok = std::fclose(file_) == 0;
    file_ = nullptr;
    // The time is set only after a successful close, and utime's result is ignored, so the return
    // value speaks for the contents alone.
    if (ok && dosDate) {
      const int64_t t = TimeFromDosDateTime(dosDate);
      struct utimbuf times = {static_cast<time_t>(t), static_cast<time_t>(t)};
      utime(path_.c_str(), &times);
    }
    return ok;
  }

 private:
  std::FILE* file_;
  std::string path_;
};

}  // namespace

std::string HostPath(const std::string& path) {
#ifdef _WIN32
  return path;
#else
  std::string p = path;
  for (char& c : p)
    if (c == '\\') c = '/';
  return p;
#endif
}

// Local time; years before 1980 cannot be stored and give 0 (none). Seconds are halved, so an odd
// second rounds down. The year goes in 7 bits from bit 25, the month from bit 21 and the day from
// bit 16.
uint32_t DosDateTimeFromTime(int64_t unixTime) {
  const std::time_t t = static_cast<std::time_t>(unixTime);
  const std::tm* tm = std::localtime(&t);
  if (!tm || tm->tm_year < 80) return 0;
  const uint32_t date = static_cast<uint32_t>(((tm->tm_year - 80) << 9) | ((tm->tm_mon + 1) << 5) | tm->tm_mday);
  const uint32_t time = static_cast<uint32_t>((tm->tm_hour << 11) | (tm->tm_min << 5) | (tm->tm_sec / 2));
  return date << 16 | time;
}

int64_t TimeFromDosDateTime(uint32_t v) {
  std::tm tm{};
  tm.tm_year = static_cast<int>((v >> 25) & 0x7F) + 80;
  tm.tm_mon = static_cast<int>((v >> 21) & 0x0F) - 1;
  tm.tm_mday = static_cast<int>((v >> 16) & 0x1F);
  tm.tm_hour = static_cast<int>((v >> 11) & 0x1F);
  tm.tm_min = static_cast<int>((v >> 5) & 0x3F);
  tm.tm_sec = static_cast<int>((v & 0x1F) * 2);
  // -1 lets mktime decide daylight saving; mktime also normalizes fields out of range rather than
  // rejecting them.
  tm.tm_isdst = -1;
  return static_cast<int64_t>(std::mktime(&tm));
}

std::unique_ptr<TOutputFile> TPortableExtractHost::OpenOutput(const std::string& path, bool append, bool& existed) {
  const std::string p = HostPath(path);
  // Existence comes from a look made before the open.
  existed = FileExistsPortable(p);
  std::FILE* f = std::fopen(p.c_str(), append ? "ab" : "wb");
  if (!f) return nullptr;
  return std::make_unique<TStdioOutput>(f, p);
}

bool TPortableExtractHost::FileExists(const std::string& path) { return FileExistsPortable(HostPath(path)); }

uint64_t TPortableExtractHost::FileSize(const std::string& path) {
  struct stat st;
  return stat(HostPath(path).c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

uint32_t TPortableExtractHost::FileDate(const std::string& path) {
  struct stat st;
  return stat(HostPath(path).c_str(), &st) == 0 ? DosDateTimeFromTime(static_cast<int64_t>(st.st_mtime)) : 0;
}

bool TPortableExtractHost::CreateFolder(const std::string& dir) {
  // Sets ENOENT so LastErrorText has a reason to show.
  if (dir.empty()) {
    errno = ENOENT;
    return false;
  }
  std::error_code ec;
  fs::create_directories(HostPath(dir), ec);
  if (ec) errno = ec.value();
  // create_directories reports no error for a folder that already exists, so success means the
  // path is a directory afterwards; a file of that name fails.
  return !ec && fs::is_directory(HostPath(dir), ec);
}

void TPortableExtractHost::RemoveFile(const std::string& path) { std::remove(HostPath(path).c_str()); }

double TPortableExtractHost::DiskFreeSpace(const std::string& path) {
  std::error_code ec;
  fs::path p = fs::path(HostPath(path));
  while (!p.empty() && !fs::exists(p, ec)) p = p.parent_path();
  const fs::space_info s = fs::space(p.empty() ? fs::path(".") : p, ec);
  return ec ? 0.0 : static_cast<double>(s.available);
}

std::string TPortableExtractHost::LastErrorText() { return std::strerror(errno); }

bool TPortableExtractHost::LastErrorIsDiskFull() { return errno == ENOSPC; }

void TPortableExtractHost::PumpMessages() {
  ++pumps;
  if (onPump) onPump();
}

void TPortableExtractHost::WaitWithMessages(uint64_t milliseconds) {
  // Nothing sleeps; the requested time is only added up and can be read from waitedMs.
  waitedMs += milliseconds;
  PumpMessages();
}

void TPortableExtractHost::ShowError(const std::string& text) {
  errors.push_back(text);
  if (echo) std::fprintf(stderr, "error: %s\n", text.c_str());
}

void TPortableExtractHost::Log(const std::string& line) {
  log.push_back(line);
  if (echo) std::fprintf(stderr, "%s\n", line.c_str());
}

uint64_t TPortableExtractHost::MilliTicks() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

uint32_t TPortableExtractHost::ProcessId() { return static_cast<uint32_t>(STUB_GETPID()); }
