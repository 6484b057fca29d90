// The process-wide state the start-up sets once and every module reads: the
// package of the running executable, the agent flags from its trailer, the
// main window's class name (also the single-instance key) and the exit code
// the process ends with. Portable.
#pragma once

#include <string>

#include "package/GFileInfo.h"

// The running executable's own package. Loaded at the start of Main and
// cleared after the role has run; outside that it is an empty object that
// answers every question with zero, false or "".
extern TGFileInfo OwnPackage;

// Trailer byte AutoUpdateProg of the running file is non-zero.
extern bool ThisIs_AutoUpdateProg;
// ThisIs_AutoUpdateProg and the trailer flag AgentLog: the agent writes its log.
extern bool DebugLogEnabled;
// Class name of the main window; a window of this class means the role runs already.
extern std::string MainWindowClass;
// What the process ends with: 0 unless the setup run stored the engine's code.
extern int ProcessExitCode;

// Loads OwnPackage from exePath and sets ThisIs_AutoUpdateProg and
// DebugLogEnabled from its trailer.
void LoadOwnPackage(const std::string& exePath);
// Frees OwnPackage (the flags stay as they were).
void FreeOwnPackage();
