// A made-up machine for the update agent's unit tests: files are real (in a
// test's temporary folder, '\' read as the host's separator), everything
// else is scripted: a web of urls and bodies, the user's answers, the
// product's program, the setup engine, the registry and the tick count.
// Every call the agent makes is recorded in order in `events`.
#pragma once

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "autoupdate/AgentHost.h"
#include "common/Utils.h"

// Implements TAgentHost from public fields that a test sets before the run, and records the
// agent's calls into the vectors and counters the test reads afterwards. File calls act on real
// files through Native. Calls that fail store their reason through Fail, and LastErrorText returns
// it.
class FakeAgentHost : public TAgentHost {
 public:
  // One message box. Its kind tells whether AskYesNo, ShowAttention or ShowError showed it.
  struct Box {
    std::string kind;  // "ask", "attention", "error"
    uintptr_t mode;
    std::string text;
    std::string caption;
  };
  // The arguments of one ExtractAndRunEngine call.
  struct EngineCall {
    std::string tempDir, package, agentName, parameters;
    bool foreground;
  };
  // The arguments of one Download call. A negative maxBytes means no limit.
  struct DownloadCall {
    std::string url, target;
    int64_t maxBytes;
    bool showWindow;
  };

  // Scripted surroundings.
  uint32_t ticks = 100000;
  // TodayText returns this text unchanged.
  std::string today = "05-MAR-2024";
  // Name to value. ReadAgentRegistry gives the caller's default for names not present.
  std::map<std::string, std::string> registry;
  std::string agentDir;
  std::string agentExe = "ProdAgent.exe";
  std::string updateUrl = "http://updates.example/prod";
  std::string ownToken = "PRODUCT-TOKEN";
  // Handed back through OwnUpdateToken's out parameter with the token.
  bool ownTokenDamaged = false;
  std::string infoKey;  // configuration field 5
  bool connected = true;
  std::string offlineReason;
  std::map<std::string, std::string> web;  // url -> body
  // AskYesNo takes one answer from the front per box.
  std::deque<bool> answers;                // for AskYesNo; "yes" when empty
  // Runs after the box is recorded and before the box call returns, so a test can change ticks or
  // other fields while the agent waits on the box.
  std::function<void(const Box&)> onBox;   // runs inside a box (nested ticks, commands)
  bool informShown = true;
  // Each ShutDownRunningProgram returns this value unchanged.
  ShutDownResult shutDown{"C:\\Program Files\\Product\\App.exe", true, ShutDownEnd::Ended};
  // What ExtractAndRunEngine returns, after duringEngine has run.
  bool engineReports = true;
  std::function<void()> duringEngine;  // what the engine does
  // When false, StartProgram or HoldFile fails and leaves "cannot start" or "in use" in lastError.
  bool startWorks = true;
  bool holdWorks = true;
  bool developer = false;

  // What the agent did.
  std::vector<std::string> events;
  std::vector<Box> boxes;
  std::vector<EngineCall> engines;
  std::vector<DownloadCall> downloads;
  std::vector<std::string> started;
  std::vector<std::pair<int, intptr_t>> notifications;
  std::vector<std::string> logLines;
  std::vector<std::string> informTexts;
  int quits = 0;
  int destroys = 0;
  int shutDowns = 0;
  int progressSteps = 0;

