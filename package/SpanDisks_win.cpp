/*
 * Runs the span starter's relaunch: the launcher copies itself into SetupTempDir, builds the
 * copy's command line with the SpanDisks helpers and starts it hidden through StartProcess. Each
 * of the two failures is reported by ReportRelaunchFailure and then removes SetupTempDir, since no
 * copy runs to take the folder over.
 */
#include "package/SpanDisks_win.h"

#include <windows.h>

#include <string>

#include "common/Utils.h"
#include "common/VelDebug.h"
#include "package/SetupRun.h"
#include "package/SetupRun_win.h"
#include "package/SpanDisks.h"
#include "stub/CommandLine.h"
#include "stub/StubState.h"
#include "ui/LangStrings.h"
#include "ui/VelMsgBox.h"

namespace {

constexpr char kSpanDiskKey[] = "HKEY_CURRENT_USER\\Software\\Corvane\\Torvix\\SpanDisk";

// Shows what failed with the system's reason for the error and makes that
// error the process's exit code (1 should the system give none).
void ReportRelaunchFailure(DWORD error, const std::string& what) {
  // The error is set again so that LastErrorText, which takes no argument, describes this error
  // and not one left by the calls since the failure.
  SetLastError(error);
  const std::string reason = LastErrorText();
  const std::string& block = OwnPackage.LanguageBlock;
  DebugChannel() << GetCurrentProcessId() << " ==== RelaunchSpanCopy failed (" << error << "): " << what << std::endl;
  // Example: a copy that failed with ERROR_ACCESS_DENIED (5) makes the process exit with 5.
  ProcessExitCode = error != 0 ? static_cast<int>(error) : 1;
  ShowError(0, what + "<P><P>" + reason, GetLangStr(block, SetupText::ErrorKey, SetupText::ErrorKey),
            GetLangStr(block, SetupText::BtnTextKey, SetupText::BtnText), GetCharset(block));
}

}  // namespace

void RelaunchSpanCopy() {
  const std::string launcher = RunningExePath();
  const std::string copy = SpanCopyPath(SetupTempDir(), launcher);
  if (!CopyFileA(launcher.c_str(), copy.c_str(), FALSE)) {
    // Read at once, before the report's own calls can change it.
    const DWORD error = GetLastError();
    ReportRelaunchFailure(error, copy + "<P><P>Unable to copy the setup to the temporary folder!");
    RemoveSetupTempDir();
    return;
  }
  const std::string commandLine = SpanCopyCommandLine(copy, SpanCopyParameters(GetParams(), launcher));
  DebugChannel() << GetCurrentProcessId() << " ==== RelaunchSpanCopy >>" << commandLine << "<<" << std::endl;
  // The handle is only tested, not kept: the launcher does not wait for the copy.
  if (!StartProcess(commandLine, SW_HIDE)) {
    const DWORD error = GetLastError();
    ReportRelaunchFailure(error, copy + "<P><P>Unable to start the copy of the setup!");
    RemoveSetupTempDir();
  }
}

// A missing value reads as "0"; any text but "1" leaves prompts to volumes that are missing or of
// another set.
bool ReadSpanForcePrompt() { return ReadRegistryString(kSpanDiskKey, "ForcePrompt", "0") == "1"; }
