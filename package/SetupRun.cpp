/*
 * Portable steps of the setup run: names built from the thread token and the temp path, the
 * mapping from extraction outcome to run step and exit code, the alternate drive's choice, the
 * engine's command line and the space question. Nothing here keeps state; each function builds its
 * result only from its arguments and, for texts, the language lookup it is given.
 */
#include "package/SetupRun.h"

#include <cstdio>

#include "common/Utils.h"
#include "stub/CommandLine.h"
#include "stub/Switches.h"

std::string ThreadToken(uint32_t threadId) { return "_" + std::to_string(threadId); }

std::string ReportAtomName(const std::string& threadToken) { return "AutoUpdateAtomTokenByTorvix" + threadToken; }

std::string EngineDialogClass(const std::string& threadToken) { return ".SDialog_Class_Name." + threadToken; }

std::string SetupTempDirName(const std::string& tempPath, uint16_t timeWord) {
  return SetTrailingBackslash(tempPath, true) + "SETUP_" + std::to_string(timeWord);
}

std::string SetupTempDirCandidate(const std::string& tempPath, uint16_t timeWord, int attempt) {
  const std::string name = SetupTempDirName(tempPath, timeWord);
  // Attempt 1 and below give the bare name; with temp "C:\T", word 1234 and attempt 3 the result
  // is "C:\T\SETUP_1234_3".
  return attempt <= 1 ? name : name + "_" + std::to_string(attempt);
}

TRunStep StepAfterExtraction(TExtractOutcome outcome, bool checksumOk, const std::string& engineEntry,
                             uint64_t engineFileSize) {
  switch (outcome) {
    case TExtractOutcome::Cancelled: return TRunStep::Cancelled;
    case TExtractOutcome::SaveFailed: return TRunStep::SaveFailed;
    case TExtractOutcome::NoSpace: return TRunStep::NoSpace;
    case TExtractOutcome::Damaged: return TRunStep::BadCrc;
    case TExtractOutcome::Complete: break;
  }
  // Even a complete extraction is reported as damaged when its checksum fails, it names no engine,
  // or the engine file is empty.
  if (!checksumOk || engineEntry.empty() || engineFileSize == 0) return TRunStep::BadCrc;
  return TRunStep::StartEngine;
}

int ExitCodeOf(TRunStep step) {
  switch (step) {
    case TRunStep::BadCrc: return ExitCode::DamagedPackage;
    case TRunStep::SaveFailed: return ExitCode::SaveFailed;
    case TRunStep::NoSpace: return ExitCode::NoSpace;
    case TRunStep::Cancelled: return ExitCode::Cancelled;
    case TRunStep::StartEngine: break;
  }
  // Starting the engine leaves the exit code 0 here; the engine's own code comes later.
  return 0;
}

std::string AlternateTempDirName(const std::string& alternateRoot, int64_t number) {
  return alternateRoot + "_" + std::to_string(number);
}

char ChooseAlternateDrive(char tempDrive, const double (&freeSpace)[3]) {
  const char start = UpperChar(tempDrive);
  char candidate = start;
  double best = 0;
  // Only strictly more space wins, so a tie keeps the earlier drive and a drive noted with 0 never
  // wins: temp 'c' with {5, 9, 9} gives 'D'.
  for (size_t i = 0; i < 3; ++i) {
    if (freeSpace[i] > best) {
      best = freeSpace[i];
      candidate = AlternateDriveLetters[i];
    }
  }
  return candidate == start ? 0 : candidate;
}

EngineCall SplitEngineEntry(const std::string& engineEntry, const std::string& extraParameters) {
  const size_t star = engineEntry.find('*');
  if (star == std::string::npos) return {engineEntry, extraParameters};
  // Entry "setup.exe * /s" with extra parameters "/x" gives file "setup.exe" and parameters "/x
  // /s"; with no extra parameters, "/s".
  return {Trim(engineEntry.substr(0, star)), Trim(Trim(extraParameters) + " " + Trim(engineEntry.substr(star + 1)))};
}

std::string BuildEngineCommandLine(const EngineCommandInputs& in) {
  const EngineCall call = SplitEngineEntry(in.engineEntry, in.extraParameters);
  std::string program = in.tempDir;
  if (!EndsWith("\\", program, false)) program += "\\";
  program += call.engineFile;
  std::string line = QuotePathIfBlank(program);
  if (!call.parameters.empty()) line += " " + call.parameters;
  line += std::string(" ") + Switches::TH_ID + in.threadToken;
  // Parameters may carry their own origin switch already; then it is not added a second time.
  if (line.find(Switches::OriginExe) == std::string::npos)
    line += std::string(" ") + Switches::OriginExe + "\"" + in.ownExePath + "\"";
  if (in.autoUpdateProg) line += std::string(" ") + Switches::AutoUpdateProg;
  // Removal comes last, so span switches brought in by the parameters are dropped too.
  line = RemoveSwitch(line, Switches::SpanCdLvl);
  line = RemoveSwitch(line, Switches::SpanDiskFName1);
  return line;
}

std::string FormatMegabytes(double bytes) {
  if (bytes < 0) bytes = 0;
  // Decimals follow the megabyte value: 5242880 bytes is 5 MB and gets 2, above 10 MB gets 1,
  // below 1 MB and zero get 3.
  if (bytes != 0) bytes /= 1048576.0;
  const int decimals = bytes > 10 ? 1 : bytes >= 1 ? 2 : 3;
  return FloatToFixed(bytes, decimals, '.');
}

std::string TempDriveText(const std::string& folder) {
  if (folder.empty()) return std::string();
  return std::string(1, UpperChar(folder[0])) + ":";
}

std::string SpaceQuestionText(bool announceTempDrive, double needed, double available, const std::string& folder,
                              const LangLookup& lang) {
  std::string message;
  if (announceTempDrive) message = lang(SetupText::AnnounceKey, SetupText::Announce);
  // Low space replaces the announcement rather than adding to it; when neither applies, the empty
  // text means nothing is asked.
  if (needed >= available) message = lang(SetupText::LowSpaceKey, SetupText::LowSpace);
  if (message.empty()) return message;
  message += lang(SetupText::RequiredKey, SetupText::Required);
  message += lang(SetupText::AvailableKey, SetupText::Available);
  message += lang(SetupText::ContinueKey, SetupText::Continue);
  // Placeholders are replaced only after every part is joined, so those in each part are filled.
  message = ReplaceText(message, "<DRIVE>", TempDriveText(folder));
  message = ReplaceText(message, "<SPACE_REQ>", FormatMegabytes(needed));
  message = ReplaceText(message, "<SPACE_AVAIL>", FormatMegabytes(available));
  return message;
}
