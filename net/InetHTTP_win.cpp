// InetHTTP, Win32 part: the TInetHost over WinINet, the kernel's file calls
// and the thread's message pump, and the routines without a host.
//
// WinINet is never imported: the library is loaded on first need from the
// system folder (a launcher runs from download folders, where a planted
// library of the same name must not be picked up) and every function is
// bound by name and cached until UnloadWinINet.
#include <windows.h>
#include <wininet.h>

#include <cstring>

#include "common/Files.h"
#include "common/Utils.h"
#include "common/VelDebug.h"
#include "net/InetHTTP.h"

namespace {

// --- the binding --------------------------------------------------------------------

enum WinINetFunction {
  // Each value indexes both kFunctionNames and g_functions, so a new entry must go before
  // kFunctionCount and its name must sit at the same place in kFunctionNames.
  kGetConnectedState,
  kOpen,
  kOpenUrl,
  kQueryInfo,
  kReadFile,
  kCloseHandle,
  kSetOption,
  kGetLastResponseInfo,
  kQueryDataAvailable,
  kCrackUrl,
  kConnect,
  kOpenRequest,
  kSendRequest,
  kFunctionCount
};

// The exported names in enum order; only the A forms are bound, so every string handed to WinINet
// here is a narrow char string.
const char* const kFunctionNames[kFunctionCount] = {
    "InternetGetConnectedState", "InternetOpenA",      "InternetOpenUrlA",
    "HttpQueryInfoA",            "InternetReadFile",   "InternetCloseHandle",
    "InternetSetOptionA",        "InternetGetLastResponseInfoA",
    "InternetQueryDataAvailable", "InternetCrackUrlA", "InternetConnectA",
    "HttpOpenRequestA",          "HttpSendRequestA"};

// Module state, main thread only.
HMODULE g_wininet = nullptr;
// Addresses indexed by WinINetFunction; null means not looked up yet or not found, and either case
// is looked up again on the next Bound.
void* g_functions[kFunctionCount] = {};

// The library is loaded once and its handle kept; a failed load leaves g_wininet null, so each
// later call tries again.
HMODULE WinINet() {
  if (!g_wininet) {
    const std::string path = SystemDir(true) + "WinINet.dll";
    // Error boxes are suppressed while loading so a missing or damaged library fails quietly
    // instead of stopping on a dialog; the previous mode is restored right after.
    const UINT previous = SetErrorMode(SEM_NOOPENFILEERRORBOX | SEM_FAILCRITICALERRORS);
    // Its own dependencies from the system folder too, where the system
    // can; older systems without that search refuse the flag.
    g_wininet = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    // The fallback still loads by full path, so the library itself comes from the system folder
    // even where its dependencies follow the ordinary search.
    if (!g_wininet) g_wininet = LoadLibraryA(path.c_str());
    SetErrorMode(previous);
  }
  return g_wininet;
}

// The function's address, or null when the library or the name is missing.
template <class Function>
Function* Bound(WinINetFunction f) {
  // Looked up on first use; the address goes through void* and is cast to the signature taken by
  // decltype from the WinINet declaration, so callers get a typed pointer and must check it for
  // null.
  if (!g_functions[f]) {
    const HMODULE library = WinINet();
    if (library) g_functions[f] = reinterpret_cast<void*>(GetProcAddress(library, kFunctionNames[f]));
  }
  return reinterpret_cast<Function*>(g_functions[f]);
}

// Null handles are skipped, and when InternetCloseHandle cannot be bound the handle is left open.
void CloseInternetHandle(HINTERNET handle) {
  if (!handle) return;
  if (auto close = Bound<decltype(InternetCloseHandle)>(kCloseHandle)) close(handle);
}

// An internet handle of any kind, closed when it goes.
class InternetHandle {
 public:
  // Takes ownership of h, which may be null for an empty handle.
  explicit InternetHandle(HINTERNET h = nullptr) : h_(h) {}
  ~InternetHandle() { CloseInternetHandle(h_); }
  InternetHandle(const InternetHandle&) = delete;
  InternetHandle& operator=(const InternetHandle&) = delete;
  // Moving leaves the source empty so only one object ever closes the handle.
  InternetHandle(InternetHandle&& other) noexcept : h_(other.h_) { other.h_ = nullptr; }
  // Swap rather than close-and-take: the old handle moves into other and is closed when other is
  // destroyed, which for a temporary on the right, as in session_ = InternetHandle(...), is the
  // end of that statement.
  InternetHandle& operator=(InternetHandle&& other) noexcept {
    std::swap(h_, other.h_);
    return *this;
  }
  HINTERNET get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }

 private:
  HINTERNET h_;
};

