// The settings files as the program reaches them: the system's profile
// functions (through ReadIniString and WriteIniString), the agent's own
// folder and the info-file name of its own package.
#include "autoupdate/Settings.h"
#include "common/Utils.h"
#include "stub/StubState.h"

SettingsAccess SystemSettingsAccess() {
  SettingsAccess a;
  a.read = ReadIniString;
  a.write = WriteIniString;
  a.agentDir = [] { return OwnExeDir(true); };
  a.infoFileName = [] { return OwnPackage.GetInfoFileName(); };
  a.originalFileName = [] { return OwnPackage.GetOriginalFileName(); };
  a.localNow = LocalNow;
  return a;
}
