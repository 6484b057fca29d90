#include "package/SetupRun_win.h"

#include <sddl.h>

#include <cstdint>
#include <map>
#include <set>

#include "autoupdate/Settings.h"
#include "common/Files.h"
#include "common/Utils.h"
#include "common/VelDebug.h"
#include "package/GFileInfo.h"
#include "package/SetupRun.h"
#include "package/SpanDisks.h"
#include "package/SpanDisks_win.h"
#include "package/UnPack_win.h"
#include "package/WebSetup_win.h"
#include "package/ZLibOpen.h"
#include "stub/CommandLine.h"
#include "stub/MainWindow_win.h"
#include "stub/MainWindowLayout.h"
#include "stub/Roles.h"
#include "stub/StubState.h"
#include "stub/Switches.h"
#include "ui/LangStrings.h"
#include "ui/VelMsgBox.h"

// The rights of a run folder. It lies in the user's temporary folder, which
// every program of that user can write to, yet what the launcher extracts
// into it runs with administrator rights: so it takes nothing from its
// parent. The system, the administrators and the folder's owner (the
// administrators, for an elevated launcher) may change it and what it holds;
// users may only read and run. Files made in it inherit the same.
const char* const TRunFolderSecurity::Rights =
    "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;S-1-3-4)(A;OICI;0x1200a9;;;BU)";

TRunFolderSecurity::TRunFolderSecurity() {
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(Rights, SDDL_REVISION_1, &descriptor_, nullptr))
    descriptor_ = nullptr;
  attributes_.nLength = sizeof attributes_;
  attributes_.lpSecurityDescriptor = descriptor_;
  attributes_.bInheritHandle = FALSE;
}

TRunFolderSecurity::~TRunFolderSecurity() {
  if (descriptor_) LocalFree(descriptor_);
}

namespace {

constexpr UINT_PTR kTimerId = 1;
constexpr int64_t kSettleMs = 1000;   // the fixed pauses around extraction and engine start
constexpr int64_t kExitPollMs = 500;  // WaitForProcessExit's step
constexpr int64_t kDialogPollMs = 100;
constexpr int kMaxFolderAttempts = 1000;  // names tried for a fresh temporary folder

// Module state, main thread only.
std::string g_setupTempDir;  // fixed on first use
bool g_setupTempDirMade = false;
std::string g_alternateRoot;     // empty: no better drive found
std::string g_alternateTempDir;  // fixed on first use
// The run folders this process made, each held open (no delete sharing)
// until it is removed: nobody can rename one away and put another in its
// place while the run uses it.
std::map<std::string, UniqueHandle> g_heldFolders;
FontHandle g_statusFont;         // the font SetStatusText gave the label last

// Thrown out of the extraction when the main window has been destroyed, so
// that nothing more is written into a folder that is being removed.
struct TRunCancelled {};

bool RunCancelled() { return MainWindow::Destroyed(); }

class TSetupExtractHost : public TWinExtractHost {
 public:
  // A file that was there before the run is never written over, appended to
  // or, being the engine, started: whoever placed it there, it is not the
  // package's. The files this run created may be added to (a name that comes
  // twice).
  std::unique_ptr<TOutputFile> OpenOutput(const std::string& path, bool append, bool& existed) override {
    const std::string key = UpperCase(path);
    if (created_.count(key) != 0) return TWinExtractHost::OpenOutput(path, append, existed);
    // Not made by this run: only a file that is new now. Creating it is also
    // the look whether it was there, in one step that nobody can come between.
    std::unique_ptr<TOutputFile> out = OpenOutputFile(path, CREATE_NEW, false, existed);
    if (!out && existed) return Refuse(existed);
    if (out) created_.insert(key);
    return out;
  }
  void PumpMessages() override {
    TWinExtractHost::PumpMessages();
    if (RunCancelled()) throw TRunCancelled();
  }
  void WaitWithMessages(uint64_t milliseconds) override {
    TWinExtractHost::WaitWithMessages(milliseconds);
    if (RunCancelled()) throw TRunCancelled();
  }

