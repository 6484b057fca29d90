// Stand-ins for the routines the roles and the main window call whose
// modules are not built yet: the self-copy relaunch of the plain agent, the
// agent's test mode, timer step, counters and control commands, and the
// web branch. Each declaration
// moves to its own module when that is written, and its stand-in goes away.
#pragma once

#include <windows.h>

#include <cstdint>

// Plain agent: copy itself to "X_" plus its name and start the copy. Stand-in: nothing.
void CreateAndRun_X_Exe();
// Plain agent: hand the control switches on to the running X_ agent.
// Stand-in: nothing forwarded.
bool HandleParamOK(bool xWasRunning);
// X_ agent: refresh the test-mode settings. Stand-in: no test mode.
bool CheckTestMode(bool forced);
// Agent timer tick: one step of the update cycle. Stand-in: nothing, so the
// agent lives until its window is closed.
void AutoUpdateTimerTick(HWND mainWindow);

// Update cycle state: the tick count (-3 at start; checks run above 0) and
// the stop countdown (-1: no stop). Stand-in: held, read by nobody yet.
extern int32_t AutoUpdateTimerCount;
extern int32_t StopCountdown;
// wm_AgentMsg: a control command of the update cycle. Stand-in: answers 0.
int32_t HandleAgentCommand(int32_t command, int32_t value);