// PRECONFIG takes the proxy settings from the system configuration; null when the library or
// InternetOpenA is missing, leaving the caller's handle empty.
HINTERNET OpenSession(const char* agent) {
  auto open = Bound<decltype(InternetOpenA)>(kOpen);
  return open ? open(agent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0) : nullptr;
}

// Why the last WinINet call failed: its text from the library or the system,
// else our own name for it, else the server's last response, else the number.
std::string WinINetErrorText() {
  // Read before anything else, since FormatMessage, LocalFree and loading the library can
  // overwrite the thread's last error; 0 means nothing to report and gives an empty string.
  const DWORD code = GetLastError();
  if (code == 0) return std::string();
  char* buffer = nullptr;
  // With the library loaded its message table is searched as well as the system's, which covers
  // the WinINet codes; ALLOCATE_BUFFER makes FormatMessage allocate the text, freed with LocalFree
  // below.
  const DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                     FORMAT_MESSAGE_IGNORE_INSERTS | (g_wininet ? FORMAT_MESSAGE_FROM_HMODULE : 0),
                                 g_wininet, code, 0, reinterpret_cast<LPSTR>(&buffer), 0, nullptr);
  std::string text = n && buffer ? Trim(std::string(buffer, n)) : std::string();
  if (buffer) LocalFree(buffer);
  if (text.empty()) text = InetErrorName(code);
  if (text.empty()) {
    // The server's last response is asked for only when neither message table nor InetErrorName
    // knows the code; the buffer is zero-filled and cut at its first zero so even a full buffer
    // gives a bounded string.
    if (auto response = Bound<decltype(InternetGetLastResponseInfoA)>(kGetLastResponseInfo)) {
      char info[1024] = {};
      DWORD error = 0, size = sizeof info;
      if (response(&error, info, &size)) text = Trim(std::string(info, strnlen(info, sizeof info)));
    }
  }
  // Example: code 5 with text T gives "T, error 5"; with no text at all it gives "error 5".
  return text.empty() ? "error " + std::to_string(code) : text + ", error " + std::to_string(code);
}

// --- one request ----------------------------------------------------------------------

class WinInetRequest : public TInetRequest {
 public:
  // connection: the connection handle a HEAD was opened on (none for a GET).
  WinInetRequest(InternetHandle connection, InternetHandle request)
      : connection_(std::move(connection)), request_(std::move(request)) {}

  // FLAG_NUMBER makes HttpQueryInfoA write the code as a DWORD instead of text; 0 when the query
  // fails, which no real HTTP status uses.
  int StatusCode() override {
    DWORD code = 0, size = sizeof code;
    return Query(HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &code, size) ? static_cast<int>(code) : 0;
  }

  std::string StatusText() override { return QueryText(HTTP_QUERY_STATUS_TEXT); }

  // As text: the number form holds only 32 bits.
  std::string ContentLengthText() override { return QueryText(HTTP_QUERY_CONTENT_LENGTH); }

  // FLAG_SYSTEMTIME has the library parse the HTTP date into a SYSTEMTIME whose fields go to
  // DosDateTime as they are; 0 when the header is absent or cannot be parsed.
  uint32_t LastModified() override {
    SYSTEMTIME st = {};
    DWORD size = sizeof st;
    if (!Query(HTTP_QUERY_LAST_MODIFIED | HTTP_QUERY_FLAG_SYSTEMTIME, &st, size)) return 0;
    return DosDateTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
  }

  // The byte count WinINet reports as ready to read; on failure count is left untouched.
  bool DataAvailable(uint32_t& count) override {
    auto query = Bound<decltype(InternetQueryDataAvailable)>(kQueryDataAvailable);
    DWORD n = 0;
    if (!query || !query(request_.get(), &n, 0, 0)) return false;
    count = n;
    return true;
  }

  // True with got 0 is the end of the body, as InternetReadFile reports it; on failure got is left
  // unchanged.
  bool Read(void* buffer, uint32_t size, uint32_t& got) override {
    auto read = Bound<decltype(InternetReadFile)>(kReadFile);
    DWORD n = 0;
    if (!read || !read(request_.get(), buffer, size, &n)) return false;
    got = n;
    return true;
  }

 private:
  // size is a copy, so the length HttpQueryInfoA writes back is dropped; callers size their
  // buffers for the answer they expect.
  bool Query(DWORD what, void* buffer, DWORD size) {
    auto query = Bound<decltype(HttpQueryInfoA)>(kQueryInfo);
    return query && query(request_.get(), what, buffer, &size, nullptr);
  }

  std::string QueryText(DWORD what) {
    char text[256] = {};
    // One byte less than the buffer so the text always ends in a zero from the initializer; a
    // value longer than that makes the query fail and gives an empty string.
    return Query(what, text, sizeof text - 1) ? std::string(text) : std::string();
  }

  // Empty for a GET, where InternetOpenUrlA keeps its connection inside the request handle.
  InternetHandle connection_;
  InternetHandle request_;  // declared last: closed before its connection
};

