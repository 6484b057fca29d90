// VelDebug, Win32 part: hands every piece of the debug channel to a running
// ".VelDebug." viewer in a global atom, and writes the agent log.
#include <windows.h>

#include <iostream>

#include "common/Files.h"
#include "common/Utils.h"
#include "common/VelDebug.h"
#include "common/WinHandle_win.h"

namespace {

// Module state: the delivery lock, the viewer's message and the log marker.
CRITICAL_SECTION g_deliveryLock;
bool g_started = false;
UINT g_viewerMessage = 0;
std::string g_logMarker = "   ";
bool g_logEnabled = false;  // DebugLogEnabled, handed over by Main

void DeliverToViewer(const std::string& piece) {
  EnterCriticalSection(&g_deliveryLock);
  try {
    SendToDebugViewer(piece.substr(0, 10241));
  } catch (...) {
  }
  LeaveCriticalSection(&g_deliveryLock);
}

// Module start: the channel works before the program's main routine runs.
[[maybe_unused]] const bool g_channelReady = (InitDebugChannel(), true);

}  // namespace

void InitDebugChannel() {
  if (g_started) return;
  g_started = true;
  InitializeCriticalSection(&g_deliveryLock);
  g_viewerMessage = RegisterWindowMessageA(".Vel_DebugMsg.");
  SetDebugChannelDelivery(&DeliverToViewer);
  std::cout.rdbuf(DebugChannel().rdbuf());  // the standard output goes there too
}

void SendToDebugViewer(const std::string& text) {
  const HWND viewer = FindWindowA(".VelDebug.", nullptr);
  if (viewer == nullptr || text.empty()) return;
  GlobalAtom atom(GlobalAddAtomA(text.c_str()));
  if (!atom) return;
  // Synchronous: the viewer reads the atom while it handles the message.
  SendMessageA(viewer, g_viewerMessage, 1, static_cast<LPARAM>(atom.get()));
}

// --- the log ----------------------------------------------------------------------

void EnableLog(bool on) { g_logEnabled = on; }

void SetLogMarker(const std::string& marker) { g_logMarker = marker; }

std::string LogMarker() { return g_logMarker; }

std::string LogFilePath() {
  static const std::string path = LogFileNameFor(OwnExePath());
  return path;
}

void Log(const std::string& message) {
  if (!g_logEnabled) return;
  const std::string line =
      FormatLogLine(FormatShortDateTime(false, LocalNow()), GetCurrentThreadId(), g_logMarker, message);
  AppendTextToFile(LogFilePath(), line, 0);
}
