#include "autoupdate/UpdateInstall.h"

#include <ostream>
#include <utility>

#include "autoupdate/AgentRules.h"
#include "autoupdate/ReleaseProof.h"
#include "autoupdate/Settings.h"
#include "autoupdate/UpdateCycle.h"
#include "common/Utils.h"
#include "common/VelDebug.h"
#include "net/ServerErrorPage.h"
#include "package/Checksum.h"
#include "package/GFileInfo.h"
#include "package/SetupRun.h"
#include "stub/Switches.h"

namespace {

const char kBadToken[] = "Bad Secret Token!";
constexpr int kFolderCopySteps = 10;
constexpr int64_t kFolderCopyStepMs = 300;

void Mark(TAgentHost& host, const char* routine, int n) {
  DebugChannel() << host.ProcessId() << " ==== " << routine << "-" << n << " ====" << std::endl;
}

// The files of the agent's folder no server-chosen name may be.
std::vector<std::string> ReservedNames(TAgentHost& host) {
  return AgentOwnFileNames(host.AgentExeName(), FileNamePart(GetInfoFilePath()),
                           FileNamePart(GetInstalledSettingsPath()));
}

int64_t FileCap(FileKind kind) {
  switch (kind) {
    case FileKind::Info: return InfoFileCap;
    case FileKind::Update: return DownloadSizeCap(GetSizeOfUpdateFile());
    case FileKind::News: return Min64(NewsFileCap, DownloadSizeCap(GetSizeOfInformFile()));
  }
  return 0;
}

// An update package whose checksum does not hold is refused before the
// product's program is touched; the message says why.
bool PackageIsWhole(const std::string& path, std::string& message) {
  const TGFileInfo package(path);
  const uint32_t computed = PackageChecksum(path, static_cast<int>(package.Trailer.RecordLength));
  if (ChecksumAccepted(computed, package.Trailer.Checksum)) return true;
  message = SetupText::BadCrc;
  return false;
}

OfferTexts ReadOfferTexts() {
  const std::string name = GetNewProgramName();
  OfferTexts t;
  const struct {
    std::string OfferTexts::*field;
    const char* key;
  } keys[] = {{&OfferTexts::s11, "s11"}, {&OfferTexts::s12, "s12"}, {&OfferTexts::s13, "s13"},
              {&OfferTexts::s14, "s14"}, {&OfferTexts::s16, "s16"}, {&OfferTexts::s17, "s17"},
              {&OfferTexts::s18, "s18"}, {&OfferTexts::s19, "s19"}, {&OfferTexts::s20, "s20"}};
  for (const auto& k : keys) t.*(k.field) = WithProgName(GetAgentText(k.key, ""), name);
  return t;
}

// An offer before the download or the installation: a question, or with the
// notice forced a box with one button (the update goes on).
bool Offer(TAgentHost& host, const std::string& text, bool forced) {
  if (forced) {
    host.ShowAttention(2, text, GetMsgBoxAttention(), GetMsgBoxBtnText(), GetMsgBoxCharSet());
    return true;
  }
  return host.AskYesNo(0, text, GetMsgBoxConfirm(), GetMsgBoxBtnText(), GetMsgBoxCharSet());
}

void StepFolderProgress(TAgentHost& host) {
  host.Progress(0, kFolderCopySteps, 0, 1);
  for (int i = 0; i < kFolderCopySteps; ++i) {
    host.Progress(1, kFolderCopySteps, 0, 1);
    host.WaitWithMessages(kFolderCopyStepMs);
  }
  host.Progress(0, kFolderCopySteps, 0, 1);
}

}  // namespace

void ShowDownloadCaption(TAgentHost& host, FileKind kind) {
  std::string text;
  switch (kind) {
    case FileKind::Info: text = GetAgentText("s31", "Downloading INFO File..."); break;
    case FileKind::Update: text = GetAgentText("s32", "Downloading UPDATE File..."); break;
    case FileKind::News: text = GetAgentText("s33", "Downloading INFORM File..."); break;
  }
  host.SetStatusText(text, GetMsgBoxFontName(), GetMsgBoxCharSet(), GetMsgBoxFontSize());
}

