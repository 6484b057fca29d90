/*
 * Implements the portable web-setup rules and the run itself. Text helpers build the question and
 * error messages, and name and path helpers decide which file is the setup file and where it comes
 * from. RunWebSetup then walks the steps through a TWebSetupHost. Its fail lambda records an
 * outcome and its message, and each later step runs only while the outcome is still Ran, so the
 * first failure skips everything after it. TRunFiles ties the download folder and the file hold to
 * the run's scope, so both end on every path, including an exception.
 */
#include "package/WebSetup.h"

#include "common/Utils.h"
#include "net/InetHTTP.h"
#include "net/ServerErrorPage.h"
#include "package/GFileInfo.h"
#include "package/PeSignature.h"
#include "package/SetupRun.h"
#include "package/Token.h"
#include "package/UnPack.h"

// Both packages' tokens are read with the same GetSetupToken(false) call, and SameToken alone
// decides whether they match.
bool SameSecretToken(const TGFileInfo& a, const TGFileInfo& b) {
  return SameToken(a.GetSetupToken(false), b.GetSetupToken(false));
}

std::string AgentCopyImage(const std::string& image) {
  std::string copy = image;
  // A recorded size of 0, or one at or past the image's end, leaves the image whole; an image of
  // 1,000,000 bytes recording 900,000 is cut to 900,000.
  const uint64_t recorded = RecordedSizeOf(image);
  if (recorded > 0 && recorded < copy.size()) copy.resize(static_cast<size_t>(recorded));
  // A signature appended after the build stays behind: the copy must not name it.
  DropSignatureFields(ReadSignatureFields(copy), copy.size(), reinterpret_cast<uint8_t*>(&copy[0]), copy.size(), 0);
  // The trailer's AutoUpdateProg byte: the last field before the 4-byte length.
  if (copy.size() > 5) copy[copy.size() - 5] = 1;
  return copy;
}

std::string DownloadQuestionText(const std::string& question, const std::string& setupSize) {
  // A size that is no number counts as 0 bytes: "1048576" gives 1048576, "abc" gives 0.
  const double bytes = static_cast<double>(TextToInt64Def(setupSize, 0));
  return ReplaceText(question, "<SIZE>", FormatMegabytes(bytes));
}

std::string NoConnectionText(const std::string& text, const std::string& reason) {
  // An empty reason leaves the text as it is; otherwise the reason follows after two paragraph
  // breaks.
  return reason.empty() ? text : text + "<P><P>" + reason;
}

std::string SetupFileDiskName(const std::string& setupFileName) {
  // Both separators split, so "dl/setup.exe" and "dl\\setup.exe" both give "setup.exe"; a name
  // ending in a separator leaves "" here.
  const size_t at = setupFileName.find_last_of("/\\");
  const std::string name = at == std::string::npos ? setupFileName : setupFileName.substr(at + 1);
  // Any name IsSafeRecordName refuses comes back empty, which RunWebSetup reports as BadName
  // before anything is fetched.
  return IsSafeRecordName(name) ? name : std::string();
}

std::string SetupDownloadUrl(const std::string& webBase, const std::string& setupFileName) {
  // The raw setupFileName is joined, not its disk name, so any folder part in it stays in the
  // address.
  return webBase + "/" + setupFileName;
}

bool IsLocalFolder(const std::string& webBase) {
  const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  // "C:\setup" counts as local; "C:setup" does not, because the third character must be a
  // backslash.
  if (webBase.size() >= 3 && letter(webBase[0]) && webBase[1] == ':' && webBase[2] == '\\') return true;
  // "\\server\share" counts; three leading backslashes, forward-slash paths and URLs do not.
  return webBase.size() >= 3 && webBase[0] == '\\' && webBase[1] == '\\' && webBase[2] != '\\';
}

const char* WebOutcomeName(TWebOutcome outcome) {
  switch (outcome) {
    case TWebOutcome::Ran: return "Ran";
    case TWebOutcome::Declined: return "Declined";
    case TWebOutcome::NoConnection: return "NoConnection";
    case TWebOutcome::DownloadFailed: return "DownloadFailed";
    case TWebOutcome::Aborted: return "Aborted";
    case TWebOutcome::NotFound: return "NotFound";
    case TWebOutcome::BadToken: return "BadToken";
    case TWebOutcome::FileInUse: return "FileInUse";
    case TWebOutcome::FolderFailed: return "FolderFailed";
    case TWebOutcome::BadName: return "BadName";
    case TWebOutcome::BadHash: return "BadHash";
  }
  // Reached only for a value outside the enumerators.
  return "?";
}

