// InetHTTP, portable part: the rules, the error texts, the abort flag and the
// download and size query over a TInetHost. See InetHTTP.h.
#include "net/InetHTTP.h"

#include <algorithm>
#include <limits>

#include "common/Utils.h"
#include "net/BytesRate.h"
#include "ui/VelProgBar.h"

namespace {

// A plain bool, read and written on the main thread. The download runs on that thread too and
// pumps messages between reads, so a close handled there can set it, and ReadBody sees it after
// the current read.
bool g_downloadAbort = false;  // main thread only

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsSchemeChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsDigit(c) || c == '+' || c == '-' || c == '.';
}

// StatusCode gives 0 when the answer carries no status, and that counts as success here.
bool IsSuccessStatus(int status) { return status == 0 || (status >= 200 && status <= 299); }

// The session of one routine, closed on every way out.
class InternetSession {
 public:
  // Built only after OpenInternet succeeded, so CloseInternet runs once for each opened session,
  // whichever return leaves the routine.
  explicit InternetSession(TInetHost& host) : host_(host) {}
  ~InternetSession() { host_.CloseInternet(); }
  InternetSession(const InternetSession&) = delete;
  InternetSession& operator=(const InternetSession&) = delete;

 private:
  TInetHost& host_;
};

// The next read's size after got bytes came in milliseconds.
uint32_t NextReadSize(uint32_t size, uint32_t got, uint64_t milliseconds) {
  // Aims at about ReadTargetMs worth of bytes at the speed just seen, at most twice the last size,
  // then clamped. 8192 bytes in 20 ms want 102400, capped to 16384; 8192 bytes in 1000 ms want
  // 2048, raised to 8192. A read of 0 ms counts as 1 ms.
  const uint64_t wanted = static_cast<uint64_t>(got) * ReadTargetMs / std::max<uint64_t>(milliseconds, 1);
  return static_cast<uint32_t>(Clamp64(static_cast<int64_t>(std::min<uint64_t>(wanted, 2ull * size)), SmallestRead,
                                       LargestRead));
}

// Only names that IsDownloadLeftover accepts are removed, so the target and target.bak survive.
// Temporary files left by failed downloads of this target go here.
void DeleteDownloadLeftovers(TInetHost& host, const std::string& target) {
  const std::string folder = FolderPart(target);
  const std::string name = FileNamePart(target);
  for (const std::string& found : host.FindFiles(target + ".*"))
    if (IsDownloadLeftover(name, found)) host.RemoveFile(folder + found);
}

// One download from the opened session on; the error text, empty on success.
class Transfer {
 public:
  // Holds references to host and data, so it must not outlive them. Its counters start at zero
  // only here, so each download uses a new Transfer.
  Transfer(TInetHost& host, const std::string& url, const std::string& target, std::string& data, TProgBar* bar,
           int64_t maxBytes)
      : host_(host), url_(url), file_(UrlFileName(url)), target_(target), data_(data), bar_(bar), maxBytes_(maxBytes) {}

