// AgentHost: everything the update agent asks of its surroundings, so that
// its cycle (UpdateCycle.h) and its installation (UpdateInstall.h) are
// portable and run natively against a fake: the clock and the registry, the
// agent's own package and folder, files, the network, the main window, the
// user, the product's program, the setup run and the diagnostics. The
// settings files are reached through autoupdate/Settings.h.
//
// AgentHost_win.cpp is the Win32 host the agent runs with; the main window
// hands it what it needs of the window (AgentWindowLink).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "autoupdate/ShutDown.h"

struct HWND__;
class TProgBar;

class TAgentHost {
 public:
  virtual ~TAgentHost() = default;

  // The clock and the registry.
  virtual uint32_t TickCount() = 0;     // milliseconds, wrapping at 2^32
  virtual std::string TodayText() = 0;  // the local date as DD-MON-YYYY
  // A value below HKEY_CURRENT_USER\Software\Corvane\Torvix\AutoUpdate.
  virtual std::string ReadAgentRegistry(const std::string& name, const std::string& def) = 0;

  // The agent's own package and folder.
  virtual std::string AgentDir() = 0;  // with its trailing backslash
  virtual std::string AgentExeName() = 0;
  virtual std::string UpdateUrl() = 0;  // where the info file lies
  virtual std::string OwnUpdateToken(bool& damaged) = 0;
  // Configuration field 5: the public key info files must be signed with
  // ("" for an agent built without one).
  virtual std::string OwnInfoKey() = 0;

  // Files; paths use '\'.
  virtual int64_t FileSize(const std::string& path) = 0;  // -1: no such file
  // The whole file, when it exists and holds at most maxBytes.
  virtual bool ReadWholeFile(const std::string& path, int64_t maxBytes, std::string& data) = 0;
  // Writes or copies to a temporary name beside target and moves that onto
  // target in one step: target is whole and new, or as it was.
  virtual bool WriteFileReplacing(const std::string& target, const std::string& data) = 0;
  virtual bool CopyFileReplacing(const std::string& from, const std::string& target) = 0;
  virtual bool RemoveFile(const std::string& path) = 0;  // true when no such file is left
  // Opens the file so that nobody can write, replace, rename or delete it
  // until ReleaseFile, while readers still can; false (LastErrorText) when
  // it cannot be held. One file at a time.
  virtual bool HoldFile(const std::string& path) = 0;
  virtual void ReleaseFile() = 0;
  virtual std::string LastErrorText() = 0;

  // The network (net/InetHTTP.h).
  virtual bool IsInternetConnected(std::string& reason) = 0;
  // Downloads url to target (or into data when target is empty), refusing
  // more than maxBytes; shows the main window when the transfer starts
  // with showWindow; the progress goes to the main window's bar.
  virtual void Download(bool showWindow, const std::string& url, const std::string& target, int64_t maxBytes,
                        std::string& data, std::string& error) = 0;
  virtual int64_t RemoteFileSize(const std::string& url) = 0;  // -1 when unknown
  virtual void SetDownloadAbort(bool abort) = 0;
  virtual bool DownloadAborted() = 0;

  // The main window.
  virtual void ShowMainWindow(bool show) = 0;
  virtual void SetStatusText(const std::string& text, const std::string& face, int charset, int pointSize) = 0;
  // UpdateProgress of the main window: kind 0 starts (0..high), kind 1 steps.
  virtual void Progress(int kind, int64_t high, int64_t position, int64_t step) = 0;
  virtual void NotifyMonitor(int code, intptr_t value) = 0;
  virtual void PostQuit() = 0;
  virtual void PostDestroy() = 0;  // WM_DESTROY to the main window

  // The user (ui/VelMsgBox.h, ui/InformWindow.h).
  virtual void SetMessageBoxFont(const std::string& face, int pointSize, int charset) = 0;
  virtual bool AskYesNo(uintptr_t mode, const std::string& text, const std::string& caption,
                        const std::string& buttons, int charset) = 0;
  virtual void ShowAttention(uintptr_t mode, const std::string& text, const std::string& caption,
                             const std::string& buttons, int charset) = 0;
  virtual void ShowError(uintptr_t mode, const std::string& text, const std::string& caption,
                         const std::string& buttons, int charset) = 0;
  virtual bool ShowInform(const std::string& title, const std::string& buttonCaption, const std::string& text,
                          const std::string& address, int width, int height, const std::string& face, int pointSize,
                          int charset) = 0;
  virtual void WaitWithMessages(int64_t milliseconds) = 0;

  // The product's program and the setup run.
  virtual ShutDownResult ShutDownRunningProgram() = 0;
  virtual bool ExtractAndRunEngine(const std::string& tempDir, const std::string& packagePath,
                                   const std::string& agentName, bool foreground,
                                   const std::string& extraParameters) = 0;
  virtual std::string SetupTempDir() = 0;
  virtual void RemoveSetupTempDir() = 0;
  // Starts a command line; false (with LastErrorText) when it cannot.
  virtual bool StartProgram(const std::string& commandLine, bool hidden) = 0;

  // Diagnostics: the agent log (the debug channel is common/VelDebug.h).
  virtual void Log(const std::string& line) = 0;
  virtual uint32_t ProcessId() = 0;
  virtual bool IsDeveloperMode() = 0;
};

// What the agent needs of the main window; the main window fills it when it
// is created in an agent.
struct AgentWindowLink {
  std::function<HWND__*()> window;  // the main window
  std::function<HWND__*()> statusLabel;
  std::function<void(int kind, int64_t high, int64_t position, int64_t step)> progress;
  std::function<void(int code, intptr_t value)> notifyMonitor;
  std::function<TProgBar&()> progressBar;  // the window's one progress object, for downloads
};
void SetAgentWindowLink(AgentWindowLink link);

// Win32: the host the agent runs with (AgentHost_win.cpp).
TAgentHost& SystemAgentHost();
