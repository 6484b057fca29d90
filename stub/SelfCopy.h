// SelfCopy: the plain agent's two jobs. It never runs the update cycle from
// its own file, which an update must be free to replace: it copies itself to
// "X_" plus its name in the same folder and starts that copy hidden
// (CreateAndRun_X_Exe). It is also the command-line front end of a running
// X_ agent: /STOP=, /WM_MSG= and /TEST= become the private messages
// wm_ShutDown, wm_LocalMsg and wm_AgentMsg to the X_ agent's window
// (HandleParamOK).
//
// The rules are portable (SelfCopy.cpp); the copy, the start and the
// messages are Win32 (SelfCopy_win.cpp).
#pragma once

#include <cstdint>
#include <string>

// The X_ copy beside the running plain agent: its folder, "X_" and its name.
std::string XCopyPathOf(const std::string& plainAgentPath);

// Whether the plain agent makes and starts a copy: not while an X_ agent
// runs (unless a restarting one asks with /_ZZ=99), not when the file is no
// agent file, and not for a /STOP= (which is for a running agent only).
bool MakesXCopy(bool xRunning, const std::string& zz, const std::string& runningName,
                const std::string& agentName, int64_t stop);

// The seconds of /WAIT=, kept between 0 and a day.
int64_t CopyWaitSeconds(int64_t wait);

// How the plain agent starts its X_ copy: the path (quoted when it holds a
// blank), then " /TRANSIENTx=" with the state and " /SleepX=" with the
// delay, each when not empty.
std::string XCopyCommandLine(const std::string& xPath, const std::string& transient, const std::string& delay);

// "/WM_MSG=" a:b, each part an integer (0 when it is none).
void ParseMonitorSwitch(const std::string& value, int64_t& window, int64_t& message);

// Win32.
// Plain agent: copies itself to the X_ path and starts the copy hidden;
// with switches to hand on, waits until the copy's window is there.
void CreateAndRun_X_Exe();
// Plain agent: hands /STOP=, /WM_MSG= and /TEST= on to the running X_
// agent; xWasRunning: its window existed when this process started. True
// when a switch was forwarded.
bool HandleParamOK(bool xWasRunning);
