// Fuzz target over what the update agent reads from a server's info file
// (and from the installed settings beside it): every accessor, the version
// rule, and one whole probe on a made-up machine whose files live in memory,
// the info file being served by the web.
//
// Input: byte 0 flags (bit 0: interactive cycle; bit 1: test mode with the
// release folder C:\Rel; bit 2: the user says No), then the installed
// settings, a NUL byte and the info file (no NUL: all of it is the info
// file).
//
// Properties held: the decision code lies in 0..6 with its reason; nothing
// is written or deleted outside the agent's folder; in it only the info file
// is replaced, and only by text that came whole from the server; files the
// server could name are never the agent's own; nothing is installed, so the
// installed version and stamp do not change.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "autoupdate/AgentRules.h"
#include "autoupdate/Settings.h"
#include "autoupdate/UpdateCycle.h"
#include "common/IniFile.h"
#include "common/StopRequest.h"
#include "tests/unit/FakeAgentHost.h"

namespace {

const std::string kDir = "C:\\Agent\\";
const std::string kInfo = kDir + "Product.info";
const std::string kOriginal = kDir + "Product.original";
const std::string kOldInfo = "[NewSetup]\r\nVersionNew=1\r\n";

[[noreturn]] void Broken(const std::string& why) {
  std::fprintf(stderr, "property broken: %s\n", why.c_str());
  std::abort();
}

// The agent's folder in memory; every write and delete is checked.
class MemoryHost : public FakeAgentHost {
 public:
  std::map<std::string, std::string> files;
  std::string served;  // the info file as the server sent it

  int64_t FileSize(const std::string& path) override {
    const auto f = files.find(path);
    return f == files.end() ? -1 : static_cast<int64_t>(f->second.size());
  }
  bool ReadWholeFile(const std::string& path, int64_t maxBytes, std::string& data) override {
    const auto f = files.find(path);
    if (f == files.end() || (maxBytes >= 0 && static_cast<int64_t>(f->second.size()) > maxBytes)) return false;
    data = f->second;
    return true;
  }
  bool WriteFileReplacing(const std::string& target, const std::string& data) override {
    CheckInFolder(target);
    if (target != kInfo) Broken("wrote " + target);
    if (data != served) Broken("the info file is not what the server sent");
    files[target] = data;
    return true;
  }
  bool CopyFileReplacing(const std::string& from, const std::string& target) override {
    CheckServerName(target);
    files[target] = files[from];
    return true;
  }
  bool RemoveFile(const std::string& path) override {
    CheckServerName(path);
    files.erase(path);
    return true;
  }

 private:
  static void CheckInFolder(const std::string& path) {
    if (path.compare(0, kDir.size(), kDir) != 0) Broken("outside the agent folder: " + path);
  }
  static void CheckServerName(const std::string& path) {
    CheckInFolder(path);
    const std::string name = path.substr(kDir.size());
    if (!IsAcceptableServerFileName(name, AgentOwnFileNames("ProdAgent.exe", "Product.info", "Product.original")))
      Broken("touched " + path);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t flags = data[0];
  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const size_t nul = rest.find('\0');
  const std::string original = nul == std::string::npos ? std::string() : rest.substr(0, nul);
  const std::string info = nul == std::string::npos ? rest : rest.substr(nul + 1);

  MemoryHost host;
  host.agentDir = kDir;
  host.updateUrl = "http://updates.example";
  host.served = info;
  host.web[host.updateUrl + "/Product.info"] = info;
  host.files[kOriginal] = original;
  host.files[kInfo] = kOldInfo;
  if (flags & 2) {
    host.registry = {{"TestMode", "1"}, {"TestModeDate", host.today}, {"TestModeURL", "C:\\Rel"}};
    host.files["C:\\Rel\\Product.info"] = info;
  }
  if (flags & 4) host.answers = {false, false, false};

  SettingsAccess a;
  a.read = [&host](const std::string& file, const std::string& section, const std::string& key,
                   const std::string& def) {
    const auto f = host.files.find(file);
    const std::string value = IniLookup(f == host.files.end() ? std::string() : f->second, section, key, def);
    return value.empty() ? def : value;
  };
  a.write = [&host](const std::string& file, const std::string& section, const std::string& key,
                    const std::string& value) {
    if (file != kOriginal) Broken("settings written to " + file);
    host.files[file] = IniUpdate(host.files[file], section, key, value);
    return true;
  };
  a.agentDir = [] { return kDir; };
  a.infoFileName = [] { return std::string("Product.info"); };
  a.originalFileName = [] { return std::string("Product.original"); };
  a.localNow = [] { return DateTimeParts{2024, 3, 5, 12, 0, 0, 0}; };
  SetSettingsAccess(a);
  ResetAgentState();
  ClearStopRequest();
  TransientSettings().fill(255);

  // Every reader answers without failing.
  (void)GetDownloadUrlUpdate(), (void)GetNameOfUpdateFile(), (void)GetShutDownMethod(), (void)GetRunningProcess();
  (void)GetNewProgramName(), (void)GetSizeOfUpdateFile(), (void)GetVersionNew(), (void)GetNewStamp();
  (void)GetRequestConfirmationBeforeDownload(), (void)GetRequestConfirmationBeforeInstallForce();
  (void)GetBackgroundUpdate(), (void)GetRestartProcess(), (void)GetInformFinish(), (void)IsAutoInformInfo();
  (void)GetDownloadUrlInform(), (void)GetNameOfInformFile(), (void)GetAutoInformW(), (void)GetAutoInformH();
  (void)IsValidForVersion(), (void)GetProbeSecondsInterval(), (void)GetReAskSecondsLast();

  const int32_t versionBefore = GetVersionOriginal();
  const int32_t stampBefore = GetInstalledStamp();
  host.engineReports = false;  // nothing is installed
  host.shutDown = {"C:\\P\\App.exe", false, ShutDownEnd::TimedOut};
  if (flags & 1) CycleMode = 1;
  PerformShot(host);

  for (const std::string& line : host.logLines) {
    if (line.rfind("GetOkToPerformAU = ", 0) != 0) continue;
    const int code = line[19] - '0';
    if (code < 0 || code > 6 || line != "GetOkToPerformAU = " + std::to_string(code) + " - " + DecisionReason(code))
      Broken("decision line " + line);
  }
  if (!host.engines.empty() && host.engines[0].package.compare(0, kDir.size(), kDir) != 0) Broken("package path");
  if (GetVersionOriginal() != versionBefore) Broken("version changed without an install");
  const bool handled = GetInstalledStamp() != stampBefore;
  if (handled && !(flags & 4)) Broken("a failed update was marked as handled");
  SetSettingsAccess(SettingsAccess());
  return 0;
}