// A HEAD of url on the session: it costs one round trip and moves no body.
std::unique_ptr<TInetRequest> OpenHead(HINTERNET session, const std::string& url) {
  // All four are bound up front so a missing function fails before any handle is opened.
  auto crack = Bound<decltype(InternetCrackUrlA)>(kCrackUrl);
  auto connect = Bound<decltype(InternetConnectA)>(kConnect);
  auto open = Bound<decltype(HttpOpenRequestA)>(kOpenRequest);
  auto send = Bound<decltype(HttpSendRequestA)>(kSendRequest);
  if (!crack || !connect || !open || !send) return nullptr;
  // Each buffer is as long as the whole URL plus a zero, so neither the path nor the extra info
  // can be cut; the lengths tell InternetCrackUrlA how much room there is.
  char host[INTERNET_MAX_HOST_NAME_LENGTH + 1] = {};
  std::string path(url.size() + 1, '\0'), extra(url.size() + 1, '\0');
  URL_COMPONENTSA parts = {};
  parts.dwStructSize = sizeof parts;
  parts.lpszHostName = host;
  parts.dwHostNameLength = sizeof host;
  parts.lpszUrlPath = &path[0];
  parts.dwUrlPathLength = static_cast<DWORD>(path.size());
  parts.lpszExtraInfo = &extra[0];
  parts.dwExtraInfoLength = static_cast<DWORD>(extra.size());
  // Flags 0: the URL is split as given, with escapes neither decoded nor added.
  if (!crack(url.c_str(), 0, 0, &parts)) return nullptr;
  const bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
  // Any scheme but http and https gives null.
  if (!secure && parts.nScheme != INTERNET_SCHEME_HTTP) return nullptr;
  // nPort is the port from the URL, or the scheme's default as InternetCrackUrlA fills it in.
  InternetHandle connection(connect(session, host, parts.nPort, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0));
  if (!connection) return nullptr;
  // Path and query string joined again, e.g. /dl/a.exe and ?v=2 give /dl/a.exe?v=2; c_str() cuts
  // each buffer at its first zero, dropping the unused room.
  const std::string object = std::string(path.c_str()) + extra.c_str();
  // The same cache rules as a GET in OpenUrl, plus SECURE for TLS when the scheme is https.
  const DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | (secure ? INTERNET_FLAG_SECURE : 0);
  InternetHandle request(open(connection.get(), "HEAD", object.empty() ? "/" : object.c_str(), nullptr, nullptr,
                              nullptr, flags, 0));
  // On any failure here the local handles close as the function returns, the request before the
  // connection by reverse declaration order.
  if (!request || !send(request.get(), nullptr, 0, nullptr, 0)) return nullptr;
  return std::make_unique<WinInetRequest>(std::move(connection), std::move(request));
}

// --- the temporary file -------------------------------------------------------------------

class WinInetFile : public TInetFile {
 public:
  explicit WinInetFile(HANDLE file) : file_(file) {}
  // Close's result is lost here; a caller that needs to know the file was fully written out calls
  // Close itself.
  ~WinInetFile() override { Close(); }

  bool Write(const void* data, uint32_t n) override {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
      DWORD written = 0;
      // WriteFile may write less than asked, so the loop goes on from where it stopped; a
      // zero-byte write counts as failure so the loop cannot spin forever.
      if (!WriteFile(file_, p, n, &written, nullptr) || written == 0) return false;
      p += written;
      n -= written;
    }
    return true;
  }

  bool Close() override {
    // A second Close does nothing and reports success, since the handle is marked invalid after
    // the first.
    if (file_ == INVALID_HANDLE_VALUE) return true;
    const bool ok = CloseHandle(file_) != FALSE;
    file_ = INVALID_HANDLE_VALUE;
    return ok;
  }

 private:
  HANDLE file_;
};

// --- the host ---------------------------------------------------------------------------------

class WinInetHost : public TInetHost {
 public:
  void PreliminaryRequest(const std::string& url) override {
    // A short session of its own, apart from session_, so this works before OpenInternet and
    // leaves the main session alone.
    InternetHandle session(OpenSession(AgentSizeQuery));
    if (session) OpenHead(session.get(), url);  // opened and closed at once
  }

  bool OpenInternet(const std::string& agent) override {
    // Any earlier session is closed by the move assignment; false when no session could be opened.
    session_ = InternetHandle(OpenSession(agent.c_str()));
    return static_cast<bool>(session_);
  }