bool HasSameUpdateToken(TAgentHost& host, const std::string& file, FileKind kind) {
  bool ownDamaged = false;
  const std::string own = host.OwnUpdateToken(ownDamaged);
  if (ownDamaged) return false;  // a token that does not decode matches nothing
  bool damaged = false;
  if (kind == FileKind::Update) {
    const TGFileInfo package(file);
    if (package.Trailer.Magic != StubMagic) return false;  // no package
    const std::string token = package.GetUpdateToken(true, &damaged);
    return !damaged && token == own;
  }
  if (kind == FileKind::News) {
    std::string text;
    if (!host.ReadWholeFile(file, NewsFileCap, text)) return false;
    const TokenText news = SplitTokenText(text);
    return !news.damaged && news.token == own;
  }
  return false;
}

namespace {

// Fetches name from where: the file where\name when there is one (a folder
// location), else where/name over HTTP unless in test mode or offline; into
// target, or into data when target is empty, at most cap bytes. path is the
// place last tried. True when the file was obtained: read, copied or
// downloaded (error empty).
bool FetchFromLocation(TAgentHost& host, const std::string& where, const std::string& name, const std::string& target,
                       int64_t cap, bool showProgress, std::string& path, std::string& data, std::string& error) {
  path = where + "\\" + name;
  const int64_t size = host.FileSize(path);
  if (size >= 0) {  // a file at a folder location
    if (size > cap) {
      error = path + " --- holds " + std::to_string(size) + " bytes, more than the " + std::to_string(cap) +
              " expected";
    } else if (target.empty()) {
      if (!host.ReadWholeFile(path, cap, data)) error = path + " --- " + host.LastErrorText();
    } else if (size > 0) {
      if (!host.CopyFileReplacing(path, target))
        error = "Cannot copy " + path + " to " + target + ": " + host.LastErrorText();
      else if (showProgress)
        StepFolderProgress(host);
    }
    return error.empty();
  }
  std::string why;
  if (TestMode || !host.IsInternetConnected(why)) return false;
  host.WaitWithMessages(500);
  path = where + "/" + name;
  host.SetDownloadAbort(false);
  host.Download(CycleMode == 1, path, target, cap, data, error);
  host.WaitWithMessages(500);
  return error.empty();
}

// Why an info file that arrived whole is not taken: "" when the agent has no
// key, or when the signature file beside it is the key's signature of these
// very bytes.
std::string InfoFileRefusal(TAgentHost& host, const std::string& where, const std::string& name,
                            const std::string& info) {
  const TInfoKey key = ReadInfoKey(host.OwnInfoKey());
  if (key.state == TInfoKey::None) return std::string();
  const std::string refused = "Refused " + name + ": ";
  if (key.state == TInfoKey::Invalid) return refused + "the agent's key is no P-256 key, so nothing verifies";
  std::string path, signature, error;
  if (!FetchFromLocation(host, where, SignatureFileName(name), std::string(), SignatureFileCap, false, path, signature,
                         error))
    return refused + "no signature file " + path + (error.empty() ? std::string() : " (" + error + ")");
  const std::string fault = InfoSignatureFault(key.key, info, signature);
  if (!fault.empty()) return refused + fault;
  host.Log("Signature OK: " + path);
  return std::string();
}

// A fetched file that is refused: the log says why, a box tells the user.
void Refuse(TAgentHost& host, const std::string& message, const std::string& detail = std::string()) {
  host.Log("ERROR: " + message + detail);
  host.ShowError(0, message, GetMsgBoxError(), GetMsgBoxBtnText(), GetMsgBoxCharSet());
}

}  // namespace

