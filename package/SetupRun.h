// The setup run's portable rules: the texts it shows, the engine's command
// line, the temporary folder's name and the megabyte figures. The Win32 run
// (SetupRun_win.cpp) asks the system and the user and calls these.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "package/UnPack.h"

// Language keys of the setup run with their built-in English texts.
namespace SetupText {
constexpr const char* ExtractingKey = "s1";
constexpr const char* Extracting = "Extracting Files...";
constexpr const char* AnnounceKey = "s2";
constexpr const char* Announce = "Torvix will extract files to your Temp Drive (<DRIVE>)<P>";
constexpr const char* LowSpaceKey = "s3";
constexpr const char* LowSpace = "Limited Free Space on your Temp Drive! (<DRIVE>)<P>";
constexpr const char* RequiredKey = "s4";
constexpr const char* Required = "<P>Estimated space required on your Temp drive is: <T>  <SPACE_REQ> MB<P>";
constexpr const char* AvailableKey = "s5";
constexpr const char* Available = "Free space available on your Temp drive is: <T>  <SPACE_AVAIL> MB<P>";
constexpr const char* ContinueKey = "s6";
constexpr const char* Continue = "<P>Continue with Setup?<P>";
constexpr const char* BadCrcKey = "s7";
constexpr const char* BadCrc = "Bad CRC!<P>This indicates that your setup file might be corrupted...";
constexpr const char* DiskPromptKey = "s8";
constexpr const char* DiskPrompt = "Please insert <B>DISK #<DISK_NUM></B> and press OK to continue";
constexpr const char* ConfirmKey = "Confirm";
constexpr const char* AttentionKey = "Attention";
constexpr const char* ErrorKey = "Error";
constexpr const char* BtnTextKey = "BtnText";
constexpr const char* BtnText = "|&OK|&Cancel|&Yes|&No|&Abort|&Retry|&Ignore|";
}  // namespace SetupText

// A language lookup: key and English default in, text out.
using LangLookup = std::function<std::string(const std::string& key, const std::string& def)>;

// "_" followed by the thread id in decimal; it names the report atom and the
// engine's dialog class.
std::string ThreadToken(uint32_t threadId);
std::string ReportAtomName(const std::string& threadToken);     // "AutoUpdateAtomTokenByTorvix" + token
std::string EngineDialogClass(const std::string& threadToken);  // ".SDialog_Class_Name." + token

// The exit codes the launcher ends with when the engine never ran, so that a
// script can tell them apart from each other and from success. They are the
// system's error codes of the same meaning; the README lists them.
namespace ExitCode {
constexpr int Cancelled = 1602;         // the user said no (ERROR_INSTALL_USEREXIT)
constexpr int DamagedPackage = 1620;    // "Bad CRC!" (ERROR_INSTALL_PACKAGE_INVALID)
constexpr int NoSpace = 112;            // a save failed, the disk is full (ERROR_DISK_FULL)
constexpr int SaveFailed = 29;          // a save failed otherwise (ERROR_WRITE_FAULT)
constexpr int EngineNotStarted = 1627;  // the engine could not be started (ERROR_FUNCTION_FAILED)
constexpr int SourceAbsent = 1612;      // a web launcher could not fetch its setup file (ERROR_INSTALL_SOURCE_ABSENT)
}  // namespace ExitCode

// What the setup run does after the extraction.
enum class TRunStep {
  StartEngine,
  BadCrc,      // show the checksum error; the package is damaged or incomplete
  SaveFailed,  // the extraction showed its save error
  NoSpace,     // the same, the disk being full
  Cancelled,   // nothing more to say
};
// Only a complete extraction with an engine entry whose file holds bytes
// starts an engine: a package without an engine, or with an empty one, is
// as damaged as one that fails its checksum.
TRunStep StepAfterExtraction(TExtractOutcome outcome, bool checksumOk, const std::string& engineEntry,
                             uint64_t engineFileSize);
// The exit code of a run that ends at that step without an engine.
int ExitCodeOf(TRunStep step);

// The temporary folder of one launcher file: the temp path (with its trailing
// backslash), "SETUP_" and the time-of-day word of the file's last write.
// A folder of that name that exists belongs to another run (or to no run):
// the next candidates, "_2", "_3" ... appended, are tried in turn.
std::string SetupTempDirName(const std::string& tempPath, uint16_t timeWord);
std::string SetupTempDirCandidate(const std::string& tempPath, uint16_t timeWord, int attempt);  // attempt from 1

// The folder of the alternate drive: root, "_", number.
std::string AlternateTempDirName(const std::string& alternateRoot, int64_t number);

// The drives an alternate temporary folder may go to, in the order probed.
constexpr char AlternateDriveLetters[] = {'C', 'D', 'E'};
// The drive for the alternate folder, given the free space noted for C, D
// and E (0 for one not probed): starting from the temp drive with 0 bytes,
// each drive with strictly more than the best so far is taken. 0 when that
// ends on the temp drive itself (no better drive).
char ChooseAlternateDrive(char tempDrive, const double (&freeSpace)[3]);

// The engine file and its parameters from the engine entry: before the first
// '*' the file, after it parameters that follow the launcher's own.
struct EngineCall {
  std::string engineFile;
  std::string parameters;
};
EngineCall SplitEngineEntry(const std::string& engineEntry, const std::string& extraParameters);

struct EngineCommandInputs {
  std::string tempDir;          // where the engine was extracted
  std::string engineEntry;      // field 0 of the engine record
  std::string extraParameters;  // the launcher's own parameters
  std::string threadToken;
  std::string ownExePath;  // the running launcher, for " /OriginExe="
  bool autoUpdateProg = false;
};

// The engine's command line: its path (quoted when it holds a blank), its
// parameters, " /TH_ID=", " /OriginExe=" unless present, " /AutoUpdateProg"
// for the agent; the span switches removed.
std::string BuildEngineCommandLine(const EngineCommandInputs& in);

// Megabytes with 1, 2 or 3 decimals by size, a dot as separator.
std::string FormatMegabytes(double bytes);

// The drive text of the space message: the first character in capitals and ":".
std::string TempDriveText(const std::string& folder);

// The space question, or an empty text when nothing needs asking.
std::string SpaceQuestionText(bool announceTempDrive, double needed, double available, const std::string& folder,
                              const LangLookup& lang);
