// The setup run: what a launcher does with its package on its first timer
// tick. It checks temporary space (moving to another drive when short),
// extracts with progress, starts the setup engine, waits for it and its
// dialog, takes its exit code and removes what it extracted. This module
// owns the temporary folders (SetupTempDir, the alternate drive's folder)
// and the status line's font.
#pragma once

#include <windows.h>

#include <string>

#include "common/WinHandle_win.h"

class TGFileInfo;

// The launcher's first tick (the main window calls it when the program is
// not the agent). Ends by removing SetupTempDir and posting the quit message,
// on every path.
void RunSetupOnTimer(HWND mainWindow);

// Extracts a package into tempDir and runs its engine; true only when the
// engine ran and reported success by deleting the report atom. Used by the
// launcher, the web setup and the update cycle. A damaged record ends the
// run like a wrong checksum: the checksum error, no engine.
bool ExtractAndRunEngine(const std::string& tempDir, const std::string& packagePath, const std::string& agentName,
                         bool ForegroundOp, const std::string& extraParameters);

// The rights every run folder is made with: only the system, the
// administrators and the folder's owner may change what it holds; users may
// read and run it.
class TRunFolderSecurity {
 public:
  static const char* const Rights;  // as SDDL
  TRunFolderSecurity();
  ~TRunFolderSecurity();
  TRunFolderSecurity(const TRunFolderSecurity&) = delete;
  TRunFolderSecurity& operator=(const TRunFolderSecurity&) = delete;
  // For CreateDirectory; null (the parent's rights, as any folder) only when
  // the system cannot read Rights.
  SECURITY_ATTRIBUTES* get() { return descriptor_ ? &attributes_ : nullptr; }

 private:
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
  SECURITY_ATTRIBUTES attributes_{};
};

// The user's temp path + "SETUP_" + the time word of the running file, or
// the next free "SETUP_..._<k>" name: a folder this run creates on first
// use, with TRunFolderSecurity, never one that was there (a span copy takes
// the folder its starter made for it).
std::string SetupTempDir();
// Deletes SetupTempDir with its contents when it was made in this process.
void RemoveSetupTempDir();
// A further folder of this run, claimed the same way (the next free
// "SETUP_" name), for what the run keeps apart from the extraction; the
// caller removes it with RemoveRunFolder. "" when none could be made.
// Claimed folders are held open until they are removed, so that nobody can
// rename one away and put another in its place.
std::string ClaimRunFolder();
// Ends the hold on a claimed folder and deletes it with its contents.
void RemoveRunFolder(const std::string& folder);

// Probes drives C, D and E for one with more free space than the temp
// drive; true once an alternate root is set (later calls then answer at once).
bool FindAlternateTempDrive();
// The alternate root + "_" + a random number, claimed like SetupTempDir.
std::string AlternateTempDir();
// Deletes AlternateTempDir with its contents when an alternate root is set.
void RemoveAlternateTempDir();

// The folder exists and its drive has more free space than the package needs there.
bool HasTempSpace(const std::string& folder, const std::string& packagePath);
// Asks the space question when the package wants the drive announced or the
// space is short; true to go on.
bool ConfirmTempSpace(const std::string& folder, const std::string& packagePath, const TGFileInfo& package);

// Starts a command line with the show state; the process handle, or none.
UniqueHandle StartProcess(const std::string& commandLine, int showState);
// Waits, dispatching messages, until the process has ended (or its exit code
// cannot be read).
void WaitForProcessExit(HANDLE process);

// The status line's text and font; right-to-left for charsets 177 and 178.
void SetStatusText(HWND label, const std::string& text, const std::string& fontName, int charset, int pointSize);