  std::string Run(HWND__* window) {
    auto request = host_.OpenUrl(UrlWithScheme(url_), false);
    if (!request) return OpenUrlError(url_, host_.NetworkErrorText());
    const int status = request->StatusCode();
    length_ = ParseContentLength(request->ContentLengthText());
    const uint32_t stamp = request->LastModified();
    // Checked before the general status test, so a 404 or 410 gets the not-found text; an
    // announced length of 0 is reported the same way.
    if (status == 404 || status == 410 || length_ == 0) return FileNotFoundError(url_);
    if (!IsSuccessStatus(status))
      return Failed("the server answered " + std::to_string(status) + " " + Trim(request->StatusText()));
    // Without a length nothing can tell a whole body from a cut one.
    if (length_ < 0) return Failed("the server announced no length");
    // Both caps are checked before data reserves length_ bytes or a file is made.
    if (target_.empty() && length_ > MemoryDownloadCap)
      return Failed("the server announced " + std::to_string(length_) + " bytes, more than the " +
                    std::to_string(MemoryDownloadCap) + " a text may have");
    if (maxBytes_ >= 0 && length_ > maxBytes_)
      return Failed("the server announced " + std::to_string(length_) + " bytes, more than the " +
                    std::to_string(maxBytes_) + " expected");

    if (reinterpret_cast<uintptr_t>(window) > 10) host_.ShowOwner(window);
    if (!target_.empty()) {
      // The name depends on length and date, so a changed file on the server gets a new temporary
      // name; leftovers of earlier attempts are removed first.
      temp_ = DownloadTempName(target_, length_, stamp);
      DeleteDownloadLeftovers(host_, target_);
      out_ = host_.CreateOutput(temp_);
      if (!out_) return Failed("cannot write " + temp_ + ": " + host_.LastErrorText());
    } else {
      data_.reserve(static_cast<size_t>(length_));
    }
    chunk_ = DownloadChunkSize(length_);
    if (bar_) bar_->SetProgress(1, DownloadBarMaximum(length_));
    // KB above 100 KB, MB above 10 MB. The rate reads the host's clock, so a fake host controls
    // time; capturing this holds because rate lives only inside Run.
    TBytesRate rate(length_ > 102400, length_ > 10485760, [this] { return static_cast<uint32_t>(host_.MilliTicks()); });
    if (bar_) host_.PumpMessages();

    std::string error = ReadBody(*request, rate);
    // ReadBody returns empty when it stops for an abort, so the abort text is set here and also
    // takes precedence over any other error.
    if (DownloadAborted()) error = DownloadAbortedError;
    // A body that ended early, with a read of 0 bytes before length_, fails here.
    if (error.empty() && total_ != length_)
      error = Failed("the server sent " + std::to_string(total_) + " of " + std::to_string(length_) + " bytes");
    if (out_) {
      // The reason is taken right after Close, before other calls can change it, and the file is
      // released before the size check and the move. On failure the temporary file stays, and the
      // next download of this target removes it.
      const bool closed = out_->Close();
      const std::string why = closed ? std::string() : host_.LastErrorText();
      out_.reset();
      if (error.empty() && !closed) error = Failed("cannot write " + temp_ + ": " + why);
      if (error.empty() && host_.FileSize(temp_) != length_)
        error = Failed(temp_ + " does not hold " + std::to_string(length_) + " bytes");
      if (error.empty() && !host_.MoveOnto(temp_, target_))
        error = Failed("cannot replace " + target_ + ": " + host_.LastErrorText());
    }
    return error;
  }

 private:
  std::string Failed(const std::string& reason) const { return DownloadError(file_, reason); }

  // Reads until the body ends, a read fails, a write fails or the abort flag
  // is set. A read waits until it has all it asked for, so its size follows
  // the speed: about ReadTargetMs worth of bytes, between SmallestRead and
  // LargestRead, growing at most twofold a read. At the smallest size a read
  // asks only for what has already arrived, so however slow the server the
  // abort flag is seen as soon as the next bytes are in.
  std::string ReadBody(TInetRequest& request, TBytesRate& rate) {
    std::vector<char> buffer(LargestRead);
    uint32_t size = SmallestRead;
    for (;;) {
      host_.PumpMessages();
      const uint64_t started = host_.MilliTicks();
      uint32_t ask = size, got = 0;
      // When DataAvailable reports 0, the whole size is still asked for, and a read of 0 bytes
      // ends the loop below.
      if (size <= SmallestRead) {
        uint32_t available = 0;
        if (!request.DataAvailable(available)) return Failed(host_.NetworkErrorText());
        if (available > 0) ask = std::min(available, size);
      }
      if (!request.Read(buffer.data(), ask, got)) return Failed(host_.NetworkErrorText());
      size = NextReadSize(size, got, host_.MilliTicks() - started);
      if (got > 0) {
        total_ += got;
        // Checked before the bytes are stored, so neither the file nor data gets more than the
        // announced length.
        if (total_ > length_)
          return Failed("the server sent more than the " + std::to_string(length_) + " bytes it announced");
        if (out_) {
          if (!out_->Write(buffer.data(), got)) return Failed("cannot write " + temp_ + ": " + host_.LastErrorText());
        } else {
          data_.append(buffer.data(), got);
        }
      }
      // Called on every read, including one of 0 bytes, so the rate window sees each read; only
      // reads that brought bytes reach the bar.
      const std::string text = rate.ProgressText(length_, total_, got);
      if (got > 0) ReportProgress(text);
      if (got == 0 || DownloadAborted()) return std::string();
    }
  }