bool DownloadFileAU(TAgentHost& host, const std::string& location, const std::string& file, FileKind kind,
                    std::string& error) {
  error.clear();
  bool result = false;
  std::string data;
  const std::string name = FileNamePart(file);
  const std::string where = TestMode ? TestModeURL : location;
  std::string path = where + "\\" + name;
  DebugChannel() << host.ProcessId() << " DownloadFileAU: " << path << std::endl;
  host.Log("TestMode=" + BoolText(TestMode));
  host.Log("Download START: " + path);

  const bool show = kind == FileKind::Update && GetRequestConfirmationBeforeDownload() && CycleMode != 1;
  if (show) host.ShowMainWindow(true);
  ShowDownloadCaption(host, kind);
  const int64_t cap = FileCap(kind);
  const std::string target = kind == FileKind::Info ? std::string() : host.AgentDir() + name;

  if (Trim(where).empty() || name.empty()) {
    error = name + " --- No download location";
  } else if (!target.empty() && !host.RemoveFile(target)) {
    // An older file of that name must not be taken for the new one.
    error = "Cannot replace " + target + ": " + host.LastErrorText();
  } else {
    FetchFromLocation(host, where, name, target, cap, show, path, data, error);
  }
  if (show) host.ShowMainWindow(false);
  host.Log("Download END:   " + path);

  if (kind == FileKind::Info) {
    if (error.empty() && !data.empty()) CheckServerErrorPage("", data, path, "", error);
    result = error.empty() && !data.empty();
    // With a key, an info file without its signature counts as not fetched.
    if (result) {
      const std::string refusal = InfoFileRefusal(host, where, name, data);
      if (!refusal.empty()) {
        result = false;
        error = refusal;
        host.Log("ERROR: " + refusal);
      }
    }
    // Only an info file that arrived whole (and proved itself) replaces the
    // last good one.
    const std::string infoPath = host.AgentDir() + name;
    if (result && !host.WriteFileReplacing(infoPath, data)) {
      result = false;
      error = "Cannot write " + infoPath + ": " + host.LastErrorText();
    }
    if (!error.empty() && error[0] == '3') error.clear();
    return result;
  }

  if (error.empty()) {
    result = true;
    std::string message;
    if (!HasSameUpdateToken(host, target, kind))
      CheckServerErrorPage(target, "", path, kBadToken, message);
    else if (kind == FileKind::Update)
      PackageIsWhole(target, message);
    if (!message.empty()) {
      result = false;
      host.RemoveFile(target);
      Refuse(host, message);
    }
  } else if (path.size() > 2 && GetRequestConfirmationBeforeDownload()) {
    std::string message;
    if (host.DownloadAborted())
      message = GetAgentText("s3", "File Download Aborted!");
    else if (path[1] == ':' || StartsWith("\\\\", path, false))
      message = path + "<P><P>" + GetAgentText("s4", "File not Found!");
    else
      message = path + "<P><P>" + GetAgentText("s5", "Unable to Download File!");
    host.Log("ATTENTION: " + message);
    host.ShowAttention(0, message, GetMsgBoxAttention(), GetMsgBoxBtnText(), GetMsgBoxCharSet());
  }
  return result;
}

namespace {

const char kUpdateRoutine[] = "PerformAutoUpdate";
const char kInformRoutine[] = "PerformAutoInform";

// Whether the file the info file names may be taken: a location and a name
// are given, and the name is a plain one of no file of the agent's own.
bool NamedFileAccepted(TAgentHost& host, const char* routine, int mark, const std::string& url,
                       const std::string& name, const char* what) {
  if (url.empty() || name.empty()) return false;
  Mark(host, routine, mark);
  if (IsAcceptableServerFileName(name, ReservedNames(host))) return true;
  host.Log(std::string("ERROR: Refused ") + what + " file name: " + name);
  return false;
}

// The SHA-256 the info file names for the file `name` under hashKey, when
// the agent has a key; a value that is no digest is refused at once.
TPinnedHash PinnedHashOf(TAgentHost& host, const std::string& name, const char* hashKey, const std::string& value) {
  const TPinnedHash pinned = ReadPinnedHash(ReadInfoKey(host.OwnInfoKey()), name, hashKey, value);
  if (!pinned.fault.empty()) Refuse(host, pinned.fault);
  return pinned;
}

// Whether a fetched file's SHA-256 is the pinned one; a mismatch is refused.
bool MatchesPinnedHash(TAgentHost& host, const std::string& name, const TPinnedHash& pinned,
                       const Sha256Digest& actual) {
  const std::string mismatch = HashMismatchText(name, pinned.digest, actual);
  if (mismatch.empty()) return true;
  Refuse(host, mismatch, " (" + HexText(actual) + ", the info file names " + HexText(pinned.digest) + ")");
  return false;
}

// The update package, held from its hash check until the setup run has
// read it, so that the file that was checked is the file that runs.
class PackageHold {
 public:
  PackageHold(TAgentHost& host, std::string package) : host_(host), package_(std::move(package)) {}
  ~PackageHold() { Release(); }
  PackageHold(const PackageHold&) = delete;
  PackageHold& operator=(const PackageHold&) = delete;