  void SetTimeOuts(uint32_t milliseconds) override {
    // Nothing is set when InternetSetOptionA cannot be bound.
    auto set = Bound<decltype(InternetSetOptionA)>(kSetOption);
    if (!set) return;
    static const DWORD kOptions[] = {INTERNET_OPTION_CONNECT_TIMEOUT,      INTERNET_OPTION_RECEIVE_TIMEOUT,
                                     INTERNET_OPTION_SEND_TIMEOUT,         INTERNET_OPTION_RECEIVE_TIMEOUT,
                                     INTERNET_OPTION_SEND_TIMEOUT,         INTERNET_OPTION_DATA_RECEIVE_TIMEOUT,
                                     INTERNET_OPTION_DATA_SEND_TIMEOUT};
    // value is a fresh copy for each option because InternetSetOptionA takes it by pointer;
    // results are not checked, so an option that is refused keeps its old timeout.
    for (DWORD option : kOptions) {
      DWORD value = milliseconds;
      set(session_.get(), option, &value, sizeof value);
    }
  }

  std::unique_ptr<TInetRequest> OpenUrl(const std::string& url, bool headOnly) override {
    // A head-only request goes through OpenHead on the same session, since InternetOpenUrlA sends
    // a GET for http URLs.
    if (headOnly) return OpenHead(session_.get(), url);
    auto open = Bound<decltype(InternetOpenUrlA)>(kOpenUrl);
    if (!open) return nullptr;
    // Never from the cache and never into it: a second copy of a large file
    // in the cache would cost as much again in time and disk.
    InternetHandle request(open(session_.get(), url.c_str(), nullptr, 0,
                                INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE, 0));
    if (!request) return nullptr;
    // No connection handle to keep for a GET.
    return std::make_unique<WinInetRequest>(InternetHandle(), std::move(request));
  }

  // The old session moves into the temporary and is closed at the end of the statement.
  void CloseInternet() override { session_ = InternetHandle(); }

  std::string NetworkErrorText() override { return WinINetErrorText(); }

  // Names only, without the folder of mask; directories, '.' and '..' among them, are left out,
  // and the list is empty when nothing matches or the search fails.
  std::vector<std::string> FindFiles(const std::string& mask) override {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    const HANDLE find = FindFirstFileA(mask.c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(found.cFileName);
    } while (FindNextFileA(find, &found));
    FindClose(find);
    return names;
  }

  std::unique_ptr<TInetFile> CreateOutput(const std::string& path) override {
    // CREATE_ALWAYS empties any file already there; FILE_SHARE_READ lets others read it while it
    // is written; SEQUENTIAL_SCAN hints front-to-back use to the cache.
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    return std::make_unique<WinInetFile>(file);
  }

  // -1 for a missing path or a directory; e.g. high 1 and low 16 give 4294967312.
  int64_t FileSize(const std::string& path) override {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
      return -1;
    return static_cast<int64_t>(static_cast<uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow);
  }

  bool RemoveFile(const std::string& path) override { return DeleteFileClearingAttributes(path); }

  bool MoveOnto(const std::string& from, const std::string& to) override {
    // Replaces an existing target; WRITE_THROUGH makes the call return only once the move is on
    // disk.
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
  }

  std::string LastErrorText() override { return ::LastErrorText(); }

  void ShowOwner(HWND__* window) override { ::ShowWindow(window, SW_SHOW); }
  void PumpMessages() override { DispatchPendingMessages(); }
  uint64_t MilliTicks() override { return static_cast<uint64_t>(::MilliTicks()); }
  void Log(const std::string& line) override { ::Log(line); }
  uint32_t ProcessId() override { return GetCurrentProcessId(); }

 private:
  InternetHandle session_;
};

}  // namespace

// A new host per call, so its WinINet session lasts only for this download; the work is done by
// the overload that takes a host.
void HTTP_DownloadFile_Incremental(HWND__* window, const std::string& url, const std::string& target,
                                   std::string& data, TProgBar* bar, std::string& error, int64_t maxBytes) {
  WinInetHost host;
  HTTP_DownloadFile_Incremental(host, window, url, target, data, bar, error, maxBytes);
}

// As above: a host that lives only for this one query.
int64_t HTTP_GetFileSize(const std::string& url) {
  WinInetHost host;
  return HTTP_GetFileSize(host, url);
}

// reason is empty on success; when InternetGetConnectedState is missing or reports no connection,
// it holds LastErrorText at that moment.
bool IsInternetConnected(std::string& reason) {
  reason.clear();
  auto connected = Bound<decltype(InternetGetConnectedState)>(kGetConnectedState);
  DWORD flags = 0;
  if (connected && connected(&flags, 0)) return true;
  reason = LastErrorText();
  return false;
}

bool IsInternetConnected() {
  std::string reason;
  return IsInternetConnected(reason);
}

// The cached addresses are cleared before the library is freed so the next Bound loads it afresh
// instead of calling into freed memory.
void UnloadWinINet() {
  for (void*& f : g_functions) f = nullptr;
  if (g_wininet) FreeLibrary(g_wininet);
  g_wininet = nullptr;
}