int ExitCodeOf(TWebOutcome outcome) {
  switch (outcome) {
    case TWebOutcome::Ran: return 0;
    case TWebOutcome::Declined:
    case TWebOutcome::Aborted: return ExitCode::Cancelled;
    case TWebOutcome::NoConnection:
    case TWebOutcome::DownloadFailed:
    case TWebOutcome::NotFound:
    case TWebOutcome::FileInUse: return ExitCode::SourceAbsent;
    case TWebOutcome::BadToken:
    case TWebOutcome::BadName:
    case TWebOutcome::BadHash: return ExitCode::DamagedPackage;
    case TWebOutcome::FolderFailed: return ExitCode::SaveFailed;
  }
  // Reached only for a value outside the enumerators.
  return ExitCode::SourceAbsent;
}

namespace {

// The download's folder and the hold on the setup file end however the run
// leaves; the normal path ends them early, in the order of the steps.
class TRunFiles {
 public:
  explicit TRunFiles(TWebSetupHost& host) : host_(host) {}
  // The hold goes first: a held file cannot be deleted, so removing the folder before releasing it
  // would leave the file behind.
  ~TRunFiles() {
    Release();
    RemoveDownload();
  }
  TRunFiles(const TRunFiles&) = delete;
  TRunFiles& operator=(const TRunFiles&) = delete;

  void SetFolder(const std::string& folder) { folder_ = folder; }
  void SetHeld() { held_ = true; }
  // held_ is cleared, so a second call (the destructor's) does nothing.
  void Release() {
    if (held_) host_.ReleaseFile();
    held_ = false;
  }
  // The folder name is cleared, so the folder is removed at most once.
  void RemoveDownload() {
    if (!folder_.empty()) host_.RemoveFolder(folder_);
    folder_.clear();
  }

 private:
  TWebSetupHost& host_;
  std::string folder_;
  bool held_ = false;
};

// The outcome of a failed download by its error text. A server that has no
// such file (status 404, a length of 0) gets the same not-found message as
// one that sends an HTML page in its place.
TWebOutcome DownloadOutcome(const std::string& error, const std::string& url) {
  // Both checks compare the exact error text; FileNotFoundError is built from the same url the
  // download used.
  if (error == DownloadAbortedError) return TWebOutcome::Aborted;
  if (error == FileNotFoundError(url)) return TWebOutcome::NotFound;
  return TWebOutcome::DownloadFailed;
}

}  // namespace

