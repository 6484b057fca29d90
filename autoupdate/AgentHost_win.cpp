// The update agent's Win32 host: the system's clock, registry, files and
// processes, WinINet, the message boxes and the news window, the setup run,
// and the main window through the link it hands over when it is created.
#include <windows.h>

#include <string>
#include <vector>

#include "autoupdate/AgentHost.h"
#include "autoupdate/UpdateCycle.h"
#include "common/FileIO.h"
#include "common/Files.h"
#include "common/Files_win.h"
#include "common/Utils.h"
#include "common/VelDebug.h"
#include "common/WinHandle_win.h"
#include "net/InetHTTP.h"
#include "package/SetupRun_win.h"
#include "stub/StubState.h"
#include "ui/InformWindow.h"
#include "ui/VelMsgBox.h"
#include "ui/VelProgBar.h"

namespace {

// The one per-user key under which ReadAgentRegistry reads every value. It is passed to
// ReadRegistryString as full text, root included.
constexpr char kAgentKey[] = "HKEY_CURRENT_USER\\Software\\Corvane\\Torvix\\AutoUpdate";

// A function-local static, so the link exists, empty, before any SetAgentWindowLink call. Each
// method below tests the member it needs before calling it, so without a linked window those calls
// do nothing.
AgentWindowLink& Link() {
  static AgentWindowLink link;
  return link;
}

// Null when no window callback is linked; the callers below either skip their work or pass the
// null on.
HWND LinkedWindow() { return Link().window ? Link().window() : nullptr; }

// Forwards each request to the system or to the program's helpers. Failures of the file and
// process methods store a text in lastError_ through Failed or SystemFailed, and LastErrorText
// hands it back until the next failure overwrites it.
class TWinAgentHost : public TAgentHost {
 public:
  uint32_t TickCount() override { return GetTickCount(); }
  std::string TodayText() override { return DateStamp(LocalNow()); }
  std::string ReadAgentRegistry(const std::string& name, const std::string& def) override {
    return ReadRegistryString(kAgentKey, name, def);
  }

  std::string AgentDir() override { return OwnExeDir(true); }
  std::string AgentExeName() override { return OwnPackage.GetAgentExeName(); }
  std::string UpdateUrl() override { return OwnPackage.GetUpdateUrl(); }
  std::string OwnUpdateToken(bool& damaged) override { return OwnPackage.GetUpdateToken(true, &damaged); }
  std::string OwnInfoKey() override { return OwnPackage.GetInfoKey(); }

  int64_t FileSize(const std::string& path) override {
    WIN32_FILE_ATTRIBUTE_DATA data;
    // A folder at the path counts as no file, so FileSize and RemoveFile treat it as absent.
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
      return -1;
    // The size joins the two 32-bit halves: a high part of 1 and a low part of 5 give 4294967301.
    return static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
  }

  // data is cleared first, so it is empty after any failure. A negative maxBytes sets no limit,
  // and an empty file succeeds without a read.
  bool ReadWholeFile(const std::string& path, int64_t maxBytes, std::string& data) override {
    data.clear();
    InputFile in(path);
    if (!in.IsOpen()) return Failed("cannot open " + path);
    const uint64_t size = in.Size();
    if (maxBytes >= 0 && size > static_cast<uint64_t>(maxBytes))
      return Failed(path + " holds more than " + std::to_string(maxBytes) + " bytes");
    data.resize(static_cast<size_t>(size));
    if (size > 0 && in.ReadAt(0, &data[0], data.size()) != data.size()) {
      data.clear();
      return Failed("cannot read " + path);
    }
    return true;
  }