  // Holds the package and checks its SHA-256; false (refused) when it
  // cannot be held or read, or is not the pinned file.
  bool HoldAndCheck(const std::string& name, const TPinnedHash& pinned) {
    if (!host_.HoldFile(package_)) {
      Refuse(host_, package_ + " is in use by another program: " + host_.LastErrorText());
      return false;
    }
    held_ = true;
    Sha256Digest actual{};
    std::string error;
    if (!Sha256OfFile(package_, actual, error, [this] { host_.WaitWithMessages(0); })) {
      Refuse(host_, error);
      return false;
    }
    return MatchesPinnedHash(host_, name, pinned, actual);
  }
  void Release() {
    if (held_) host_.ReleaseFile();
    held_ = false;
  }
  // Done with the package: let it go and delete it.
  void Discard() {
    Release();
    host_.RemoveFile(package_);
  }

 private:
  TAgentHost& host_;
  const std::string package_;
  bool held_ = false;
};

// Fetches the update or news file, the monitor told before and after.
bool FetchReleaseFile(TAgentHost& host, const std::string& url, const std::string& name, FileKind kind) {
  AgentPhase = 2;
  host.NotifyMonitor(MonitorUpdateFetch, 1);
  std::string error;
  const bool fetched = DownloadFileAU(host, url, name, kind, error);
  host.NotifyMonitor(MonitorUpdateFetch, 2);
  return fetched;
}

// PerformAutoUpdate between its first and its last lines; installed is set
// when the engine reported success.
UpdateOutcome RunUpdate(TAgentHost& host, const Release& release, bool& installed) {
  const std::string url = GetDownloadUrlUpdate();
  const std::string name = GetNameOfUpdateFile();
  if (!NamedFileAccepted(host, kUpdateRoutine, 5, url, name, "update")) return UpdateOutcome::Failed;
  const TPinnedHash pinned = PinnedHashOf(host, name, "SHA256OfUpdateFile", GetSha256OfUpdateFile());
  if (!pinned.fault.empty()) return UpdateOutcome::Failed;  // nothing fetched
  const OfferTexts texts = ReadOfferTexts();
  if (GetRequestConfirmationBeforeDownload() && CycleMode != 1) {
    const bool go = Offer(host,
                          DownloadOfferText(texts, GetRequestConfirmationBeforeInstall(),
                                            GetRequestConfirmationBeforeDownloadForce()),
                          GetRequestConfirmationBeforeDownloadForce());
    host.WaitWithMessages(500);
    if (!go) return UpdateOutcome::Declined;
  }
  Mark(host, kUpdateRoutine, 6);

  if (!FetchReleaseFile(host, url, name, FileKind::Update)) return UpdateOutcome::Failed;  // a refused file is gone
  const std::string package = host.AgentDir() + name;
  // A signed release: the package must be the one the info file names, and
  // it stays so until it has run.
  PackageHold hold(host, package);
  if (pinned.required && !hold.HoldAndCheck(name, pinned)) {
    hold.Discard();
    return UpdateOutcome::Failed;
  }
  if (GetRequestConfirmationBeforeInstall() && CycleMode != 1) {
    const bool go = Offer(host, InstallOfferText(texts, GetRequestConfirmationBeforeInstallForce()),
                          GetRequestConfirmationBeforeInstallForce());
    host.WaitWithMessages(100);
    if (!go) {
      hold.Discard();
      return UpdateOutcome::Declined;
    }
  }
  Mark(host, kUpdateRoutine, 7);

  const ShutDownResult shutDown = host.ShutDownRunningProgram();
  const bool restart = GetRestartProcess() && shutDown.stopped;
  const bool informFinish = GetInformFinish();
  if (shutDown.Proceed()) {
    const std::string parameters = std::string(Switches::OriginalInfoFile) + "\"" + GetInfoFilePath() + "\"";
    AgentPhase = 3;
    host.NotifyMonitor(MonitorInstall, 1);
    Mark(host, kUpdateRoutine, 10);
    installed = host.ExtractAndRunEngine(host.SetupTempDir(), package, host.AgentExeName(), !GetBackgroundUpdate(),
                                         parameters);
    host.RemoveSetupTempDir();
    Mark(host, kUpdateRoutine, 11);
    host.NotifyMonitor(MonitorInstall, 2);
    if (installed) SetVersionOriginal(release.versionNew);
  } else {
    host.Log("PerformAutoUpdate() - not installed, the program was " + std::string(ShutDownEndText(shutDown.end)));
  }
  hold.Discard();

  bool answer = true;
  if (installed && (informFinish || CycleMode == 1)) {
    if (restart)
      answer = host.AskYesNo(1, RestartQuestionText(texts), GetMsgBoxConfirm(), GetMsgBoxBtnText(), GetMsgBoxCharSet());
    else
      host.ShowAttention(1, FinishNoticeText(texts), GetMsgBoxAttention(), GetMsgBoxBtnText(), GetMsgBoxCharSet());
  }
  Mark(host, kUpdateRoutine, 12);
  DebugChannel() << BoolText(restart) << " " << BoolText(answer) << " >" << shutDown.path << "<" << std::endl;
  // After a failure the product is left as it was: running, if it ran.
  const bool startAgain = installed ? restart && answer : shutDown.stopped;
  if (startAgain && !host.StartProgram(QuotePathIfBlank(shutDown.path), false))
    host.Log("PerformAutoUpdate() - cannot start " + shutDown.path + ": " + host.LastErrorText());
  return installed ? UpdateOutcome::Installed : UpdateOutcome::Failed;
}

// PerformAutoInform between its first and its last lines.
bool ShowNews(TAgentHost& host, const Release& release) {
  const std::string url = GetDownloadUrlUpdate();
  const std::string name = GetNameOfInformFile();
  if (!NamedFileAccepted(host, kInformRoutine, 2, url, name, "news")) return false;
  const TPinnedHash pinned = PinnedHashOf(host, name, "SHA256OfInformFile", GetSha256OfInformFile());
  if (!pinned.fault.empty()) return false;  // nothing fetched
  if (!FetchReleaseFile(host, url, name, FileKind::News)) return false;
  Mark(host, kInformRoutine, 3);
  std::string text;
  host.ReadWholeFile(host.AgentDir() + name, NewsFileCap, text);
  // A signed release: the text shown is the one the info file names.
  if (pinned.required) {
    Sha256Digest actual{};
    const bool hashed = Sha256Of(text, actual);
    if (!hashed) Refuse(host, name + ": the system cannot compute SHA-256");
    if (!hashed || !MatchesPinnedHash(host, name, pinned, actual)) {
      host.RemoveFile(host.AgentDir() + name);
      return false;
    }
  }
  const TokenText news = SplitTokenText(text);
  const bool shown = host.ShowInform(GetAgentText("s34", "New Version"), GetAgentText("s35", "Download"), news.body,
                                     GetDownloadUrlInform(), GetAutoInformW(), GetAutoInformH(), GetMsgBoxFontName(),
                                     GetMsgBoxFontSize(), GetMsgBoxCharSet());
  if (shown) SetVersionOriginal(release.versionNew);  // the same news is not shown again
  Mark(host, kInformRoutine, 4);
  return shown;
}

}  // namespace

UpdateOutcome PerformAutoUpdate(TAgentHost& host, const Release& release) {
  host.Log("PerformAutoUpdate() - START");
  Mark(host, kUpdateRoutine, 4);
  bool installed = false;
  const UpdateOutcome outcome = RunUpdate(host, release, installed);
  Mark(host, kUpdateRoutine, 13);
  host.Log("PerformAutoUpdate() - END    Result=" + BoolText(installed));
  return outcome;
}

bool PerformAutoInform(TAgentHost& host, const Release& release) {
  host.Log("PerformAutoInform() - START ");
  Mark(host, kInformRoutine, 1);
  const bool shown = ShowNews(host, release);
  host.Log("PerformAutoInform() - END " + BoolText(shown));
  return shown;
}
