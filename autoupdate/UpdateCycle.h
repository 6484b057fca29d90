// UpdateCycle: the X_ agent's life. Every tick of the main window's
// one-second timer runs AutoUpdateTimerTick, which decides whether it is
// time to probe, asks the user when it should, fetches the info file,
// decides whether a newer release applies to the installed version
// (GetOkToPerformAU) and hands over to the installation or the news window
// (UpdateInstall.h); after an installed update the agent restarts itself
// through the plain agent. It also holds the agent's control interface: the
// commands another program sends with wm_AgentMsg, the stop countdown of
// wm_ShutDown and the monitor notifications, and the test mode read from the
// registry.
//
// What the cycle takes from the settings files is read at every use
// (autoupdate/Settings.h); what it asks of the system goes through a
// TAgentHost, so the whole cycle runs natively in the unit tests. All of it
// runs on the main thread; the boxes, waits and downloads inside a tick
// dispatch messages, so ticks and commands arrive in the middle of one: a
// nested tick returns at once, commands are carried out at once.
#pragma once

#include <cstdint>
#include <string>

#include "autoupdate/AgentHost.h"

// --- the agent's state (process-wide, main thread only) ---------------------------

// Counts ticks from -3 (or minus /SleepX=); checks run only above 0.
extern int32_t AutoUpdateTimerCount;
// Below 0: no stop. A tick that finds 0 ends the message loop.
extern int32_t StopCountdown;
// 0 normal; 2 an interactive cycle is asked for (command 31 with value 2);
// 1 the interactive cycle runs (one tick).
extern int32_t CycleMode;
extern bool ForceCheck;            // command 31: the next tick checks whatever the timing
extern bool JustDownloadInfoFlag;  // command 32: the next tick only fetches the info file
extern bool AutoProbeEnabled;      // cleared after the one check of a run with interval 0
// 0 idle, 1 fetching the info file, 2 fetching the update or news, 3 installing.
extern int32_t AgentPhase;
extern bool TestMode;
extern std::string TestModeURL;

constexpr int32_t StartTimerCount = -3;
// Everything back to its start value (a new agent; the tests).
void ResetAgentState();

// Monitor notification codes (wParam of the monitor's message).
constexpr int MonitorInfoFetch = 40;     // 1 before, 2 after fetching the info file
constexpr int MonitorUpdateFetch = 41;   // 1 before, 2 after fetching the update or news file
constexpr int MonitorInstall = 42;       // 1 before, 2 after running the update package

// The agent's commands (wm_AgentMsg).
constexpr int32_t AU_PerformUpdateCycle = 31;

// --- the cycle ------------------------------------------------------------------------

// One timer tick.
void AutoUpdateTimerTick(TAgentHost& host);
// wm_ShutDown and command 30: the agent ends at the (n+1)-th tick from now
// (n below 0: no stop). A step running now is asked to stop
// (common/StopRequest.h), since its tick guard keeps the countdown still.
void SetStopCountdown(int32_t n);
// wm_AgentMsg: carries out a command; the result is the command's answer
// (the low 32 bits of a value), 0 for the commands that only act.
int32_t HandleAgentCommand(int32_t command, int32_t value);

// Refreshes TestMode and TestModeURL from the registry when forced or when
// more than 30 s passed since the last call; returns TestMode.
bool CheckTestMode(TAgentHost& host, bool forced);
int32_t GetShotTimeStatus(TAgentHost& host);
// The question before a check; on No the status becomes 0.
void AskBeforeUpdateCheck(TAgentHost& host, int32_t& status);
// One probe: the info file, the decision and what follows.
void PerformShot(TAgentHost& host);
void JustDownloadInfoFile(TAgentHost& host);
bool GetOkToPerformAU(TAgentHost& host, bool infoOk, int32_t& code, std::string& reason);
bool IsReAskDue();
bool CheckDownloadSize(TAgentHost& host, const std::string& location, const std::string& updateName,
                       const std::string& newsName);
// Starts the plain agent to make a fresh X_ copy and ends this one; a stop
// being pending, or a plain agent that cannot be started, keeps it.
void ReStartAutoUpdateExe(TAgentHost& host);

// Win32: the same with the system's host (AgentHost_win.cpp).
void AutoUpdateTimerTick();
bool CheckTestMode(bool forced);
