// Program entry of Stub.exe: module initialisation, then Main; the process
// ends with the exit code the run left in ProcessExitCode.
#include <windows.h>

#include <string>

#include "common/CodePagePaths_win.h"
#include "common/Utils.h"
#include "common/VelDebug.h"
#include "stub/CommandLine.h"
#include "stub/StubMain_win.h"
#include "stub/StubState.h"
#include "ui/SLangId_win.h"

namespace {

// Libraries the windows and the message box need later. They are taken from
// the system folder only: a setup launcher runs from download folders, where
// a planted library of the same name must not be loaded. One that fails to
// load is ignored; none is released before the process ends.
void LoadStartLibraries() {
  static const char* const kLibraries[] = {"shell32.dll", "USP10.dll", "MSLS31.dll", "RICHED32.DLL"};
  const std::string system = SystemDir(true);
  for (const char* name : kLibraries) {
    const UINT previous = SetErrorMode(SEM_NOOPENFILEERRORBOX);
    LoadLibraryA((system + name).c_str());
    SetErrorMode(previous);
  }
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  LoadStartLibraries();
  InitDebugChannel();
  InitSystemLanguage();
  // Both in the forms that name the running file exactly, whatever its folder is called.
  const std::string exePath = OwnExePath();
  SetProcessCommandLine(ProcessCommandLine(exePath), exePath);
  try {
    Main();
  } catch (...) {
    ReportCurrentException("Main");
  }
  return ProcessExitCode;
}
