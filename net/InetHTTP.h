// InetHTTP: fetches one file (or one small text) over http or https with
// progress through a TProgBar, tells whether the machine is online and how
// large a file on a server is, and holds the download-abort flag the main
// window sets when it is closed.
//
// A file arrives in a temporary file beside its target, named after the
// server's length and date, and is moved onto the target only when it holds
// exactly the announced number of bytes: after any failure (abort, a short
// or failed read, no length, a failed write or move, an HTTP error status)
// the target keeps its old contents and the error text names the failure.
// A download into memory is for small texts and refuses more than
// MemoryDownloadCap.
//
// The routines are portable and reach the network, the files and the window
// system through a TInetHost, so they are tested natively against a fake.
// InetHTTP_win.cpp is the Win32 host: WinINet bound by name at run time,
// loaded from the system folder only, and the overloads without a host that
// the launcher and the agent call.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TProgBar;
struct HWND__;

// --- the rules ------------------------------------------------------------

// User agents: the request made before every download and size query (and
// the size query itself), and the download.
constexpr char AgentSizeQuery[] = "HTTP_Connect_2";
constexpr char AgentDownload[] = "HTTP_Connect_3";
// Time-out of every wait of a download, in ms.
constexpr uint32_t InetTimeoutMs = 180000;
// A download into memory holds at most this much.
constexpr int64_t MemoryDownloadCap = 16 * 1048576;
// Read sizes: a read lasts about ReadTargetMs at the speed seen so far, so
// a download runs at wire speed and a slow server cannot hold a read (and
// with it an abort) for long; at the smallest size a read takes only what
// has arrived.
constexpr uint32_t SmallestRead = 8192;
constexpr uint32_t LargestRead = 1048576;
constexpr uint64_t ReadTargetMs = 250;
// The bar hears of progress at most this often (and at the end).
constexpr uint64_t BarReportIntervalMs = 50;

// The url as it is when it has a scheme ("name://" at its start), else with
// "http://" in front.
bool HasUrlScheme(const std::string& url);
std::string UrlWithScheme(const std::string& url);
// The name a download's messages use: the last element of the url after
// every "/" has been turned into "\".
std::string UrlFileName(const std::string& url);
// A Content-Length header's value (blanks around allowed), or -1 when it is
// missing, not a number or beyond 64 bits.
int64_t ParseContentLength(const std::string& text);
// The packed DOS date-time (date in the high word, time in the low, seconds
// halved), 0 for a date it cannot hold.
uint32_t DosDateTime(int year, int month, int day, int hour, int minute, int second);
// target + "." + the decimal form of (length + stamp) as a 32-bit sum.
std::string DownloadTempName(const std::string& target, int64_t contentLength, uint32_t stamp);
// Whether a file name (no folder) is a leftover of an earlier download of the
// target named targetName: that name, ".", and one to ten digits. The target
// itself, and names like target.bak, are not.
bool IsDownloadLeftover(const std::string& targetName, const std::string& name);
// The bar's unit: a tenth of the length, 1 to 8,192 bytes; the bar runs from
// 1 to ceil(length / chunk) + 1 and moves one step per chunk's worth.
int64_t DownloadChunkSize(int64_t contentLength);
int64_t DownloadBarMaximum(int64_t contentLength);
int64_t ChunksDone(int64_t bytes, int64_t chunk);  // ceil(bytes / chunk)

// --- the error texts ----------------------------------------------------------

std::string WinINetInitError();                                          // Unable to initialize "WinINet.dll"
std::string OpenUrlError(const std::string& url, const std::string& reason);  // Unable to open Internet Connection: URL
std::string FileNotFoundError(const std::string& url);                   // URL --- File Not Found !
std::string DownloadError(const std::string& file, const std::string& reason);  // FILE --- Error downloading file (REASON)
constexpr char DownloadAbortedError[] = "Download Aborted";
// A short text for the WinINet errors a download meets most (a refused
// certificate, a reset connection, ...), "" for others.
std::string InetErrorName(uint32_t code);

// --- the abort flag -------------------------------------------------------------

// Callers clear it before a download; the main window sets it when closed.
// A running download stops after its current read.
void SetDownloadAbort(bool abort);
bool DownloadAborted();