  // The bar moves one step per chunk's worth of bytes, as with one read per
  // chunk, but hears of it at most every BarReportIntervalMs and at the end.
  void ReportProgress(const std::string& text) {
    if (!bar_) return;
    // Steps owed are whole chunks since the last report. Length 100000 gives chunk 8192 and a bar
    // up to 14; after 20000 bytes ChunksDone is 3, so 3 steps go over in one call. The interval
    // never holds back the first report or one that completes the body.
    const int64_t owed = ChunksDone(total_, chunk_) - stepsShown_;
    const uint64_t now = host_.MilliTicks();
    if (owed <= 0 || (total_ < length_ && reported_ && now - lastReport_ < BarReportIntervalMs)) return;
    bar_->SetProgressText(text, owed);
    stepsShown_ += owed;
    lastReport_ = now;
    reported_ = true;
  }

  TInetHost& host_;
  const std::string url_;
  const std::string file_;
  const std::string target_;
  std::string& data_;
  TProgBar* bar_;
  const int64_t maxBytes_;
  std::string temp_;
  std::unique_ptr<TInetFile> out_;
  int64_t length_ = -1;
  int64_t chunk_ = 1;
  int64_t total_ = 0;
  int64_t stepsShown_ = 0;
  uint64_t lastReport_ = 0;
  bool reported_ = false;
};

}  // namespace

// --- the rules ---------------------------------------------------------------------

