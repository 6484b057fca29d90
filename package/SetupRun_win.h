// The setup run: what a launcher does with its package on its first timer
// tick. It checks temporary space (moving to another drive when short),
// extracts with progress, starts the setup engine, waits for it and its
// dialog, takes its exit code and removes what it extracted.
#pragma once

#include <windows.h>

#include <string>

// The launcher's first tick (the main window calls it when the program is
// not the agent).
void RunSetupOnTimer(HWND mainWindow);

// Extracts a package into tempDir and runs its engine; true only when the
// engine ran and reported success by deleting the report atom. Used by the
// launcher, the web setup and the update cycle.
bool ExtractAndRunEngine(const std::string& tempDir, const std::string& packagePath, const std::string& agentName,
                         bool ForegroundOp, const std::string& extraParameters);

// The user's temp path + "SETUP_" + the time word of the running file; made
// (emptied first) on first use.
std::string SetupTempDir();
// Deletes SetupTempDir with its contents when it was made in this process.
void RemoveSetupTempDir();

// The status line's text and font; right-to-left for charsets 177 and 178.
void SetStatusText(HWND label, const std::string& text, const std::string& fontName, int charset, int pointSize);