TWebOutcome RunWebSetup(TWebSetupHost& host, const TWebSetupOptions& options, const std::string& tempDir,
                        const std::string& webBase, const std::string& setupFileName) {
  TRunFiles files(host);
  TWebOutcome outcome = TWebOutcome::Ran;
  std::string error;
  // Each failing step calls fail once and every later step is skipped, so outcome and error always
  // describe the same failure.
  auto fail = [&](TWebOutcome why, const std::string& text) {
    outcome = why;
    error = text;
  };
  // Only a downloaded file is deleted afterwards; a file used in place beside the launcher stays.
  bool downloaded = false;
  const std::string url = SetupDownloadUrl(webBase, setupFileName);
  // For a file used in place, source becomes its local path, so the messages name the file that
  // was actually checked.
  std::string source = url;  // what the messages name
  std::string setupFile;

  const std::string name = SetupFileDiskName(setupFileName);
  Sha256Digest pinned{};
  const bool hashPinned = !options.setupHash.empty();
  // The checks run in order: bad name, unreadable pinned hash, file beside a local base, and only
  // then the download.
  if (name.empty()) {
    fail(TWebOutcome::BadName, "The setup file name \"" + setupFileName + "\" is not valid.");
  } else if (hashPinned && !ParseHex(options.setupHash, pinned)) {
    // Nothing could pass the check: nothing is fetched.
    fail(TWebOutcome::BadHash, std::string(WebSetupText::BadHash) +
                                   "<P><P>This launcher carries no valid SHA-256 of its setup file (\"" +
                                   options.setupHash + "\" is not 64 hex digits).");
  } else if (IsLocalFolder(webBase) && host.FileExists(SetTrailingBackslash(webBase, true) + name)) {
    // Beside the launcher: used in place, never deleted.
    setupFile = SetTrailingBackslash(webBase, true) + name;
    source = setupFile;
  } else {
    host.ShowStatus(host.Text(WebSetupText::DownloadingKey, WebSetupText::Downloading));
    // A silent run never asks; it downloads straight away even when confirmDownload is set.
    if (options.confirmDownload && !options.silent &&
        !host.AskYesNo(DownloadQuestionText(host.Text(WebSetupText::QuestionKey, WebSetupText::Question),
                                            options.setupSize)))
      outcome = TWebOutcome::Declined;  // no message, nothing more: the user said no
    // Declined is set without fail, so error stays empty and the run ends without a message box.
    std::string reason;
    if (outcome == TWebOutcome::Ran && !host.IsInternetConnected(reason))
      fail(TWebOutcome::NoConnection,
           NoConnectionText(host.Text(WebSetupText::NoConnectionKey, WebSetupText::NoConnection), reason));
    if (outcome == TWebOutcome::Ran) {
      std::string folderError;
      // The folder is claimed only after the connection check passes, so a refused or offline run
      // makes no folder.
      const std::string folder = host.ClaimDownloadFolder(folderError);
      if (folder.empty()) {
        fail(TWebOutcome::FolderFailed, folderError);
      } else {
        // The folder is registered at once, so it is removed even when the download fails.
        files.SetFolder(folder);
        setupFile = SetTrailingBackslash(folder, true) + name;
        const std::string downloadError = host.Download(url, setupFile, options.silent);
        if (downloadError.empty()) {
          downloaded = true;
        } else {
          const TWebOutcome why = DownloadOutcome(downloadError, url);
          // A not-found error is replaced by the server-error-page message; any other error text
          // is shown as the download returned it.
          fail(why, why == TWebOutcome::NotFound ? ServerErrorPageMessage(url) : downloadError);
        }
      }
    }
    // The settle pause runs on every download path, also after a declined question or a failed
    // download.
    host.SettleAfterDownload();
  }

  // Held from the token check until the setup run is over, so the file that
  // passed the check is the file that runs.
  if (outcome == TWebOutcome::Ran) {
    std::string reason;
    // The hold is taken before the token is read, so nobody can swap the file between the checks
    // and the run.
    if (!host.HoldFile(setupFile, reason)) {
      fail(TWebOutcome::FileInUse, setupFile + "<P><P>" + reason);
    } else {
      files.SetHeld();
      if (!host.SameSecretToken(setupFile)) {
        // A token mismatch may be an HTML page saved under the setup file's name, which is
        // reported as not found rather than as a bad token.
        if (host.IsServerErrorPage(setupFile))
          fail(TWebOutcome::NotFound, ServerErrorPageMessage(source));
        else
          fail(TWebOutcome::BadToken, WebSetupText::BadSecretToken);
      } else if (hashPinned) {
        Sha256Digest actual{};
        std::string why;
        // The hash is checked only after the token matches; a file that cannot be read for hashing
        // counts as FileInUse.
        if (!host.Sha256OfFile(setupFile, actual, why))
          fail(TWebOutcome::FileInUse, setupFile + "<P><P>" + why);
        else if (actual != pinned)
          fail(TWebOutcome::BadHash, std::string(WebSetupText::BadHash) + "<P><P>" + source +
                                         "<P><P>is not the setup file this launcher was built for: it was changed "
                                         "or replaced on its way. It was not run.");
      }
    }
  }
  // The setup runs in the foreground unless the run is silent.
  if (outcome == TWebOutcome::Ran) host.RunSetup(tempDir, setupFile, !options.silent);
  // Cleanup comes before the message box: first the hold is released, then the downloaded file is
  // deleted and the folder removed.
  files.Release();
  if (downloaded) host.RemoveFile(setupFile);
  files.RemoveDownload();
  if (!error.empty()) host.ShowError(error);
  return outcome;
}
