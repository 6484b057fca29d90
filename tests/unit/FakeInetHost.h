// A fake network, file system and thread for the download routines: a
// server whose answer, body and failures a test (or the fuzzer) sets, files
// held in memory (matched by masks as the system does, letter case ignored
// and "NAME.*" matching NAME itself), and a clock that moves 3 ms a look.
// Every call is recorded.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/Utils.h"
#include "net/InetHTTP.h"

// The byte at position i of a generated body.
inline char BodyByte(int64_t i) { return static_cast<char>(i * 7 + i / 4099); }

// What the fake server answers and how it sends the body.
struct FakeServer {
  bool internet = true;   // OpenInternet works
  bool reachable = true;  // OpenUrl works
  int status = 200;
  std::string statusText = "OK";
  std::string lengthHeader;  // empty: none
  uint32_t lastModified = 0;
  int64_t bodySize = 0;      // the bytes it sends: body when set, else BodyByte(i)
  std::string body;
  int64_t failReadAt = -1;   // a read fails once this many bytes are out
  std::vector<uint32_t> pieces = {65536};  // bytes available at each look, in turn
  std::function<void(int64_t sent)> afterRead;  // runs after every read
};

struct FakeFile {
  std::string bytes;  // kept while small
  int64_t size = 0;
  bool big = false;
};

class FakeHost : public TInetHost {
 public:
  FakeServer server;
  std::map<std::string, FakeFile> files;  // by full path
  bool failCreate = false, failClose = false, failMove = false;
  int64_t failWriteAt = -1;  // a write fails once the file would pass this size
  std::vector<std::string> calls;
  uint64_t ticks = 1000;
  int reads = 0;
  std::vector<uint32_t> asked;  // the size of every read
  std::vector<HWND__*> shown;
  std::vector<std::string> logs;

  void PreliminaryRequest(const std::string& url) override { calls.push_back("preliminary HEAD " + url); }
  bool OpenInternet(const std::string& agent) override {
    calls.push_back("open " + agent);
    return server.internet;
  }
  void SetTimeOuts(uint32_t ms) override { calls.push_back("timeouts " + std::to_string(ms)); }
  std::unique_ptr<TInetRequest> OpenUrl(const std::string& url, bool headOnly) override;
  void CloseInternet() override { calls.push_back("close"); }
  std::string NetworkErrorText() override { return "The connection was reset"; }

  std::vector<std::string> FindFiles(const std::string& mask) override {
    const std::string stem = UpperCase(mask.substr(0, mask.size() - 2));  // "NAME.*"
    std::vector<std::string> names;
    for (const auto& f : files) {
      const std::string path = UpperCase(f.first);
      if (path == stem || path.rfind(stem + ".", 0) == 0) names.push_back(f.first.substr(f.first.rfind('\\') + 1));
    }
    return names;
  }
  std::unique_ptr<TInetFile> CreateOutput(const std::string& path) override;
  int64_t FileSize(const std::string& path) override {
    const auto f = files.find(path);
    return f == files.end() ? -1 : f->second.size;
  }
  bool RemoveFile(const std::string& path) override {
    calls.push_back("remove " + path);
    return files.erase(path) > 0;
  }
  bool MoveOnto(const std::string& from, const std::string& to) override {
    if (failMove || !files.count(from)) return false;
    files[to] = files[from];
    files.erase(from);
    return true;
  }
  std::string LastErrorText() override { return "The disk is full"; }

  void ShowOwner(HWND__* window) override { shown.push_back(window); }
  void PumpMessages() override {}
  uint64_t MilliTicks() override { return ticks += 3; }
  void Log(const std::string& line) override { logs.push_back(line); }
  uint32_t ProcessId() override { return 4242; }

  std::string Content(const std::string& path) const {
    const auto f = files.find(path);
    return f == files.end() ? "<none>" : f->second.big ? "<big>" : f->second.bytes;
  }
};

class FakeRequest : public TInetRequest {
 public:
  FakeRequest(FakeHost& host, bool head) : host_(host), head_(head) {}
  ~FakeRequest() override { host_.calls.push_back("close request"); }
  int StatusCode() override { return host_.server.status; }
  std::string StatusText() override { return host_.server.statusText; }
  std::string ContentLengthText() override { return host_.server.lengthHeader; }
  uint32_t LastModified() override { return host_.server.lastModified; }

  bool DataAvailable(uint32_t& count) override {
    const std::vector<uint32_t>& pieces = host_.server.pieces;
    const uint32_t piece = pieces.empty() ? 65536 : pieces[looks_++ % pieces.size()];
    count = static_cast<uint32_t>(std::min<int64_t>(Left(), piece));
    return true;
  }

  bool Read(void* buffer, uint32_t size, uint32_t& got) override {
    ++host_.reads;
    host_.asked.push_back(size);
    const FakeServer& s = host_.server;
    if (s.failReadAt >= 0 && sent_ >= s.failReadAt) return false;
    got = static_cast<uint32_t>(std::min<int64_t>(Left(), size));
    char* out = static_cast<char*>(buffer);
    if (!s.body.empty()) {
      std::copy_n(s.body.data() + sent_, got, out);
    } else if (s.bodySize <= (1 << 20)) {  // larger bodies only count
      for (uint32_t i = 0; i < got; ++i) out[i] = BodyByte(sent_ + i);
    }
    sent_ += got;
    if (s.afterRead) s.afterRead(sent_);
    return true;
  }

 private:
  int64_t Left() const {
    if (head_) return 0;
    const FakeServer& s = host_.server;
    return (s.body.empty() ? s.bodySize : static_cast<int64_t>(s.body.size())) - sent_;
  }

  FakeHost& host_;
  bool head_;
  int64_t sent_ = 0;
  size_t looks_ = 0;
};

class FakeOutput : public TInetFile {
 public:
  FakeOutput(FakeHost& host, std::string path) : host_(host), path_(std::move(path)) {}
  bool Write(const void* data, uint32_t n) override {
    FakeFile& f = host_.files[path_];
    if (host_.failWriteAt >= 0 && f.size + n > host_.failWriteAt) return false;
    f.size += n;
    f.big = f.big || f.size > (1 << 20);
    if (!f.big) f.bytes.append(static_cast<const char*>(data), n);
    return true;
  }
  bool Close() override { return !host_.failClose; }

 private:
  FakeHost& host_;
  std::string path_;
};

inline std::unique_ptr<TInetRequest> FakeHost::OpenUrl(const std::string& url, bool headOnly) {
  calls.push_back(std::string(headOnly ? "HEAD " : "GET ") + url);
  if (!server.reachable) return nullptr;
  return std::make_unique<FakeRequest>(*this, headOnly);
}

inline std::unique_ptr<TInetFile> FakeHost::CreateOutput(const std::string& path) {
  if (failCreate) return nullptr;
  files[path] = FakeFile();
  return std::make_unique<FakeOutput>(*this, path);
}
