#include "stub/StubMain_win.h"

#include <windows.h>

#include "autoupdate/Settings.h"
#include "autoupdate/UpdateCycle.h"
#include "common/Files.h"
#include "common/Utils.h"
#include "common/VelDebug.h"
#include "package/SetupRun_win.h"
#include "package/SpanDisks_win.h"
#include "stub/CommandLine.h"
#include "stub/MainWindow_win.h"
#include "stub/Roles.h"
#include "stub/SelfCopy.h"
#include "stub/StubState.h"
#include "stub/Switches.h"

namespace {

// OwnPackage lives from here to the end of the scope, on every path.
class OwnPackageScope {
 public:
  explicit OwnPackageScope(const std::string& exePath) { LoadOwnPackage(exePath); }
  ~OwnPackageScope() { FreeOwnPackage(); }
  OwnPackageScope(const OwnPackageScope&) = delete;
  OwnPackageScope& operator=(const OwnPackageScope&) = delete;
};

// The transient settings a restarting agent handed on through the plain
// agent ("/TRANSIENTx="): the new X_ copy goes on with them.
void TakeHandedOnState() {
  const std::string state = GetSwitch(Switches::TransientX, "");
  if (state.empty()) return;
  TransientSettingsFromText(state);
  Log("TransientSettings=" + TransientSettingsToText());
}

void RunRole(StubRole role) {
  switch (role) {
    case StubRole::PlainAgent:
      CreateAndRun_X_Exe();
      break;
    case StubRole::XAgent:
      TakeHandedOnState();
      Log("CheckTestMode");
      CheckTestMode(true);
      Log("WinMain");
      MainWindow::WinMain();
      Log("DeleteMySelf");
      DeleteMySelf(false);
      break;
    case StubRole::SpanStarter:
      RelaunchSpanCopy();
      break;
    case StubRole::Launcher: {
      // Only the span copy goes: /SpanCdLvl=2 given to a launcher anywhere
      // else must never delete the user's file.
      const bool spanCopy = IsSpanCopy(TempDir(true));
      // The span copy holds its folder from the start, as its starter did.
      if (spanCopy) SetupTempDir();
      MainWindow::WinMain();
      if (spanCopy) DeleteMySelf(true);
      break;
    }
  }
}

}  // namespace

bool TopLevelWindowExists(const std::string& windowClass) {
  return !windowClass.empty() && FindWindowA(windowClass.c_str(), nullptr) != nullptr;
}

bool X_ExeIsRunning() { return TopLevelWindowExists(XAgentWindowClass()); }

void Main() {
  const unsigned long pid = GetCurrentProcessId();
  DebugChannel() << pid << " ==== STUB START ====> " << RawCommandLine() << "<" << std::endl;
  {
    OwnPackageScope own(RunningExePath());
    EnableLog(DebugLogEnabled);
    if (ThisIs_X_AutoUpdate_Exe()) SetLogMarker(" X ");
    Log("");
    Log("");
    Log("=== START === " + RunningExePath());
    Log("CommandLine=" + RawCommandLine());
    // Reading the version resource is work a launcher without a log need not do.
    if (DebugLogEnabled) Log("Agent Version=" + FileVersionText(RunningExePath()));
    DebugChannel() << pid << " ==== ThisIs_AutoUpdateProg=" << BoolText(ThisIs_AutoUpdateProg) << std::endl;
    DoRunStubWin();
  }
  DebugChannel() << pid << " ==== STUB END ====> " << RawCommandLine() << "<" << std::endl << std::endl;
  Log("=== EXIT === " + RunningExePath());
  Log("");
}

void DoRunStubWin() {
  Log("DoRunStubWin() --- Start");
  MainWindowClass = MainWindowClassName();
  const bool xWasRunning = X_ExeIsRunning();  // before this process does anything
  const bool plainAgent = ThisIs_Plain_AutoUpdate_Exe();
  Log("X_ExeIsRunning=" + BoolText(xWasRunning));
  Log("ThisIs_Plain_AutoUpdate_Exe=" + BoolText(plainAgent));
  Log("ThisIs_X_AutoUpdate_Exe=" + BoolText(ThisIs_X_AutoUpdate_Exe()));
  if (!TopLevelWindowExists(MainWindowClass)) RunRole(PickRole());
  // The plain agent forwards its switches also when its role did not run.
  if (plainAgent) HandleParamOK(xWasRunning);
  Log("DoRunStubWin() --- End");
}
