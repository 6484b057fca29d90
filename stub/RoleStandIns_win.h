// Stand-ins for the routines the roles call whose modules are not built yet:
// the self-copy relaunch of the plain agent, the span relaunch, the agent's
// test mode and timer step, and the setup run of the launcher's first tick.
// Each declaration moves to its own module when that is written, and its
// stand-in goes away.
#pragma once

#include <windows.h>

// Plain agent: copy itself to "X_" plus its name and start the copy. Stand-in: nothing.
void CreateAndRun_X_Exe();
// Plain agent: hand the control switches on to the running X_ agent.
// Stand-in: nothing forwarded.
bool HandleParamOK(bool xWasRunning);
// Span starter: relaunch as a copy of itself. Stand-in: nothing.
void RelaunchSpanCopy();
// X_ agent: refresh the test-mode settings. Stand-in: no test mode.
bool CheckTestMode(bool forced);
// Agent timer tick: one step of the update cycle. Stand-in: nothing, so the
// agent lives until its window is closed.
void AutoUpdateTimerTick(HWND mainWindow);
// Launcher's first tick: the setup run. Stand-in: ends the message loop.
void RunSetupOnTimer(HWND mainWindow);
