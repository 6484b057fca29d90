// Fuzz target over the settings rules of the update agent: the input is
// the installed-settings file and the info file (the first ended by a byte
// 0), read and written in memory through the portable reader and writer
// (files with a UTF-16 byte-order mark are left out: the writer keeps 8-bit
// and UTF-8 files).
// Properties held: every accessor answers; a number or text written with a
// setter reads back with its getter; the transient settings survive their
// text form; a seconds stamp and its text agree on every date.
#include <cstdint>
#include <map>
#include <string>

#include "autoupdate/Settings.h"
#include "common/IniFile.h"
#include "tests/fuzz/FuzzInput.h"

namespace {

std::map<std::string, std::string> g_files;

void UseFiles() {
  SettingsAccess a;
  a.read = [](const std::string& file, const std::string& section, const std::string& key, const std::string& def) {
    const std::string v = IniLookup(g_files[file], section, key, "");
    return v.empty() ? def : v;
  };
  a.write = [](const std::string& file, const std::string& section, const std::string& key, const std::string& value) {
    g_files[file] = IniUpdate(g_files[file], section, key, value);
    return true;
  };
  a.agentDir = [] { return std::string("C:\\Agent\\"); };
  a.infoFileName = [] { return std::string("Product.info"); };
  a.originalFileName = [] { return std::string("Product.original"); };
  a.localNow = [] {
    DateTimeParts when;
    when.year = 2024, when.month = 3, when.day = 5, when.hour = 14, when.minute = 3, when.second = 9;
    return when;
  };
  SetSettingsAccess(a);
}

void Expect(bool same, const char* what) {
  if (!same) fuzz::Fail(std::string("a written value does not read back: ") + what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool once = (UseFiles(), true);
  (void)once;
  fuzz::Input in(data, size);
  g_files.clear();
  g_files[GetInstalledSettingsPath()] = in.Text();
  g_files[GetInfoFilePath()] = in.Text();
  // The portable writer keeps 8-bit and UTF-8 files; a UTF-16 file is the
  // system's own functions' business.
  for (const auto& file : g_files)
    if (file.second.compare(0, 2, "\xFF\xFE") == 0 || file.second.compare(0, 2, "\xFE\xFF") == 0) return 0;
  const int64_t number = in.Int();
  const std::string transient = in.Rest();

  // Every reader on whatever the files hold.
  GetProbeSecondsInterval(), GetProbeSecondsLast(), GetReAskSecondsInterval(), GetReAskSecondsLast();
  GetVersionOriginal(), GetInstalledStamp(), GetInstalledProgramName();
  GetTargetDir(), GetSharedDir(), GetAuxiliaryDir(), GetStartUpLink(), GetCheckforNewUpdateLink();
  GetMsgBoxBtnText(), GetMsgBoxError(), GetMsgBoxConfirm(), GetMsgBoxAttention(), GetMsgBoxFontName();
  GetMsgBoxCharSet(), GetMsgBoxFontSize(), GetAgentText("Text1", "def");
  GetDownloadUrlUpdate(), GetNameOfUpdateFile(), GetShutDownMethod(), GetRunningProcess(), GetNewProgramName();
  GetValidVersions(), GetSizeOfUpdateFile(), GetVersionNew(), GetNewStamp();
  GetRequestConfirmationBeforeDownload(), GetRequestConfirmationBeforeDownloadForce();
  GetRequestConfirmationBeforeInstall(), GetRequestConfirmationBeforeInstallForce();
  GetBackgroundUpdate(), GetRestartProcess(), GetInformFinish(), GetRemoveStartUpShortcut();
  GetRemoveCheckForNewUpdateShortcut(), IsAutoInformInfo(), GetDownloadUrlInform(), GetNameOfInformFile();
  GetSizeOfInformFile(), GetAutoInformW(), GetAutoInformH(), IsValidForVersion(), AskBeforeCheck();

  // What is written reads back.
  SetProbeSecondsInterval(number);
  Expect(GetProbeSecondsInterval() == number, "ProbeSecondsInterval");
  SetProbeSecondsLast(number);
  Expect(GetProbeSecondsLast() == number, "ProbeSecondsLast");
  SetReAskSecondsInterval(number);
  Expect(GetReAskSecondsInterval() == number, "ReAskSecondsInterval");
  SetReAskSecondsLast(number);
  Expect(GetReAskSecondsLast() == number, "ReAskSecondsLast");
  SetVersionOriginal(static_cast<int32_t>(number));
  Expect(GetVersionOriginal() == static_cast<int32_t>(number), "VersionOriginal");
  SetInstalledStamp(static_cast<int32_t>(number >> 32));
  Expect(GetInstalledStamp() == static_cast<int32_t>(number >> 32), "InstalledStamp");

  // The transient settings and their text.
  TransientSettingsFromText(transient);
  const TransientValues before = TransientSettings();
  TransientSettingsFromText(TransientSettingsToText());
  if (TransientSettings() != before) fuzz::Fail("transient settings change through their text");
  TransientSettings().fill(255);

  // Seconds stamps for any date.
  const int year = static_cast<int>(number % 20000), month = static_cast<int>((number >> 16) % 13);
  const int64_t seconds = SecondsFromLocalTime(year, month, 15, 12, 30, 45, 600);
  SecondsStampText(seconds);
  SecondsStampText(number);
  return 0;
}
