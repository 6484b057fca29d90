/*
 * Works out the executable's role from its file name, the package's agent name and the SpanCdLvl
 * switch, and names its main window class. PickRole tries the plain agent, then the X_ agent, then
 * the first span level, and otherwise falls back to the launcher.
 */
#include "stub/Roles.h"

#include "common/Utils.h"
#include "stub/CommandLine.h"
#include "stub/StubState.h"
#include "stub/Switches.h"

namespace {

std::string RunningFileName() { return FileNamePart(RunningExePath()); }

std::string AgentFileName() { return Trim(OwnPackage.GetAgentExeName()); }

int64_t SpanLevel() { return GetIntSwitch(Switches::SpanCdLvl, Switches::SpanCdLvlDefault); }

}  // namespace

bool ThisIs_Plain_AutoUpdate_Exe() {
  // An empty agent name is ruled out first, so it can never match.
  return ThisIs_AutoUpdateProg && !AgentFileName().empty() && SameTextTrimmed(RunningFileName(), AgentFileName());
}

bool ThisIs_X_AutoUpdate_Exe() {
  return ThisIs_AutoUpdateProg && !AgentFileName().empty() &&
         SameTextTrimmed(RunningFileName(), "X_" + AgentFileName());
}

// The first span level also needs the package to span disks; the second is read from the switch
// alone.
bool IsFirstSpanLevel() { return OwnPackage.SpanDisks() && SpanLevel() == 1; }

bool IsSecondSpanLevel() { return SpanLevel() == 2; }

// Example: C:\Temp\SETUP_1\Y_app.exe with temp C:\Temp matches, because the file starts with Y_,
// its folder starts with SETUP_, and that folder's parent equals the temp folder, letter case
// ignored.
bool IsSpanCopyPath(const std::string& exePath, const std::string& tempPath) {
  const std::string folder = RemoveTrailingBackslash(FolderPart(exePath));
  const std::string temp = RemoveTrailingBackslash(tempPath);
  if (temp.empty() || folder.empty()) return false;
  return StartsWith("Y_", FileNamePart(exePath), true) && StartsWith("SETUP_", FileNamePart(folder), true) &&
         UpperCase(FolderPart(folder)) == UpperCase(temp + "\\");
}

bool IsSpanCopy(const std::string& tempPath) {
  return IsSecondSpanLevel() && IsSpanCopyPath(RunningExePath(), tempPath);
}

StubRole PickRole() {
  // The agent checks come first, so an agent's file name wins over the span switch.
  if (ThisIs_Plain_AutoUpdate_Exe()) return StubRole::PlainAgent;
  if (ThisIs_X_AutoUpdate_Exe()) return StubRole::XAgent;
  if (IsFirstSpanLevel()) return StubRole::SpanStarter;
  return StubRole::Launcher;
}

std::string MainWindowClassName() {
  // An agent's class is built from its file name; a launcher's class is its full path.
  if (ThisIs_AutoUpdateProg) return ".AutoUpdate." + FileBaseName(RunningExePath(), false);
  return RunningExePath();
}

std::string XAgentWindowClass() { return ".AutoUpdate.X_" + FileBaseName(AgentFileName(), false); }