  // Turns '\' into '/' so the Windows-style paths the agent builds name files in the test's folder
  // on the host.
  static std::filesystem::path Native(const std::string& path) { return ReplaceChar(path, '\\', '/'); }
  static void WriteFile(const std::string& path, const std::string& data) {
    // Replaces any existing content, and write failures are not reported.
    std::ofstream(Native(path), std::ios::binary | std::ios::trunc) << data;
  }
  static std::string ReadFile(const std::string& path) {
    std::ifstream in(Native(path), std::ios::binary);
    // A missing file reads as an empty string.
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  static bool Exists(const std::string& path) { return std::filesystem::exists(Native(path)); }

  std::vector<std::string> BoxTexts(const std::string& kind) const {
    std::vector<std::string> out;
    for (const Box& b : boxes)
      if (b.kind == kind) out.push_back(b.text);
    return out;
  }
  bool Logged(const std::string& line) const {
    for (const std::string& l : logLines)
      if (l == line) return true;
    return false;
  }

  // --- TAgentHost ---------------------------------------------------------------------

  uint32_t TickCount() override { return ticks; }
  std::string TodayText() override { return today; }
  std::string ReadAgentRegistry(const std::string& name, const std::string& def) override {
    const auto found = registry.find(name);
    return found == registry.end() ? def : found->second;
  }
  std::string AgentDir() override { return agentDir; }
  std::string AgentExeName() override { return agentExe; }
  std::string UpdateUrl() override { return updateUrl; }
  std::string OwnUpdateToken(bool& damaged) override {
    damaged = ownTokenDamaged;
    return ownToken;
  }

  std::string OwnInfoKey() override { return infoKey; }

  int64_t FileSize(const std::string& path) override {
    std::error_code ec;
    const auto p = Native(path);
    // -1 for a missing path or a folder, as the agent expects for "no file".
    if (!std::filesystem::is_regular_file(p, ec)) return -1;
    return static_cast<int64_t>(std::filesystem::file_size(p, ec));
  }
  bool ReadWholeFile(const std::string& path, int64_t maxBytes, std::string& data) override {
    data.clear();
    const int64_t size = FileSize(path);
    // A negative maxBytes means no limit. A missing or too-large file fails with "cannot read
    // <path>" as the last error.
    if (size < 0 || (maxBytes >= 0 && size > maxBytes)) return Fail("cannot read " + path);
    data = ReadFile(path);
    return true;
  }
  bool WriteFileReplacing(const std::string& target, const std::string& data) override {
    // Only the file name is recorded, so expected events do not depend on the temporary folder.
    events.push_back("write " + FileNamePart(target));
    WriteFile(target, data);
    return true;
  }
  bool CopyFileReplacing(const std::string& from, const std::string& target) override {
    events.push_back("copy " + from);
    std::error_code ec;
    std::filesystem::copy_file(Native(from), Native(target), std::filesystem::copy_options::overwrite_existing, ec);
    // Fail returns false, so this gives false on a copy error after storing its message.
    return !ec || Fail(ec.message());
  }
  bool RemoveFile(const std::string& path) override {
    std::error_code ec;
    // Removing a missing file succeeds without an event, and an event is written only when a file
    // really went.
    if (std::filesystem::remove(Native(path), ec)) events.push_back("remove " + FileNamePart(path));
    return !ec;
  }
  bool HoldFile(const std::string& path) override {
    events.push_back("hold " + FileNamePart(path));
    // The path is kept even when holdWorks makes the call fail.
    held = path;
    return holdWorks || Fail("in use");
  }
  void ReleaseFile() override {
    events.push_back("release");
    held.clear();
  }
  std::string LastErrorText() override { return lastError; }

  bool IsInternetConnected(std::string& reason) override {
    reason = connected ? std::string() : offlineReason;
    return connected;
  }
  // Both out strings are cleared first. An unknown url gives "<url> --- File Not Found !" and a
  // body over maxBytes gives "too large". An empty target returns the body in data, and otherwise
  // the body is written to the target file.
  void Download(bool showWindow, const std::string& url, const std::string& target, int64_t maxBytes,
                std::string& data, std::string& error) override {
    events.push_back("download " + url);
    downloads.push_back({url, target, maxBytes, showWindow});
    data.clear();
    error.clear();
    const auto found = web.find(url);
    if (found == web.end()) {
      error = url + " --- File Not Found !";
    } else if (maxBytes >= 0 && static_cast<int64_t>(found->second.size()) > maxBytes) {
      error = "too large";
    } else if (target.empty()) {
      data = found->second;
    } else {
      WriteFile(target, found->second);
    }
  }
  // -1 for a url the web map does not hold.
  int64_t RemoteFileSize(const std::string& url) override {
    events.push_back("size " + url);
    const auto found = web.find(url);
    return found == web.end() ? -1 : static_cast<int64_t>(found->second.size());
  }
  // Only stores the flag, and DownloadAborted reports it back.
  void SetDownloadAbort(bool abort) override { aborted = abort; }
  bool DownloadAborted() override { return aborted; }

  void ShowMainWindow(bool show) override { events.push_back(show ? "show window" : "hide window"); }
  void SetStatusText(const std::string& text, const std::string&, int, int) override { status = text; }
  // Only kind 1 is counted, as one progress step.
  void Progress(int kind, int64_t, int64_t, int64_t) override {
    if (kind == 1) ++progressSteps;
  }
  void NotifyMonitor(int code, intptr_t value) override {
    notifications.emplace_back(code, value);
    events.push_back("notify " + std::to_string(code) + " " + std::to_string(value));
  }
  void PostQuit() override { ++quits; }
  void PostDestroy() override {
    ++destroys;
    events.push_back("destroy");
  }

  void SetMessageBoxFont(const std::string&, int, int) override {}
  bool AskYesNo(uintptr_t mode, const std::string& text, const std::string& caption, const std::string&,
                int) override {
    Show({"ask", mode, text, caption});
    // An empty queue answers yes.
    if (answers.empty()) return true;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
  }
  void ShowAttention(uintptr_t mode, const std::string& text, const std::string& caption, const std::string&,
                     int) override {
    Show({"attention", mode, text, caption});
  }
  void ShowError(uintptr_t mode, const std::string& text, const std::string& caption, const std::string&,
                 int) override {
    Show({"error", mode, text, caption});
  }
  // The text is recorded, and informShown decides what the agent is told.
  bool ShowInform(const std::string&, const std::string&, const std::string& text, const std::string&, int, int,
                  const std::string&, int, int) override {
    events.push_back("inform");
    informTexts.push_back(text);
    return informShown;
  }
  void WaitWithMessages(int64_t) override {}

  ShutDownResult ShutDownRunningProgram() override {
    ++shutDowns;
    events.push_back("shut down");
    return shutDown;
  }
  bool ExtractAndRunEngine(const std::string& tempDir, const std::string& packagePath, const std::string& agentName,
                           bool foreground, const std::string& extraParameters) override {
    events.push_back("engine");
    engines.push_back({tempDir, packagePath, agentName, extraParameters, foreground});
    if (duringEngine) duringEngine();
    return engineReports;
  }
  // A fixed folder name, and RemoveSetupTempDir only records the call.
  std::string SetupTempDir() override { return "C:\\Temp\\SETUP_1"; }
  void RemoveSetupTempDir() override { events.push_back("remove temp"); }
  // The command line is recorded whether or not startWorks lets the start succeed.
  bool StartProgram(const std::string& commandLine, bool hidden) override {
    events.push_back(std::string(hidden ? "start hidden " : "start ") + commandLine);
    started.push_back(commandLine);
    return startWorks || Fail("cannot start");
  }

  void Log(const std::string& line) override { logLines.push_back(line); }
  uint32_t ProcessId() override { return 42; }
  bool IsDeveloperMode() override { return developer; }

  // The last status text, the held file, the abort flag and the last failure reason, kept public
  // so tests can read or preset them.
  std::string status;
  std::string held;  // the file held now
  bool aborted = false;
  std::string lastError;

 private:
  // Returns false so callers can write "return ok || Fail(why)".
  bool Fail(const std::string& why) {
    lastError = why;
    return false;
  }
  // The box is in events and boxes before onBox runs, so onBox can inspect the box being shown.
  void Show(const Box& box) {
    events.push_back(box.kind);
    boxes.push_back(box);
    if (onBox) onBox(box);
  }
};