bool HasUrlScheme(const std::string& url) {
  const size_t colon = url.find("://");
  if (colon == std::string::npos || colon == 0) return false;
  const char first = url[0];
  if (!((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z'))) return false;
  return std::all_of(url.begin(), url.begin() + static_cast<std::ptrdiff_t>(colon), IsSchemeChar);
}

std::string UrlWithScheme(const std::string& url) { return HasUrlScheme(url) ? url : "http://" + url; }

std::string UrlFileName(const std::string& url) {
  const std::string path = ReplaceChar(url, '/', '\\');
  const size_t slash = path.rfind('\\');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

int64_t ParseContentLength(const std::string& text) {
  const std::string t = Trim(text);
  if (t.empty()) return -1;
  int64_t value = 0;
  for (char c : t) {
    // A sign or an inner blank makes the text invalid: "+5" and "1 2" give -1.
    if (!IsDigit(c)) return -1;
    const int digit = c - '0';
    // value * 10 + digit stays within the maximum exactly when value is at most (max - digit) /
    // 10, so this is tested before multiplying.
    if (value > (std::numeric_limits<int64_t>::max() - digit) / 10) return -1;
    value = value * 10 + digit;
  }
  return value;
}

uint32_t DosDateTime(int year, int month, int day, int hour, int minute, int second) {
  if (year < 1980 || year > 2107 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 ||
      minute < 0 || minute > 59 || second < 0 || second > 59)
    return 0;
  // Years count from 1980 in 7 bits, then month in 4 and day in 5. The time packs hour in 5,
  // minute in 6 and second / 2 in 5: 12:30:10 gives 12 * 2048 + 30 * 32 + 5 = 25541.
  const uint32_t date = static_cast<uint32_t>((year - 1980) << 9 | month << 5 | day);
  const uint32_t time = static_cast<uint32_t>(hour << 11 | minute << 5 | second / 2);
  return date << 16 | time;
}

std::string DownloadTempName(const std::string& target, int64_t contentLength, uint32_t stamp) {
  // Only the low 32 bits of the length take part and the sum wraps, so the decimal form has at
  // most ten digits, as IsDownloadLeftover expects: length 1000 and stamp 5 give target + ".1005".
  const uint32_t sum = static_cast<uint32_t>(static_cast<uint64_t>(contentLength)) + stamp;  // wraps
  return target + "." + std::to_string(sum);
}

bool IsDownloadLeftover(const std::string& targetName, const std::string& name) {
  const size_t n = targetName.size();
  if (targetName.empty() || name.size() < n + 2 || name.size() > n + 11 || name[n] != '.') return false;
  if (UpperCase(name.substr(0, n)) != UpperCase(targetName)) return false;  // file names ignore letter case
  return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(n + 1), name.end(), IsDigit);
}

// 100000 bytes give 8192 and 50 give 5; under 10 give 1, since the tenth is 0.
int64_t DownloadChunkSize(int64_t contentLength) { return Clamp64(contentLength / 10, 1, 8192); }

// A whole-number ceiling: 8192 bytes with chunk 8192 give 1, 8193 give 2, and 0 or less give 0.
int64_t ChunksDone(int64_t bytes, int64_t chunk) { return bytes <= 0 ? 0 : (bytes - 1) / chunk + 1; }

int64_t DownloadBarMaximum(int64_t contentLength) {
  // One more than the chunk count because the bar starts at 1.
  return ChunksDone(contentLength, DownloadChunkSize(contentLength)) + 1;
}

// --- the error texts ---------------------------------------------------------------

std::string WinINetInitError() { return "Unable to initialize \"WinINet.dll\""; }

std::string OpenUrlError(const std::string& url, const std::string& reason) {
  return "Unable to open Internet Connection: " + url + (reason.empty() ? std::string() : " (" + reason + ")");
}

std::string FileNotFoundError(const std::string& url) { return url + " --- File Not Found !"; }

std::string DownloadError(const std::string& file, const std::string& reason) {
  return file + " --- Error downloading file" + (reason.empty() ? std::string() : " (" + reason + ")");
}

std::string InetErrorName(uint32_t code) {
  static const struct {
    uint32_t code;
    const char* text;
  } kNames[] = {
      {12002, "the server did not answer in time"},
      {12005, "the address is not valid"},
      {12006, "the address has an unknown scheme"},
      {12007, "the server name cannot be resolved"},
      {12029, "cannot connect to the server"},
      {12030, "the connection was ended"},
      {12031, "the connection was reset"},
      {12037, "the server's certificate has expired"},
      {12038, "the server's certificate is for another name"},
      {12045, "the server's certificate is not from a trusted authority"},
      {12057, "the server's certificate could not be checked for revocation"},
      {12152, "the server's answer is not valid HTTP"},
      {12157, "the secure channel failed"},
      {12169, "the server's certificate is not valid"},
      {12170, "the server's certificate was revoked"},
      {12175, "the secure channel failed"},
  };
  for (const auto& n : kNames)
    if (n.code == code) return n.text;
  return std::string();
}

// --- the abort flag -------------------------------------------------------------------

void SetDownloadAbort(bool abort) { g_downloadAbort = abort; }

bool DownloadAborted() { return g_downloadAbort; }

// --- the routines ------------------------------------------------------------------------

void HTTP_DownloadFile_Incremental(TInetHost& host, HWND__* window, const std::string& url,
                                   const std::string& target, std::string& data, TProgBar* bar, std::string& error,
                                   int64_t maxBytes) {
  // Both outputs are cleared first, so a call never returns an earlier error or data.
  error.clear();
  data.clear();
  // The preliminary request runs before this routine's own session is opened.
  host.PreliminaryRequest(UrlWithScheme(url));
  if (!host.OpenInternet(AgentDownload)) {
    error = WinINetInitError();
  } else {
    // The session is closed when this block ends, before the log line below.
    InternetSession session(host);
    host.SetTimeOuts(InetTimeoutMs);
    error = Transfer(host, url, target, data, bar, maxBytes).Run(window);
  }
  if (error.empty()) return;
  // shrink_to_fit also releases the memory reserved for the announced length.
  data.clear();
  data.shrink_to_fit();
  host.Log(std::to_string(host.ProcessId()) + " HTTP_DownloadFile_Incremental: " + error);
}

int64_t HTTP_GetFileSize(TInetHost& host, const std::string& url) {
  host.PreliminaryRequest(UrlWithScheme(url));
  if (!host.OpenInternet(AgentSizeQuery)) return -1;
  InternetSession session(host);
  // A HEAD, so only the status and length are read. The early returns of -1 are not logged; an
  // error status or a missing length is logged as -1.
  auto request = host.OpenUrl(UrlWithScheme(url), true);
  if (!request) return -1;
  const int64_t size = IsSuccessStatus(request->StatusCode()) ? ParseContentLength(request->ContentLengthText()) : -1;
  host.Log("HTTP_GetFileSize=" + std::to_string(size) + "  " + url);
  return size;
}
