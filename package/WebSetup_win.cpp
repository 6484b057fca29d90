/*
 * Binds the web setup to the Win32 launcher. TWinWebSetupHost answers the host calls with the main
 * window, OwnPackage's language block, the WinINet download, the run-folder and file helpers, and
 * ExtractAndRunEngine. RunWebSetupBranch first writes the agent copy when the package asks for
 * one. It then lets a setup file beside the launcher replace the download, and calls the Win32
 * RunWebSetup. That function gathers the options from the switches and OwnPackage, runs the
 * portable steps, and sets ProcessExitCode for any outcome other than Ran. WriteWebAgentCopy puts
 * the cut copy of the running executable into the run's temp folder.
 */
#include "package/WebSetup_win.h"

#include <windows.h>

#include "common/Files.h"
#include "common/Files_win.h"
#include "common/Utils.h"
#include "common/VelDebug.h"
#include "common/WinHandle_win.h"
#include "net/InetHTTP.h"
#include "net/ServerErrorPage.h"
#include "package/GFileInfo.h"
#include "package/SetupRun.h"
#include "package/SetupRun_win.h"
#include "package/UnPack.h"
#include "package/WebSetup.h"
#include "stub/CommandLine.h"
#include "stub/MainWindow_win.h"
#include "stub/StubState.h"
#include "stub/Switches.h"
#include "ui/LangStrings.h"
#include "ui/VelMsgBox.h"

namespace {

// Together the two waits give about one second after a download with the messages running, and the
// bars are reset between them.
constexpr int64_t kBeforeBarResetMs = 300;
constexpr int64_t kAfterBarResetMs = 700;

class TWinWebSetupHost : public TWebSetupHost {
 public:
  std::string Text(const char* key, const char* def) override { return GetLangStr(block_, key, def); }

  void ShowStatus(const std::string& text) override {
    SetStatusText(MainWindow::StatusLabel(), text, GetFontName(block_), GetCharset(block_), GetFontSize(block_));
  }

  bool AskYesNo(const std::string& text) override {
    return ::AskYesNo(0, text, Text(SetupText::ConfirmKey, SetupText::ConfirmKey), Buttons(), GetCharset(block_), 0);
  }

  void ShowError(const std::string& text) override {
    // The text goes to the debug channel and the log before the modal box, so it is recorded even
    // while the box waits.
    DebugChannel() << GetCurrentProcessId() << " ERROR: " << text << std::endl;
    Log("ERROR: " + text);
    ::ShowError(0, text, Text(SetupText::ErrorKey, SetupText::ErrorKey), Buttons(), GetCharset(block_));
  }

  bool IsInternetConnected(std::string& reason) override { return ::IsInternetConnected(reason); }

  std::string Download(const std::string& url, const std::string& target, bool silent) override {
    // The abort flag is cleared first, so an abort left over from earlier does not stop this
    // download.
    SetDownloadAbort(false);
    TProgBar& bar = EnsureProgressBar();
    std::string data;
    std::string error;
    // The owner is shown once the server has answered; a silent run keeps
    // its window hidden.
    HTTP_DownloadFile_Incremental(silent ? nullptr : MainWindow::Handle(), url, target, data, &bar, error);
    // An empty text means success, which is what RunWebSetup tests for.
    return error;
  }

  void SettleAfterDownload() override {
    WaitWithMessages(0, kBeforeBarResetMs);
    UpdateProgress(0, 0, 10, 0, 1, std::string());
    WaitWithMessages(0, kAfterBarResetMs);
  }

  bool FileExists(const std::string& path) override { return ::FileExists(path); }

  std::string ClaimDownloadFolder(std::string& error) override {
    const std::string folder = ClaimRunFolder();
    // LastErrorText is read right after ClaimRunFolder fails, so it names that failure.
    if (folder.empty()) error = TempDir(false) + "<P><P>Unable to create Directory!<P><P>" + LastErrorText();
    return folder;
  }

  void RemoveFolder(const std::string& folder) override { RemoveRunFolder(folder); }

  void RemoveFile(const std::string& path) override { DeleteFileClearingAttributes(path); }

  bool HoldFile(const std::string& path, std::string& reason) override {
    // Assigning to the UniqueHandle closes any earlier hold; a held handle converts to true.
    held_ = HoldFileForReading(path);
    if (!held_) reason = LastErrorText();
    return static_cast<bool>(held_);
  }

  // Closing the handle lets other programs write, replace or delete the file again.
  void ReleaseFile() override { held_.reset(); }

  bool SameSecretToken(const std::string& setupFile) override {
    // The token is read from the file on disk and compared with the running launcher's own
    // package.
    return ::SameSecretToken(TGFileInfo(setupFile), OwnPackage);
  }

  bool IsServerErrorPage(const std::string& file) override { return ::IsServerErrorPage(file, std::string()); }

