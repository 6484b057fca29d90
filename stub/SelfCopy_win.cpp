// SelfCopy, Win32 part: the copy, its start, the wait for it and the
// messages to the X_ agent's window. See SelfCopy.h.
#include <windows.h>

#include <algorithm>
#include <ostream>
#include <vector>

#include "autoupdate/Settings.h"
#include "autoupdate/UpdateCycle.h"
#include "common/Files.h"
#include "common/Process.h"
#include "common/Utils.h"
#include "common/VelDebug.h"
#include "package/SetupRun_win.h"
#include "stub/CommandLine.h"
#include "stub/PrivateMessages.h"
#include "stub/Roles.h"
#include "stub/SelfCopy.h"
#include "stub/StubMain_win.h"
#include "stub/StubState.h"
#include "stub/Switches.h"

namespace {

constexpr int64_t kCopyStartMs = 3000;     // a started copy is looked for this long
constexpr int64_t kCopyWindowMs = 15000;   // a copy that is to get switches, until its window is there
constexpr int64_t kCopyPollMs = 200;

bool ForwardsSwitches() {
  return GetIntSwitch(Switches::Stop, Switches::StopDefault) >= 0 || !GetSwitch(Switches::WM_MSG, "").empty() ||
         GetIntSwitch(Switches::Test, Switches::TestDefault) >= 0;
}

// Until the copy runs (or, when switches are to reach it, until its window
// exists) or the time is up.
void WaitForCopy(const std::string& xPath) {
  const bool forwarding = ForwardsSwitches();
  const int64_t limit = forwarding ? kCopyWindowMs : kCopyStartMs;
  const int64_t start = MilliTicks();
  for (;;) {
    const bool ready = forwarding ? X_ExeIsRunning() : FindProgramProcess(xPath, false) != 0;
    if (ready || MilliTicks() - start > limit) return;
    if (!WaitWithMessages(0, kCopyPollMs)) return;
  }
}

// Posts to the X_ agent's own window: the window of its class that belongs
// to a process running from xPath. (The window a process shows on top, a
// question for instance, would not know the agent's messages.)
bool PostToXAgent(const std::string& xPath, UINT message, WPARAM wParam, LPARAM lParam) {
  std::vector<DWORD> ids;
  for (const ProcessEntry& p : FindProgramProcesses(xPath, false)) ids.push_back(p.id);
  const std::string windowClass = XAgentWindowClass();
  bool posted = false;
  for (HWND w = FindWindowExA(nullptr, nullptr, windowClass.c_str(), nullptr); w;
       w = FindWindowExA(nullptr, w, windowClass.c_str(), nullptr)) {
    DWORD id = 0;
    GetWindowThreadProcessId(w, &id);
    if (std::find(ids.begin(), ids.end(), id) != ids.end() && PostMessageA(w, message, wParam, lParam)) posted = true;
  }
  if (!posted) Log("PostProcessMessage: no window of " + xPath);
  return posted;
}

}  // namespace

void CreateAndRun_X_Exe() {
  Log("CreateAndRun_X_Exe() --- Start");
  const unsigned long pid = GetCurrentProcessId();
  const std::string zz = GetSwitch(Switches::ZZ, "");
  DebugChannel() << pid << " CreateAndRun_X_Exe-1 " << zz << std::endl;
  if (MakesXCopy(X_ExeIsRunning(), zz, FileNamePart(RunningExePath()), OwnPackage.GetAgentExeName(),
                 GetIntSwitch(Switches::Stop, Switches::StopDefault))) {
    DebugChannel() << pid << " CreateAndRun_X_Exe-2" << std::endl;
    const int64_t wait = CopyWaitSeconds(GetIntSwitch(Switches::Wait, Switches::WaitDefault));
    Log("Wait " + std::to_string(wait) + " SEC");
    WaitWithMessages(0, wait * 1000);
    const std::string xPath = XCopyPathOf(RunningExePath());
    if (!CopyFileA(RunningExePath().c_str(), xPath.c_str(), FALSE)) {
      Log("Create X_ File failed: " + LastErrorText());
    } else {
      Log("Create X_ File ");
      const std::string command =
          XCopyCommandLine(xPath, GetSwitch(Switches::Transient, ""), GetSwitch(Switches::Delay, ""));
      Log("WinExec: " + command);
      if (!StartProcess(command, SW_HIDE))
        Log("WinExec failed: " + LastErrorText());
      else if (!GetParams().empty())
        WaitForCopy(xPath);
    }
  }
  Log("CreateAndRun_X_Exe() --- End");
}

bool HandleParamOK(bool xWasRunning) {
  Log("HandleParamOK() --- Start");
  bool result = false;
  const std::string xPath = XCopyPathOf(RunningExePath());

  const int64_t stop = GetIntSwitch(Switches::Stop, Switches::StopDefault);
  if (stop >= 0 && FileExists(xPath)) {
    Log("PostProcessMessage(wm_ShutDown) to: " + xPath);
    PostToXAgent(xPath, wm_ShutDown, static_cast<WPARAM>(stop), 0);
    result = true;
  }

  const std::string monitor = GetSwitch(Switches::WM_MSG, "");
  if (!monitor.empty() && FileExists(xPath)) {
    int64_t window = 0, message = 0;
    ParseMonitorSwitch(monitor, window, message);
    Log("PostProcessMessage(wm_LocalMsg) to: " + xPath + " - :" + monitor + ":");
    PostToXAgent(xPath, wm_LocalMsg, static_cast<WPARAM>(window), static_cast<LPARAM>(message));
    result = true;
  }

  const int64_t test = GetIntSwitch(Switches::Test, Switches::TestDefault);
  if (test >= 0 && FileExists(xPath)) {
    Log("PostProcessMessage(wm_AgentMsg) to: " + xPath + " - AU_PerformUpdateCycle (" + std::to_string(test) + ")");
    PostToXAgent(xPath, wm_AgentMsg, AU_PerformUpdateCycle, static_cast<LPARAM>(test));
    if (!xWasRunning && test > 0) PostToXAgent(xPath, wm_ShutDown, 2, 0);
    result = true;
  }

  const std::string transient = GetSwitch(Switches::TransientX, "");
  if (!transient.empty()) TransientSettingsFromText(transient);
  Log("HandleParamOK() --- End");
  return result;
}