 private:
  static std::unique_ptr<TOutputFile> Refuse(bool& existed) {
    existed = true;
    SetLastError(ERROR_FILE_EXISTS);
    return nullptr;
  }
  std::set<std::string> created_;
};

// Opens the folder without delete sharing, until RemoveRunFolder or the
// process's end.
void HoldRunFolder(const std::string& folder) {
  g_heldFolders[UpperCase(folder)] =
      UniqueHandle(CreateFileA(folder.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

// Makes the first folder of candidate(1), candidate(2), ... that does not
// exist yet and returns it. Creating the folder is what claims it, so two
// runs that start together never get the same one, and a folder that exists
// (another run's, or anyone's) is never reused or emptied. When a folder
// cannot be made at all, the name is returned all the same and the writes
// into it report the failure.
template <class Candidate>
std::string ClaimNewFolder(const std::string& parent, Candidate&& candidate, bool* made = nullptr) {
  CreateFolderTree(parent);
  TRunFolderSecurity rights;
  std::string name;
  if (made) *made = false;
  for (int attempt = 1; attempt <= kMaxFolderAttempts; ++attempt) {
    name = candidate(attempt);
    if (CreateDirectoryA(name.c_str(), rights.get())) {
      if (made) *made = true;
      HoldRunFolder(name);
      return name;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) return name;
  }
  return std::string();  // every name taken: the extraction reports the folder
}

// The time-of-day word of the file's last write in local MS-DOS form; all
// bits set when the file cannot be read.
uint16_t FileTimeWord(const std::string& path) {
  const uint32_t dosDateTime = FileDosDateTime(path);
  return dosDateTime == 0 ? 0xFFFF : static_cast<uint16_t>(dosDateTime & 0xFFFF);
}

int64_t RandomFolderNumber() { return RandomRange64(100000, 10000); }

// The language texts and font of the package being run.
struct TRunTexts {
  explicit TRunTexts(const TGFileInfo& package) : block(package.LanguageBlock), charset(GetCharset(block)) {}
  std::string operator()(const char* key, const char* def) const { return GetLangStr(block, key, def); }
  void ShowError(const std::string& text) const {
    ::ShowError(0, text, (*this)(SetupText::ErrorKey, SetupText::ErrorKey),
                (*this)(SetupText::BtnTextKey, SetupText::BtnText), charset);
  }
  const std::string& block;
  int charset;
};

// The report atom from just before the engine starts until it is looked up;
// also removed when the run leaves early.
class TReportAtom {
 public:
  explicit TReportAtom(std::string name) : name_(std::move(name)) { GlobalAddAtomA(name_.c_str()); }
  ~TReportAtom() { TakeReport(); }
  TReportAtom(const TReportAtom&) = delete;
  TReportAtom& operator=(const TReportAtom&) = delete;

  // True when the engine deleted the atom; what is still there goes.
  bool TakeReport() {
    const ATOM found = GlobalFindAtomA(name_.c_str());
    if (found) GlobalDeleteAtom(found);
    return found == 0;
  }

 private:
  std::string name_;
};

// Removes the alternate drive's folder when the run leaves, on every path.
struct TAlternateFolderScope {
  ~TAlternateFolderScope() { RemoveAlternateTempDir(); }
};

void DeleteShortcutIf(bool wanted, const std::string& link) {
  if (wanted && !link.empty() && FileExists(link)) DeleteFileA(link.c_str());
}

// Starts the engine of engineEntry from tempDir and waits for it and its
// dialog; true when it reported success. An engine that cannot be started
// ends the run with its own exit code, the system's reason logged and, in
// the foreground, shown: a silent install that never ran must not look
// like a success.
bool RunEngine(const std::string& tempDir, const std::string& engineEntry, const std::string& extraParameters,
               bool foreground, const TRunTexts& texts) {
  EngineCommandInputs in;
  in.tempDir = tempDir;
  in.engineEntry = engineEntry;
  in.extraParameters = extraParameters;
  in.threadToken = ThreadToken(GetCurrentThreadId());
  in.ownExePath = RunningExePath();
  in.autoUpdateProg = ThisIs_AutoUpdateProg;
  const std::string commandLine = BuildEngineCommandLine(in);
  // Read before the engine can change them.
  const std::string startUpLink = GetStartUpLink();
  const std::string checkLink = GetCheckforNewUpdateLink();
  DebugChannel() << GetCurrentProcessId() << " ==== WinExec(Engine.exe) >>" << commandLine << "<<" << std::endl;

  TReportAtom atom(ReportAtomName(in.threadToken));
  UniqueHandle process = StartProcess(commandLine, foreground ? SW_SHOW : SW_HIDE);
  if (!process) {
    const std::string reason = LastErrorText();
    DebugChannel() << GetCurrentProcessId() << " ==== Engine not started: " << reason << std::endl;
    Log("Engine not started: " + commandLine + " - " + reason);
    ProcessExitCode = ExitCode::EngineNotStarted;
    if (MainWindow::Handle()) ShowWindow(MainWindow::Handle(), SW_HIDE);
    if (foreground)
      texts.ShowError(SetTrailingBackslash(tempDir, true) + SplitEngineEntry(engineEntry, "").engineFile +
                      "<P><P>Unable to start the setup program!<P><P>" + reason);
    return false;
  }
  if (MainWindow::Handle()) ShowWindow(MainWindow::Handle(), SW_HIDE);
  WaitWithMessages(0, kSettleMs);
  WaitForProcessExit(process.get());
  DWORD code = 0;
  if (!GetExitCodeProcess(process.get(), &code)) code = 0;
  ProcessExitCode = static_cast<int>(code);

  const std::string dialogClass = EngineDialogClass(in.threadToken);
  while (FindWindowA(dialogClass.c_str(), nullptr) != nullptr) YieldX(kDialogPollMs);
  WaitWithMessages(0, kSettleMs);

  const bool reported = atom.TakeReport();
  if (reported) {
    DeleteShortcutIf(GetRemoveStartUpShortcut(), startUpLink);
    DeleteShortcutIf(GetRemoveCheckForNewUpdateShortcut(), checkLink);
  }
  return reported;
}

}  // namespace

// --- temporary folders ----------------------------------------------------------

namespace {

// The next free "SETUP_" folder in the user's temporary path, claimed.
std::string ClaimSetupFolder(bool* made) {
  const std::string temp = TempDir(true);
  const uint16_t word = FileTimeWord(RunningExePath());
  return ClaimNewFolder(temp, [&](int attempt) { return SetupTempDirCandidate(temp, word, attempt); }, made);
}

}  // namespace

std::string SetupTempDir() {
  if (!g_setupTempDirMade) {
    const std::string temp = TempDir(true);
    if (IsSpanCopy(temp)) {
      // The span copy runs from the folder its starter made for it, and
      // holds it from now on, as the starter did.
      g_setupTempDir = RemoveTrailingBackslash(FolderPart(RunningExePath()));
      HoldRunFolder(g_setupTempDir);
    } else {
      g_setupTempDir = ClaimSetupFolder(nullptr);
    }
    g_setupTempDirMade = true;
  }
  return g_setupTempDir;
}

void RemoveRunFolder(const std::string& folder) {
  g_heldFolders.erase(UpperCase(folder));  // the hold would keep it from going
  DeleteTree(folder, true);
}

std::string ClaimRunFolder() {
  bool made = false;
  const std::string folder = ClaimSetupFolder(&made);
  return made ? folder : std::string();
}

void RemoveSetupTempDir() {
  // Attributes are cleared: a read-only file the engine left must not keep
  // the folder alive.
  if (!g_setupTempDirMade) return;
  RemoveRunFolder(g_setupTempDir);
}

bool FindAlternateTempDrive() {
  if (!g_alternateRoot.empty()) return true;
  double freeSpace[3] = {0, 0, 0};
  for (size_t i = 0; i < 3; ++i) {
    const char letter = AlternateDriveLetters[i];
    const std::string root = std::string(1, letter) + ":\\";
    if (GetDriveTypeA(root.c_str()) != DRIVE_FIXED) continue;
    std::string probe = root + "TEMP";
    if (FolderExists(probe)) probe += "\\TEMP" + std::to_string(RandomFolderNumber());
    CreateFolderTree(probe);
    const std::string file = probe + "\\~aa.tmp";
    WriteTextToFile(file, "aa", 0, false);
    if (FileExists(file)) freeSpace[i] = DiskFreeSpace(probe);
    DeleteTree(probe, true);
  }
  const std::string temp = TempDir(true);
  const char drive = ChooseAlternateDrive(temp.empty() ? '\0' : temp[0], freeSpace);
  if (drive != 0) {
    g_alternateRoot = std::string(1, drive) + ":\\TEMP";
    if (FolderExists(g_alternateRoot)) g_alternateRoot += "\\TEMP";
  }
  return !g_alternateRoot.empty();
}

std::string AlternateTempDir() {
  if (g_alternateRoot.empty()) return std::string();
  if (g_alternateTempDir.empty())
    g_alternateTempDir = ClaimNewFolder(FolderPart(g_alternateRoot), [](int) {
      return AlternateTempDirName(g_alternateRoot, RandomFolderNumber());
    });
  return g_alternateTempDir;
}

void RemoveAlternateTempDir() {
  if (!g_alternateRoot.empty()) RemoveRunFolder(AlternateTempDir());
}

// --- space ----------------------------------------------------------------------------

bool HasTempSpace(const std::string& folder, const std::string& packagePath) {
  const TGFileInfo package(packagePath);
  const double needed = package.GetSpaceNeeded(folder);
  return needed < DiskFreeSpace(folder) && FolderExists(folder);
}

bool ConfirmTempSpace(const std::string& folder, const std::string&, const TGFileInfo& package) {
  const std::string& block = package.LanguageBlock;
  const LangLookup lang = [&block](const std::string& key, const std::string& def) {
    return GetLangStr(block, key, def);
  };
  const std::string message = SpaceQuestionText(package.AnnounceTempDrive(), package.GetSpaceNeeded(folder),
                                                DiskFreeSpace(folder), folder, lang);
  if (message.empty()) return true;
  return AskYesNo(0, message, lang(SetupText::ConfirmKey, SetupText::ConfirmKey),
                  lang(SetupText::BtnTextKey, SetupText::BtnText), GetCharset(block), 0);
}

// --- processes ------------------------------------------------------------------------

UniqueHandle StartProcess(const std::string& commandLine, int showState) {
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = static_cast<WORD>(showState);
  PROCESS_INFORMATION info{};
  std::string line = commandLine;  // the system may write into it
  if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
    return UniqueHandle();
  CloseHandle(info.hThread);
  return UniqueHandle(info.hProcess);
}

void WaitForProcessExit(HANDLE process) {
  if (!process) {
    WaitWithMessages(0, kExitPollMs);
    return;
  }
  // The handle is signalled when the process ends, whatever its exit code:
  // an engine may well end with 259, the code that also means "still running".
  bool pumping = true;
  for (;;) {
    const DWORD r = pumping ? MsgWaitForMultipleObjects(1, &process, FALSE, kExitPollMs, QS_ALLINPUT)
                            : WaitForSingleObject(process, kExitPollMs);
    if (r == WAIT_OBJECT_0 || r == WAIT_FAILED) return;
    // A quit request met while pumping is for the outer loop: it is posted
    // again, and from then on the wait leaves the queue alone.
    if (pumping) pumping = YieldX(0);
  }
}

// --- the status line ---------------------------------------------------------------

void SetStatusText(HWND label, const std::string& text, const std::string& fontName, int charset, int pointSize) {
  if (!label) return;
  const bool rtl = IsRightToLeftCharset(charset);
  SetWindowLongPtrA(label, GWL_EXSTYLE, rtl ? WS_EX_RTLREADING : 0);
  SetWindowLongPtrA(label, GWL_STYLE, WS_CHILD | WS_VISIBLE | (rtl ? SS_RIGHT : SS_LEFT));
  FontHandle font(CreateFontA(-PointsToPixels(pointSize), 0, 0, 0, 0, FALSE, FALSE, FALSE,
                              static_cast<DWORD>(charset), 0, 0, 0, 0, fontName.c_str()));
  if (font) {
    SendMessageA(label, WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), FALSE);
    g_statusFont = std::move(font);  // the label's previous font of ours goes now
  }
  SetWindowTextA(label, text.c_str());
}

// --- the run ---------------------------------------------------------------------------

bool ExtractAndRunEngine(const std::string& tempDir, const std::string& packagePath, const std::string& agentName,
                         bool ForegroundOp, const std::string& extraParameters) {
  const TGFileInfo package(packagePath);
  const std::string& block = package.LanguageBlock;
  const TRunTexts lang(package);
  const int charset = lang.charset;
  TAlternateFolderScope alternateFolder;
  bool result = false;
  bool goOn = true;

  if (package.ShowActivityBar() && MainWindow::ActivityBar()) ShowWindow(MainWindow::ActivityBar(), SW_SHOW);
  SetStatusText(MainWindow::StatusLabel(), lang(SetupText::ExtractingKey, SetupText::Extracting), GetFontName(block),
                charset, GetFontSize(block));
  std::string folder = tempDir;
  if (!HasTempSpace(folder, packagePath) && FindAlternateTempDrive()) folder = AlternateTempDir();
  DebugChannel() << "========= ForegroundOp=" << BoolText(ForegroundOp) << " ==========" << std::endl;
  if (ForegroundOp) goOn = ConfirmTempSpace(folder, packagePath, package);
  // Whatever ends the run before an engine has run ends it with a code of
  // its own (cancelled unless found otherwise below).
  ProcessExitCode = ExitCode::Cancelled;

  if (goOn && !RunCancelled()) {
    const TVolumePrompt prompt{lang(SetupText::DiskPromptKey, SetupText::DiskPrompt),
                               lang(SetupText::AttentionKey, SetupText::AttentionKey),
                               lang(SetupText::BtnTextKey, SetupText::BtnText), charset};
    if (ForegroundOp && MainWindow::Handle()) ShowWindow(MainWindow::Handle(), SW_SHOW);
    WaitWithMessages(0, kSettleMs);
    bool checksumOk = false;
    std::string engineEntry;
    TExtractOutcome outcome = TExtractOutcome::Cancelled;
    try {
      if (RunCancelled()) throw TRunCancelled();
      TSetupExtractHost host;
      // A span copy reads its first volume from the disk its starter came
      // from: a missing one, or one of another build, is asked for.
      if (IsSpanCopy(TempDir(true)) && !ChangeToFirstVolume(host, packagePath, RunningExePath(), prompt))
        throw TRunCancelled();
      outcome = ExtractPackage(host, packagePath, folder, agentName, checksumOk, &UpdateProgress, prompt,
                               ReadSpanForcePrompt(), engineEntry);
    } catch (const EZLibError& e) {
      // A damaged record is a damaged package: the checksum error, no engine.
      ReportException(e, "ExtractAndRunEngine", "ExtractPackage");
      outcome = TExtractOutcome::Damaged;
      checksumOk = false;
      engineEntry.clear();
    } catch (const TRunCancelled&) {
      engineEntry.clear();
    }
    if (!RunCancelled()) {
      WaitWithMessages(0, kSettleMs);
      const std::string engineFile =
          SetTrailingBackslash(folder, true) + SplitEngineEntry(engineEntry, "").engineFile;
      const int64_t engineSize = engineEntry.empty() ? 0 : FileSizeByName(engineFile);
      const TRunStep step =
          StepAfterExtraction(outcome, checksumOk, engineEntry, engineSize > 0 ? static_cast<uint64_t>(engineSize) : 0);
      Log(std::string("Extraction: ") + ExtractOutcomeName(outcome));
      ProcessExitCode = ExitCodeOf(step);
      if (step == TRunStep::StartEngine) result = RunEngine(folder, engineEntry, extraParameters, ForegroundOp, lang);
      // The checksum error is shown in silent mode too: a damaged package
      // is something the user must hear of.
      if (step == TRunStep::BadCrc) lang.ShowError(lang(SetupText::BadCrcKey, SetupText::BadCrc));
    }
  }
  return result;
}

void RunSetupOnTimer(HWND mainWindow) {
  KillTimer(mainWindow, kTimerId);
  // The folder goes and the loop ends however the run leaves.
  struct EndOfRun {
    ~EndOfRun() {
      RemoveSetupTempDir();
      PostQuitMessage(0);
    }
  } end;
  const std::string agentName = OwnPackage.WriteAgentCopy() ? OwnPackage.GetAgentExeName() : std::string();
  if (OwnPackage.WebSetup()) {
    RunWebSetupBranch();
    return;
  }
  std::string packagePath = GetSwitch(Switches::SpanDiskFName1, "");
  if (packagePath.empty()) packagePath = RunningExePath();
  const bool silent = HasFlag(Switches::Hide) || OwnPackage.GetHideSetup();
  ExtractAndRunEngine(SetupTempDir(), packagePath, agentName, !silent, GetParams());
}
