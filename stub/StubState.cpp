/*
 * Defines the process-wide start-up state; LoadOwnPackage derives both flags from the trailer, and
 * FreeOwnPackage resets only the package.
 */
#include "stub/StubState.h"

TGFileInfo OwnPackage;
bool ThisIs_AutoUpdateProg = false;
bool DebugLogEnabled = false;
std::string MainWindowClass;
int ProcessExitCode = 0;

void LoadOwnPackage(const std::string& exePath) {
  OwnPackage = TGFileInfo(exePath);
  ThisIs_AutoUpdateProg = OwnPackage.AutoUpdateProg() != 0;
  DebugLogEnabled = ThisIs_AutoUpdateProg && OwnPackage.AgentLog();
}

void FreeOwnPackage() { OwnPackage = TGFileInfo(); }