  bool WriteFileReplacing(const std::string& target, const std::string& data) override {
    // The temporary file lies in the target's folder and already exists, empty, once
    // TempNameBeside returns; CREATE_ALWAYS opens it again with no sharing.
    const std::string temp = TempNameBeside(target);
    if (temp.empty()) return SystemFailed();
    const HANDLE file = CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                    nullptr);
    if (file == INVALID_HANDLE_VALUE) return SystemFailed();
    DWORD written = 0;
    // Empty data skips WriteFile. The data is flushed before the move, so the file that replaces
    // the target holds every byte written.
    const bool ok = (data.empty() || (WriteFile(file, data.data(), static_cast<DWORD>(data.size()), &written, nullptr) &&
                                      written == data.size())) &&
                    FlushFileBuffers(file);
    if (!ok) SystemFailed();
    CloseHandle(file);
    // On failure the temporary file is deleted and the target is left as it was.
    return ok ? MoveOnto(temp, target) : (DeleteFileA(temp.c_str()), false);
  }

  bool CopyFileReplacing(const std::string& from, const std::string& target) override {
    const std::string temp = TempNameBeside(target);
    if (temp.empty()) return SystemFailed();
    // FALSE lets the copy overwrite the empty temporary file that TempNameBeside created.
    if (!CopyFileA(from.c_str(), temp.c_str(), FALSE)) {
      SystemFailed();
      DeleteFileA(temp.c_str());
      return false;
    }
    return MoveOnto(temp, target);
  }

  bool RemoveFile(const std::string& path) override {
    // A missing path, or a folder, counts as already removed, so a second call on the same path
    // still returns true.
    if (FileSize(path) < 0) return true;
    return DeleteFileClearingAttributes(path) ? true : SystemFailed();
  }

  bool HoldFile(const std::string& path) override {
    // Assigning replaces any earlier held handle, so at most one file is held. After a failure
    // held_ is empty and nothing stays held.
    held_ = HoldFileForReading(path);
    return held_ ? true : SystemFailed();
  }
  void ReleaseFile() override { held_.reset(); }

  std::string LastErrorText() override { return lastError_; }

  bool IsInternetConnected(std::string& reason) override { return ::IsInternetConnected(reason); }
  void Download(bool showWindow, const std::string& url, const std::string& target, int64_t maxBytes,
                std::string& data, std::string& error) override {
    // Without a linked progress object, the download runs with no bar.
    TProgBar* bar = Link().progressBar ? &Link().progressBar() : nullptr;
    // The window is passed only with showWindow, so the transfer shows it only then.
    HTTP_DownloadFile_Incremental(showWindow ? LinkedWindow() : nullptr, url, target, data, bar, error, maxBytes);
  }
  int64_t RemoteFileSize(const std::string& url) override { return HTTP_GetFileSize(url); }
  void SetDownloadAbort(bool abort) override { ::SetDownloadAbort(abort); }
  bool DownloadAborted() override { return ::DownloadAborted(); }

  void ShowMainWindow(bool show) override {
    // Does nothing while no window is linked; PostDestroy below behaves the same.
    if (HWND w = LinkedWindow()) ShowWindow(w, show ? SW_SHOW : SW_HIDE);
  }
  void SetStatusText(const std::string& text, const std::string& face, int charset, int pointSize) override {
    if (Link().statusLabel) ::SetStatusText(Link().statusLabel(), text, face, charset, pointSize);
  }
  void Progress(int kind, int64_t high, int64_t position, int64_t step) override {
    if (Link().progress) Link().progress(kind, high, position, step);
  }
  void NotifyMonitor(int code, intptr_t value) override {
    if (Link().notifyMonitor) Link().notifyMonitor(code, value);
  }
  // Posts to the calling thread's queue with exit code 0.
  void PostQuit() override { PostQuitMessage(0); }
  void PostDestroy() override {
    // The message is posted, not sent, so it is handled later from the message loop rather than
    // inside this call.
    if (HWND w = LinkedWindow()) PostMessageA(w, WM_DESTROY, 0, 0);
  }

