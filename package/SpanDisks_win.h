// Packages spread over disks, the Win32 side: the span starter's relaunch
// from the hard disk and the "ForcePrompt" setting. The volume change itself
// runs inside the extraction (package/SpanDisks.h) over the launcher's
// extraction host.
#pragma once

// The span starter: copies the running launcher to "Y_" plus its name in
// SetupTempDir and starts the copy hidden on the first volume (the launcher's
// path + ".001"), without waiting. When the copy cannot be made or started,
// the user sees the system's reason and the process exit code is that error.
void RelaunchSpanCopy();

// "ForcePrompt" under HKEY_CURRENT_USER\Software\Corvane\Torvix\SpanDisk is
// "1" (a number counts as its decimal text): ask for every further volume.
bool ReadSpanForcePrompt();
