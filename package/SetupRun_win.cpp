#include "package/SetupRun_win.h"

#include <cstdint>

#include "autoupdate/Settings.h"
#include "common/Files.h"
#include "common/Utils.h"
#include "common/VelDebug.h"
#include "package/GFileInfo.h"
#include "package/SetupRun.h"
#include "package/SpanDisks_win.h"
#include "package/UnPack_win.h"
#include "package/ZLibOpen.h"
#include "stub/CommandLine.h"
#include "stub/MainWindow_win.h"
#include "stub/MainWindowLayout.h"
#include "stub/RoleStandIns_win.h"
#include "stub/StubState.h"
#include "stub/Switches.h"
#include "ui/LangStrings.h"
#include "ui/VelMsgBox.h"

namespace {

constexpr UINT_PTR kTimerId = 1;
constexpr int64_t kSettleMs = 1000;   // the fixed pauses around extraction and engine start
constexpr int64_t kExitPollMs = 500;  // WaitForProcessExit's step
constexpr int64_t kDialogPollMs = 100;

// Module state, main thread only.
std::string g_setupTempDir;  // fixed on first use
bool g_setupTempDirMade = false;
std::string g_alternateRoot;     // empty: no better drive found
std::string g_alternateTempDir;  // fixed on first use
FontHandle g_statusFont;         // the font SetStatusText gave the label last

// Thrown out of the extraction when the main window has been destroyed, so
// that nothing more is written into a folder that is being removed.
struct TRunCancelled {};

bool RunCancelled() { return MainWindow::Destroyed(); }

class TSetupExtractHost : public TWinExtractHost {
 public:
  void PumpMessages() override {
    TWinExtractHost::PumpMessages();
    if (RunCancelled()) throw TRunCancelled();
  }
  void WaitWithMessages(uint64_t milliseconds) override {
    TWinExtractHost::WaitWithMessages(milliseconds);
    if (RunCancelled()) throw TRunCancelled();
  }
};

// The folder exists afresh and empty.
void MakeEmptyFolder(const std::string& dir) {
  if (FolderExists(dir)) DeleteTree(dir, true);
  CreateFolderTree(dir);
}

// The time-of-day word of the file's last write in local MS-DOS form; all
// bits set when the file cannot be read.
uint16_t FileTimeWord(const std::string& path) {
  const uint32_t dosDateTime = FileDosDateTime(path);
  return dosDateTime == 0 ? 0xFFFF : static_cast<uint16_t>(dosDateTime & 0xFFFF);
}

int64_t RandomFolderNumber() { return RandomRange64(100000, 10000); }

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
// dialog; true when it reported success.
bool RunEngine(const std::string& tempDir, const std::string& engineEntry, const std::string& extraParameters,
               bool foreground) {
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
  if (MainWindow::Handle()) ShowWindow(MainWindow::Handle(), SW_HIDE);
  WaitWithMessages(0, kSettleMs);
  WaitForProcessExit(process.get());
  DWORD code = 0;
  if (!process || !GetExitCodeProcess(process.get(), &code)) code = 0;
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

std::string SetupTempDir() {
  if (!g_setupTempDirMade) {
    g_setupTempDir = SetupTempDirName(TempDir(true), FileTimeWord(RunningExePath()));
    MakeEmptyFolder(g_setupTempDir);
    g_setupTempDirMade = true;
  }
  return g_setupTempDir;
}

void RemoveSetupTempDir() {
  // Attributes are cleared: a read-only file the engine left must not keep
  // the folder alive.
  if (g_setupTempDirMade) DeleteTree(g_setupTempDir, true);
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
  if (g_alternateTempDir.empty()) {
    g_alternateTempDir = AlternateTempDirName(g_alternateRoot, RandomFolderNumber());
    MakeEmptyFolder(g_alternateTempDir);
  }
  return g_alternateTempDir;
}

void RemoveAlternateTempDir() {
  if (!g_alternateRoot.empty()) DeleteTree(AlternateTempDir(), true);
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
  for (;;) {
    WaitWithMessages(0, kExitPollMs);
    DWORD code = 0;
    if (!process || !GetExitCodeProcess(process, &code) || code != STILL_ACTIVE) return;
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
  const int charset = GetCharset(block);
  const auto lang = [&block](const char* key, const char* def) { return GetLangStr(block, key, def); };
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

  if (goOn && !RunCancelled()) {
    const TVolumePrompt prompt{lang(SetupText::DiskPromptKey, SetupText::DiskPrompt),
                               lang(SetupText::AttentionKey, SetupText::AttentionKey),
                               lang(SetupText::BtnTextKey, SetupText::BtnText), charset};
    if (ForegroundOp && MainWindow::Handle()) ShowWindow(MainWindow::Handle(), SW_SHOW);
    WaitWithMessages(0, kSettleMs);
    bool checksumOk = false;
    std::string engineEntry;
    try {
      if (RunCancelled()) throw TRunCancelled();
      TSetupExtractHost host;
      ExtractPackage(host, packagePath, folder, agentName, checksumOk, &UpdateProgress, prompt, ReadSpanForcePrompt(),
                     engineEntry);
    } catch (const EZLibError& e) {
      // A damaged record is a damaged package: the checksum error, no engine.
      ReportException(e, "ExtractAndRunEngine", "ExtractPackage");
      checksumOk = false;
      engineEntry.clear();
    } catch (const TRunCancelled&) {
      engineEntry.clear();
    }
    if (!RunCancelled()) {
      WaitWithMessages(0, kSettleMs);
      if (!engineEntry.empty() && checksumOk) result = RunEngine(folder, engineEntry, extraParameters, ForegroundOp);
      if (!checksumOk)
        ShowError(0, lang(SetupText::BadCrcKey, SetupText::BadCrc), lang(SetupText::ErrorKey, SetupText::ErrorKey),
                  lang(SetupText::BtnTextKey, SetupText::BtnText), charset);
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
