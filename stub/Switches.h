// Every command-line switch the launcher and the agent read or write, in one
// place. A switch with a value ends in "="; GetSwitch and GetIntSwitch
// (stub/CommandLine.h) take these names as they are, HasFlag takes the bare
// flags. Switches the program writes always get a blank in front, and values
// that hold paths are put in double quotes.
#pragma once

#include <cstdint>

namespace Switches {

// The setup runs in the background: no main window, no questions, engine
// hidden (as configuration field 4 = "1"). Read by the setup run and the web setup.
constexpr char Hide[] = "/hide";

// 1: a spanned launcher relaunches itself as a copy; 2: this process is that
// copy and deletes itself at the end. Removed from the engine's command line.
constexpr char SpanCdLvl[] = "/SpanCdLvl=";
constexpr int64_t SpanCdLvlDefault = 1;

// Quoted full path of the first volume, read instead of the running file.
// Removed from the engine's command line.
constexpr char SpanDiskFName1[] = "/SpanDiskFName1=";

// Quoted full path of the file the user started; for the engine and the
// macro expansion.
constexpr char OriginExe[] = "/OriginExe=";

// "_" and the thread id: names the engine's report atom and dialog class.
constexpr char TH_ID[] = "/TH_ID=";

// Tells the engine that the agent started it to install an update.
constexpr char AutoUpdateProg[] = "/AutoUpdateProg";

// Quoted full path of the installed product's information file (update setups).
constexpr char OriginalInfoFile[] = "/OriginalInfoFile=";

// n >= 0: the agent's first update check comes at the (n+1)-th tick.
constexpr char SleepX[] = "/SleepX=";
constexpr int64_t SleepXDefault = -1;

// Only "99" lets a plain agent start a new copy while the X_ agent runs.
constexpr char ZZ[] = "/_ZZ=";
constexpr char ZZRestart[] = "99";

// Seconds the plain agent waits before copying itself.
constexpr char Wait[] = "/WAIT=";
constexpr int64_t WaitDefault = 0;

// The agent's transient settings as text; handed on to the X_ copy as /TRANSIENTx=.
constexpr char Transient[] = "/TRANSIENT=";
constexpr char TransientX[] = "/TRANSIENTx=";

// Handed on to the X_ copy as /SleepX=.
constexpr char Delay[] = "/DELAY=";

// n >= 0: the running X_ agent ends at its (n+1)-th following tick.
constexpr char Stop[] = "/STOP=";
constexpr int64_t StopDefault = -1;

// "a:b": registers a monitor window with the running X_ agent.
constexpr char WM_MSG[] = "/WM_MSG=";

// n >= 0: the running X_ agent performs an update cycle with value n.
constexpr char Test[] = "/TEST=";
constexpr int64_t TestDefault = -1;

// Every switch, for the checks that walk all of them.
constexpr const char* All[] = {Hide,   SpanCdLvl, SpanDiskFName1, OriginExe, TH_ID,     AutoUpdateProg,
                               OriginalInfoFile, SleepX, ZZ, Wait, Transient, TransientX, Delay, Stop, WM_MSG, Test};

}  // namespace Switches
