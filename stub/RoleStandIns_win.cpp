#include "stub/RoleStandIns_win.h"

void CreateAndRun_X_Exe() {}

bool HandleParamOK(bool) { return false; }

bool CheckTestMode(bool) { return false; }

void AutoUpdateTimerTick(HWND) {}

int32_t AutoUpdateTimerCount = -3;
int32_t StopCountdown = -1;

int32_t HandleAgentCommand(int32_t, int32_t) { return 0; }

namespace {
bool g_downloadAbort = false;
}  // namespace

void SetDownloadAbort(bool abort) { g_downloadAbort = abort; }

bool DownloadAborted() { return g_downloadAbort; }

void UnloadWinINet() {}

void RunWebSetupBranch() {}
