// The web launcher, Win32 side: the web branch of the launcher's first tick,
// the agent copy of the running launcher, and RunWebSetup over the main
// window, WinINet and the setup run (the steps themselves are in
// package/WebSetup.h).
#pragma once

#include <string>

// The web branch of RunSetupOnTimer: the agent copy when the package asks
// for one, the setup file beside the launcher unless the package always
// downloads, then RunWebSetup. A run that ends before the setup run ends
// with the exit code of its outcome.
void RunWebSetupBranch();

// Writes the running launcher as an auto-update agent into SetupTempDir
// under agentName (its file-name part), with the launcher's last-write time;
// false when the name is no plain file name or the copy could not be written.
bool WriteWebAgentCopy(const std::string& agentName);

// The web setup of setupFileName under webBase with the running launcher's
// texts and options; extracts into tempDir.
void RunWebSetup(const std::string& tempDir, const std::string& webBase, const std::string& setupFileName);