// --- what the routines need from their surroundings ------------------------------------

// One request, closed when destroyed.
class TInetRequest {
 public:
  virtual ~TInetRequest() = default;
  virtual int StatusCode() = 0;  // 0 when the answer carries none
  virtual std::string StatusText() = 0;
  virtual std::string ContentLengthText() = 0;  // as sent; empty without the header
  virtual uint32_t LastModified() = 0;          // DOS date-time, 0 without a valid date
  // Waits for body bytes; count is how many can be read without waiting,
  // 0 at the end of the body.
  virtual bool DataAvailable(uint32_t& count) = 0;
  virtual bool Read(void* buffer, uint32_t size, uint32_t& got) = 0;
};

// The temporary file being written, closed when destroyed.
class TInetFile {
 public:
  virtual ~TInetFile() = default;
  virtual bool Write(const void* data, uint32_t n) = 0;
  virtual bool Close() = 0;  // true when every byte reached the file
};

class TInetHost {
 public:
  virtual ~TInetHost() = default;

  // The network. One session is open from OpenInternet to CloseInternet.
  // The preliminary request: a HEAD of the url with the agent
  // "HTTP_Connect_2" in a session of its own; nothing of it is read.
  virtual void PreliminaryRequest(const std::string& url) = 0;
  virtual bool OpenInternet(const std::string& agent) = 0;
  virtual void SetTimeOuts(uint32_t milliseconds) = 0;
  // A GET, never from a cache (or a HEAD); null when it cannot be opened.
  virtual std::unique_ptr<TInetRequest> OpenUrl(const std::string& url, bool headOnly) = 0;
  virtual void CloseInternet() = 0;
  // Why the last network call failed: the system's text, else the server's
  // last response; may be empty.
  virtual std::string NetworkErrorText() = 0;

  // Files; paths use '\'.
  virtual std::vector<std::string> FindFiles(const std::string& mask) = 0;  // names of matching files
  virtual std::unique_ptr<TInetFile> CreateOutput(const std::string& path) = 0;  // made empty; null: failed
  virtual int64_t FileSize(const std::string& path) = 0;                      // -1: no such file
  virtual bool RemoveFile(const std::string& path) = 0;
  // Moves from onto to in one step, replacing to; to stays as it was on failure.
  virtual bool MoveOnto(const std::string& from, const std::string& to) = 0;
  virtual std::string LastErrorText() = 0;  // why the last file call failed

  // The single thread's surroundings.
  virtual void ShowOwner(HWND__* window) = 0;
  virtual void PumpMessages() = 0;  // what is pending, without sleeping
  virtual uint64_t MilliTicks() = 0;
  virtual void Log(const std::string& line) = 0;
  virtual uint32_t ProcessId() = 0;
};

// --- the routines ------------------------------------------------------------------

// Downloads url to target, or into data when target is empty. window (a
// value of 10 or less is none) is shown when the transfer starts; bar (may
// be null) gets the start and one step per chunk's worth. error is empty on
// success; after a failure data is empty and the target untouched. With
// maxBytes of 0 or more a server announcing more is refused before a byte
// is read (a text is refused above MemoryDownloadCap in any case).
void HTTP_DownloadFile_Incremental(TInetHost& host, HWND__* window, const std::string& url,
                                   const std::string& target, std::string& data, TProgBar* bar, std::string& error,
                                   int64_t maxBytes = -1);
// The length the server announces for url (a HEAD), -1 when it announces
// none, answers with an error status or cannot be reached.
int64_t HTTP_GetFileSize(TInetHost& host, const std::string& url);

// Win32 (InetHTTP_win.cpp): the same over WinINet.
void HTTP_DownloadFile_Incremental(HWND__* window, const std::string& url, const std::string& target,
                                   std::string& data, TProgBar* bar, std::string& error, int64_t maxBytes = -1);
int64_t HTTP_GetFileSize(const std::string& url);
// InternetGetConnectedState; when it says no, reason is the system's text.
bool IsInternetConnected(std::string& reason);
bool IsInternetConnected();
// Frees WinINet once the main loop has ended; a later call loads it again.
void UnloadWinINet();