  void SetMessageBoxFont(const std::string& face, int pointSize, int charset) override {
    ::SetMessageBoxFont(face, pointSize, charset);
  }
  bool AskYesNo(uintptr_t mode, const std::string& text, const std::string& caption, const std::string& buttons,
                int charset) override {
    return ::AskYesNo(mode, text, caption, buttons, charset, 0);
  }
  void ShowAttention(uintptr_t mode, const std::string& text, const std::string& caption, const std::string& buttons,
                     int charset) override {
    ::ShowAttention(mode, text, caption, buttons, charset, 0);
  }
  void ShowError(uintptr_t mode, const std::string& text, const std::string& caption, const std::string& buttons,
                 int charset) override {
    ::ShowError(mode, text, caption, buttons, charset);
  }
  bool ShowInform(const std::string& title, const std::string& buttonCaption, const std::string& text,
                  const std::string& address, int width, int height, const std::string& face, int pointSize,
                  int charset) override {
    return ShowInformWindow(LinkedWindow(), title, buttonCaption, text, address, width, height, face, pointSize,
                            charset);
  }
  void WaitWithMessages(int64_t milliseconds) override { ::WaitWithMessages(0, milliseconds); }

  ShutDownResult ShutDownRunningProgram() override { return ::ShutDownRunningProgram(); }
  bool ExtractAndRunEngine(const std::string& tempDir, const std::string& packagePath, const std::string& agentName,
                           bool foreground, const std::string& extraParameters) override {
    return ::ExtractAndRunEngine(tempDir, packagePath, agentName, foreground, extraParameters);
  }
  std::string SetupTempDir() override { return ::SetupTempDir(); }
  void RemoveSetupTempDir() override { ::RemoveSetupTempDir(); }
  bool StartProgram(const std::string& commandLine, bool hidden) override {
    if (StartProcess(commandLine, hidden ? SW_HIDE : SW_SHOWNORMAL)) return true;
    return SystemFailed();
  }

  void Log(const std::string& line) override { ::Log(line); }
  uint32_t ProcessId() override { return GetCurrentProcessId(); }
  bool IsDeveloperMode() override { return ::IsDeveloperMode(); }

 private:
  // Always returns false, so a failing method can return Failed(...) directly.
  bool Failed(const std::string& why) {
    lastError_ = why;
    return false;
  }
  bool SystemFailed() { return Failed(::LastErrorText()); }

  // A fresh, empty file of a unique name in the target's folder, so that the
  // move onto the target stays on one volume and is one step.
  std::string TempNameBeside(const std::string& target) {
    char name[MAX_PATH + 1] = {};
    const std::string folder = RemoveTrailingBackslash(FolderPart(target));
    // A target without a folder part uses the current folder ".". With unique number 0,
    // GetTempFileNameA creates the file itself, and an empty result reports failure to the
    // callers.
    if (GetTempFileNameA(folder.empty() ? "." : folder.c_str(), "AU", 0, name) == 0) return std::string();
    return name;
  }

  bool MoveOnto(const std::string& temp, const std::string& target) {
    // MOVEFILE_REPLACE_EXISTING lets the temporary file replace an existing target. Without
    // MOVEFILE_COPY_ALLOWED the move must stay on one volume, which TempNameBeside ensures.
    // MOVEFILE_WRITE_THROUGH returns only after the move is on disk.
    if (MoveFileExA(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    SystemFailed();
    // A failed move deletes the temporary file, so no stray file stays beside the target.
    DeleteFileA(temp.c_str());
    return false;
  }

  // The text LastErrorText returns; a success never clears it.
  std::string lastError_;
  // The handle of the file HoldFile holds; resetting it releases the file.
  UniqueHandle held_;
};

}  // namespace

// Replaces the whole link, so members left empty in the new link make their calls no-ops.
void SetAgentWindowLink(AgentWindowLink link) { Link() = std::move(link); }

// One process-wide host, created on first call and used by both entry points below.
TAgentHost& SystemAgentHost() {
  static TWinAgentHost host;
  return host;
}

// The argument-free entry point runs one timer tick of the cycle against the system host.
void AutoUpdateTimerTick() { AutoUpdateTimerTick(SystemAgentHost()); }

// Runs the test-mode check against the system host, passing forced through.
bool CheckTestMode(bool forced) { return CheckTestMode(SystemAgentHost(), forced); }
