#include "stub/RoleStandIns_win.h"

void CreateAndRun_X_Exe() {}

bool HandleParamOK(bool) { return false; }

void RelaunchSpanCopy() {}

bool CheckTestMode(bool) { return false; }

void AutoUpdateTimerTick(HWND) {}

void RunSetupOnTimer(HWND mainWindow) {
  // The real run kills the timer first so that it is never entered twice.
  KillTimer(mainWindow, 1);
  PostQuitMessage(0);
}
