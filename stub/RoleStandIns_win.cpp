/*
 * Fixed answers for the agent's relaunch, parameter hand-on, test mode, tick and commands, plus
 * both counters' start values.
 */
#include "stub/RoleStandIns_win.h"

void CreateAndRun_X_Exe() {}

bool HandleParamOK(bool) { return false; }

bool CheckTestMode(bool) { return false; }

void AutoUpdateTimerTick(HWND) {}

int32_t AutoUpdateTimerCount = -3;
int32_t StopCountdown = -1;

int32_t HandleAgentCommand(int32_t, int32_t) { return 0; }
