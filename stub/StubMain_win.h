// The program's main routine and the role it runs: loads the running file's
// package, sets the process-wide state, applies the single-instance test
// (a top-level window of class MainWindowClass means this role runs already)
// and runs the first matching role.
#pragma once

#include <string>

// Called once by the program entry; returns when the role has finished.
void Main();
// Sets MainWindowClass, applies the single-instance test and runs the role.
void DoRunStubWin();
// A top-level window of the X_ agent's class exists.
bool X_ExeIsRunning();
// A top-level window of this class exists (any process).
bool TopLevelWindowExists(const std::string& windowClass);