  bool Sha256OfFile(const std::string& file, Sha256Digest& digest, std::string& reason) override {
    // Pending messages are dispatched while the file is hashed, so the window keeps answering
    // during a large file.
    return ::Sha256OfFile(file, digest, reason, [] { DispatchPendingMessages(); });
  }

  void RunSetup(const std::string& tempDir, const std::string& setupFile, bool foreground) override {
    // The empty third argument means the setup run writes no agent copy of its own.
    ExtractAndRunEngine(tempDir, setupFile, std::string(), foreground, GetParams());
  }

 private:
  std::string Buttons() { return Text(SetupText::BtnTextKey, SetupText::BtnText); }

  // A reference to OwnPackage.LanguageBlock, so every lookup reads the field itself rather than a
  // copy.
  const std::string& block_ = OwnPackage.LanguageBlock;
  UniqueHandle held_;
};

// The file's last-write time, or false.
bool LastWriteTime(const std::string& path, FILETIME& time) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  // Fails for a missing or unreadable path, and time is then left untouched.
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return false;
  time = data.ftLastWriteTime;
  return true;
}

}  // namespace

bool WriteWebAgentCopy(const std::string& agentName) {
  const std::string name = FileNamePart(agentName);
  // Only the file-name part is used, and a name IsSafeRecordName refuses writes nothing.
  if (!IsSafeRecordName(name)) return false;
  const std::string source = RunningExePath();
  const std::string image = ReadFileRange(source, 0, 0);
  if (image.empty()) return false;
  const std::string folder = SetupTempDir();
  if (folder.empty()) return false;  // no folder of this run to write into
  const std::string copy = AgentCopyImage(image);
  const std::string target = SetTrailingBackslash(folder, true) + name;
  // The folder is this run's own: a file already there is not ours to replace.
  UniqueHandle out(CreateFileA(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  // CREATE_NEW fails when the target already exists, so an existing file there is never
  // overwritten.
  if (!out) return false;
  DWORD written = 0;
  // A short write counts as failure, just like a failed WriteFile.
  bool ok = WriteFile(out.get(), copy.data(), static_cast<DWORD>(copy.size()), &written, nullptr) &&
            written == copy.size();
  FILETIME time;
  // When the launcher's own time cannot be read, the copy keeps its write time and still counts as
  // written.
  if (ok && LastWriteTime(source, time)) ok = SetFileTime(out.get(), nullptr, nullptr, &time) != FALSE;
  // The handle is closed first, so that DeleteFileA can remove a failed copy.
  out.reset();
  if (!ok) {
    DeleteFileA(target.c_str());
    return false;
  }
  Log(std::to_string(GetCurrentProcessId()) + " New AU-Agent: " + target);
  return true;
}

void RunWebSetup(const std::string& tempDir, const std::string& webBase, const std::string& setupFileName) {
  TWinWebSetupHost host;
  TWebSetupOptions options;
  // Either the /hide switch or the package's hide-setup field makes the run silent.
  options.silent = HasFlag(Switches::Hide) || OwnPackage.GetHideSetup();
  options.confirmDownload = OwnPackage.ConfirmDownload() != 0;
  options.setupSize = OwnPackage.GetSetupSize();
  options.setupHash = OwnPackage.GetSetupHash();
  const TWebOutcome outcome = RunWebSetup(host, options, tempDir, webBase, setupFileName);
  DebugChannel() << GetCurrentProcessId() << " ==== Web setup: " << WebOutcomeName(outcome) << std::endl;
  Log(std::string("Web setup: ") + WebOutcomeName(outcome));
  // With Ran, ProcessExitCode is left to the setup run.
  if (outcome != TWebOutcome::Ran) ProcessExitCode = ExitCodeOf(outcome);
}

void RunWebSetupBranch() {
  // The result is not checked, so a failed agent copy does not stop the setup.
  if (OwnPackage.WriteAgentCopy() && !OwnPackage.GetAgentExeName().empty())
    WriteWebAgentCopy(OwnPackage.GetAgentExeName());
  std::string webBase = OwnPackage.GetSetupUrl();
  const std::string fileName = OwnPackage.GetSetupFileName();
  // A setup file beside the launcher is used in place of the download. The
  // launcher itself, named like its setup file, is not one.
  const std::string self = RunningExePath();
  const std::string beside = FolderPart(self) + SetupFileDiskName(fileName);
  // The empty-name check keeps beside from being just the launcher's folder; the case-insensitive
  // compare keeps a launcher named like its setup file from taking itself as that file.
  if (!OwnPackage.GetAlwaysDownload() && !SetupFileDiskName(fileName).empty() && FileExists(beside) &&
      UpperCase(beside) != UpperCase(self))
    webBase = RemoveTrailingBackslash(FolderPart(self));
  RunWebSetup(SetupTempDir(), webBase, fileName);
}
