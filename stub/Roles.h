// Which role the running executable plays, from its trailer, its own file
// name and the command line, and the class name that is its single-instance
// key. File names are compared trimmed and without regard to letter case.
// Portable: reads OwnPackage, ThisIs_AutoUpdateProg and the process command line.
#pragma once

#include <string>

enum class StubRole {
  PlainAgent,   // the agent file itself: copies itself to X_ and hands on its switches
  XAgent,       // the X_ copy: lives with its timer driving the update cycle
  SpanStarter,  // a spanned package's first level: relaunches itself as a copy
  Launcher,     // everything else, the span copy included
};

// ThisIs_AutoUpdateProg and the running file is named as the agent file
// (configuration field 2).
bool ThisIs_Plain_AutoUpdate_Exe();
// ThisIs_AutoUpdateProg and the running file is "X_" plus the agent file name.
bool ThisIs_X_AutoUpdate_Exe();
// Trailer flag SpanDisks and /SpanCdLvl= (default 1) is 1.
bool IsFirstSpanLevel();
// /SpanCdLvl= (default 1) is 2: this process is started as the span copy.
bool IsSecondSpanLevel();

// The span copy itself: the second span level, and a "Y_" file that runs
// from a temporary folder of its own, a "SETUP_" folder right under the
// user's temporary path (tempPath), where its starter put it. Only the span
// copy takes the folder it runs from as its SetupTempDir and deletes itself
// at the end; a launcher given /SpanCdLvl=2 anywhere else does neither.
bool IsSpanCopy(const std::string& tempPath);
bool IsSpanCopyPath(const std::string& exePath, const std::string& tempPath);

// The first matching role, tested in the order of StubRole.
StubRole PickRole();

// The main window's class: ".AutoUpdate." plus the running file's base name
// for an agent, the running executable's full path otherwise.
std::string MainWindowClassName();
// The class of a running X_ agent: ".AutoUpdate.X_" plus the agent file's base name.
std::string XAgentWindowClass();
