/*
 * Reads and writes the agent's two settings files through one replaceable SettingsAccess kept in a
 * function-local static. The installed-settings file lies at the agent folder plus the original
 * file name, and the info file at the agent folder plus the info file name. Each getter reads its
 * key afresh with a default, and 32-bit keys keep the low half of a 64-bit value. Eight transient
 * bytes override flags of the info file, with 255 meaning no override, and travel as bar-separated
 * text. Times are whole local seconds counted from 1899-12-30.
 */
#include "autoupdate/Settings.h"

#include <chrono>
#include <ctime>
#include <utility>

#include "common/IniFile.h"
#include "common/Utils.h"
#include "common/VelSUB.h"

#ifndef _WIN32
// Without the system's profile functions the portable reader stands in;
// there is no agent folder or own package to name the files.
SettingsAccess SystemSettingsAccess() { return PortableSettingsAccess(nullptr, nullptr, nullptr); }
#endif

namespace {

// The main section of the installed-settings file; the next line names the release section of the
// info file.
const char kOriginal[] = "OriginalSetup";
const char kNewSetup[] = "NewSetup";

// Built from SystemSettingsAccess on first use. SetSettingsAccess can replace it at any time, and
// every later read and write goes through the new one.
SettingsAccess& Access() {
  static SettingsAccess access = SystemSettingsAccess();
  return access;
}

// An unset callback yields "", so the path then consists of only the other part.
std::string Call(const std::function<std::string()>& f) { return f ? f() : std::string(); }

// A transient field parses as decimal text, or is kept.
bool ParseInt64(const std::string& text, int64_t& out) {
  // Accepts an optional sign followed by at least one decimal digit and nothing else, such as
  // blanks or hex. out is written only on success.
  size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) i = 1;
  if (i >= text.size()) return false;
  uint64_t magnitude = 0;
  // The negative limit is one larger, so "-9223372036854775808" parses to INT64_MIN.
  const uint64_t limit = negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    const unsigned digit = static_cast<unsigned>(text[i] - '0');
    // Refuses the digit that would pass the limit. For the positive limit, a magnitude of
    // 922337203685477580 followed by the digit 8 fails, while the digit 7 gives INT64_MAX.
    if (magnitude > (limit - digit) / 10) return false;
    magnitude = magnitude * 10 + digit;
  }
  // Taking 0 - magnitude in unsigned arithmetic lets the magnitude of INT64_MIN convert without
  // overflow.
  out = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  return true;
}

std::string ReadText(const std::string& file, const char* section, const std::string& key, const std::string& def) {
  const SettingsAccess& a = Access();
  // Without a read function, every key reads as its default.
  return a.read ? a.read(file, section, key, def) : def;
}

int64_t ReadInt64(const std::string& file, const char* section, const char* key, int64_t def) {
  // The default is passed as text as well, so a missing key comes back as def through the same
  // conversion.
  return TextToInt64Def(ReadText(file, section, key, std::to_string(def)), def);
}

// Keys of 32 bits take the low half of the 64-bit value, signed.
int32_t Low32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

int32_t ReadInt32(const std::string& file, const char* section, const char* key, int32_t def) {
  // Example: a stored 4294967295 reads as -1, and 4294967296 reads as 0.
  return Low32(ReadInt64(file, section, key, def));
}

// A flag is on only when its value is exactly "1" (the reader has already
// trimmed the blanks around it, as the system's profile functions do).
bool ReadFlag(const std::string& file, const char* section, const char* key) {
  // Values such as "01", "true" or "yes" read as off.
  return ReadText(file, section, key, "0") == "1";
}

void Write(const std::string& file, const char* section, const std::string& key, const std::string& value) {
  const SettingsAccess& a = Access();
  if (a.write) a.write(file, section, key, value);  // a failed write is not reported
}

bool FlagWithOverride(TransientField field, const char* key) {
  const uint8_t v = TransientSettings()[field];
  // 255 leaves the info file's flag in force. Any other stored byte overrides it and is on only
  // for 1, so a stored 2 is off.
  return v == 255 ? ReadFlag(GetInfoFilePath(), kNewSetup, key) : v == 1;
}

// The number is written first, then a readable companion under "__" plus the key. The getters read
// back only the number.
void SetSecondsWithStamp(const char* key, int64_t seconds) {
  const std::string file = GetInstalledSettingsPath();
  Write(file, kOriginal, key, std::to_string(seconds));
  Write(file, kOriginal, std::string("__") + key, SecondsStampText(seconds));
}

// The day number of 1899-12-30 on DaysFromCivil's scale; subtracting it makes that date day 0.
const int64_t kEpochDays = DaysFromCivil(1899, 12, 30);

}  // namespace

void SetSettingsAccess(SettingsAccess access) {
  // An access with neither read nor write, such as a default-constructed one, restores the
  // system's access rather than cutting off the files.
  Access() = access.read || access.write ? std::move(access) : SystemSettingsAccess();
}

SettingsAccess PortableSettingsAccess(std::function<std::string()> agentDir, std::function<std::string()> infoFileName,
                                      std::function<std::string()> originalFileName) {
  SettingsAccess a;
  a.read = [](const std::string& file, const std::string& section, const std::string& key, const std::string& def) {
    // An empty section returns def without touching the file. An empty stored value also reads as
    // def, so a key never reads as "" when def is not "".
    if (section.empty()) return def;
    const std::string value = IniReadString(file, section, key, def);
    return value.empty() ? def : value;
  };
  a.write = [](const std::string& file, const std::string& section, const std::string& key, const std::string& value) {
    return IniWriteString(file, section, key, value);
  };
  a.agentDir = std::move(agentDir);
  a.infoFileName = std::move(infoFileName);
  a.originalFileName = std::move(originalFileName);
  return a;
}

std::string GetInstalledSettingsPath() {
  // The two parts are joined without a separator, so the folder part must bring its own trailing
  // backslash.
  return Call(Access().agentDir) + Call(Access().originalFileName);
}

std::string GetInfoFilePath() { return Call(Access().agentDir) + Call(Access().infoFileName); }

// Every interval and last time defaults to 0 when it is missing.
int64_t GetProbeSecondsInterval() { return ReadInt64(GetInstalledSettingsPath(), kOriginal, "ProbeSecondsInterval", 0); }
void SetProbeSecondsInterval(int64_t seconds) {
  Write(GetInstalledSettingsPath(), kOriginal, "ProbeSecondsInterval", std::to_string(seconds));
}
int64_t GetProbeSecondsLast() { return ReadInt64(GetInstalledSettingsPath(), kOriginal, "ProbeSecondsLast", 0); }
// Last times are written together with their readable stamp, and intervals without one.
void SetProbeSecondsLast(int64_t seconds) { SetSecondsWithStamp("ProbeSecondsLast", seconds); }
int64_t GetReAskSecondsInterval() { return ReadInt64(GetInstalledSettingsPath(), kOriginal, "ReAskSecondsInterval", 0); }
void SetReAskSecondsInterval(int64_t seconds) {
  Write(GetInstalledSettingsPath(), kOriginal, "ReAskSecondsInterval", std::to_string(seconds));
}
int64_t GetReAskSecondsLast() { return ReadInt64(GetInstalledSettingsPath(), kOriginal, "ReAskSecondsLast", 0); }
void SetReAskSecondsLast(int64_t seconds) { SetSecondsWithStamp("ReAskSecondsLast", seconds); }
int32_t GetVersionOriginal() { return ReadInt32(GetInstalledSettingsPath(), kOriginal, "VersionOriginal", 0); }
void SetVersionOriginal(int32_t version) {
  Write(GetInstalledSettingsPath(), kOriginal, "VersionOriginal", std::to_string(version));
}
int32_t GetInstalledStamp() { return ReadInt32(GetInstalledSettingsPath(), kOriginal, "Stamp", 0); }
void SetInstalledStamp(int32_t stamp) { Write(GetInstalledSettingsPath(), kOriginal, "Stamp", std::to_string(stamp)); }
std::string GetInstalledProgramName() { return ReadText(GetInstalledSettingsPath(), kOriginal, "ProgramName", ""); }

std::string GetTargetDir() { return ReadText(GetInstalledSettingsPath(), "Directories", "TargetDir", ""); }
std::string GetSharedDir() { return ReadText(GetInstalledSettingsPath(), "Directories", "SharedDir", ""); }
std::string GetAuxiliaryDir() { return ReadText(GetInstalledSettingsPath(), "Directories", "AuxiliaryDir", ""); }
std::string GetStartUpLink() { return ReadText(GetInstalledSettingsPath(), "UnInstall", "StartUpLink", ""); }
std::string GetCheckforNewUpdateLink() {
  return ReadText(GetInstalledSettingsPath(), "UnInstall", "CheckforNewUpdateLink", "");
}

std::string GetMsgBoxBtnText() {
  // The default button list has the same bar-separated form as the other field lists.
  return ReadText(GetInstalledSettingsPath(), "MsgBox", "BtnText", "|&OK|&Cancel|&Yes|&No|&Abort|&Retry|&Ignore|");
}
std::string GetMsgBoxError() { return ReadText(GetInstalledSettingsPath(), "MsgBox", "Error", "Error"); }
std::string GetMsgBoxConfirm() { return ReadText(GetInstalledSettingsPath(), "MsgBox", "Confirm", "Confirm"); }
std::string GetMsgBoxAttention() { return ReadText(GetInstalledSettingsPath(), "MsgBox", "Attention", "Attention"); }
std::string GetMsgBoxFontName() { return ReadText(GetInstalledSettingsPath(), "MsgBox", "FontName", "Tahoma"); }
int32_t GetMsgBoxCharSet() { return ReadInt32(GetInstalledSettingsPath(), "MsgBox", "CharSet", 0); }
int32_t GetMsgBoxFontSize() { return ReadInt32(GetInstalledSettingsPath(), "MsgBox", "FontSize", 8); }

std::string GetAgentText(const std::string& key, const std::string& def) {
  return ReadText(GetInstalledSettingsPath(), "AutoUpdate", key, def);
}

std::string GetDownloadUrlUpdate() { return ReadText(GetInfoFilePath(), kNewSetup, "DownloadURL_UPDATE", ""); }
std::string GetNameOfUpdateFile() { return ReadText(GetInfoFilePath(), kNewSetup, "NameOfUpdateFile", ""); }
std::string GetShutDownMethod() { return ReadText(GetInfoFilePath(), kNewSetup, "ShutDownMethod", ""); }
std::string GetRunningProcess() { return ReadText(GetInfoFilePath(), kNewSetup, "RunningProcess", ""); }
std::string GetNewProgramName() { return ReadText(GetInfoFilePath(), kNewSetup, "ProgramName", ""); }
std::string GetValidVersions() { return ReadText(GetInfoFilePath(), kNewSetup, "ValidVersions", ""); }
// Sizes, versions and stamps of the info file default to 0 when missing.
int32_t GetSizeOfUpdateFile() { return ReadInt32(GetInfoFilePath(), kNewSetup, "SizeOfUpdateFile", 0); }
int32_t GetVersionNew() { return ReadInt32(GetInfoFilePath(), kNewSetup, "VersionNew", 0); }
int32_t GetNewStamp() { return ReadInt32(GetInfoFilePath(), kNewSetup, "Stamp", 0); }
std::string GetSha256OfUpdateFile() { return ReadText(GetInfoFilePath(), kNewSetup, "SHA256OfUpdateFile", ""); }

bool GetRequestConfirmationBeforeDownload() {
  return FlagWithOverride(tfRequestConfirmationBeforeDownload, "RequestConfirmationBeforeDownload");
}
bool GetRequestConfirmationBeforeDownloadForce() {
  return FlagWithOverride(tfRequestConfirmationBeforeDownloadForce, "RequestConfirmationBeforeDownloadForce");
}
bool GetRequestConfirmationBeforeInstall() {
  return FlagWithOverride(tfRequestConfirmationBeforeInstall, "RequestConfirmationBeforeInstall");
}
bool GetRequestConfirmationBeforeInstallForce() {
  return FlagWithOverride(tfRequestConfirmationBeforeInstallForce, "RequestConfirmationBeforeInstallForce");
}
bool GetBackgroundUpdate() { return FlagWithOverride(tfBackgroundUpdate, "BackgroundUpdate"); }
bool GetRestartProcess() { return FlagWithOverride(tfRestartProcess, "RestartProcess"); }
bool GetInformFinish() { return FlagWithOverride(tfInformFinish, "InformFinish"); }
// These two flags have no transient override and always come from the info file.
bool GetRemoveStartUpShortcut() { return ReadFlag(GetInfoFilePath(), kNewSetup, "RemoveStartUpShortcut"); }
bool GetRemoveCheckForNewUpdateShortcut() {
  return ReadFlag(GetInfoFilePath(), kNewSetup, "RemoveCheckForNewUpdateShortcut");
}

bool IsAutoInformInfo() { return ReadInt64(GetInfoFilePath(), "General", "AutoInform", 0) == 1; }
std::string GetDownloadUrlInform() { return ReadText(GetInfoFilePath(), "AutoInform", "DownloadURL_INFORM", ""); }
std::string GetNameOfInformFile() { return ReadText(GetInfoFilePath(), "AutoInform", "NameOfInformFile", ""); }
int32_t GetSizeOfInformFile() { return ReadInt32(GetInfoFilePath(), "AutoInform", "SizeOfInformFile", 0); }
std::string GetSha256OfInformFile() { return ReadText(GetInfoFilePath(), "AutoInform", "SHA256OfInformFile", ""); }
// The news window defaults to 360 by 360.
int32_t GetAutoInformW() { return ReadInt32(GetInfoFilePath(), "AutoInform", "AutoInformW", 360); }
int32_t GetAutoInformH() { return ReadInt32(GetInfoFilePath(), "AutoInform", "AutoInformH", 360); }

TransientValues& TransientSettings() {
  // Eight slots, each 255 until set, meaning no override.
  static TransientValues values = {255, 255, 255, 255, 255, 255, 255, 255};
  return values;
}

static void StoreField(TransientField field, int64_t value) {
  // Only the low byte is kept: 256 stores 0, and -1 stores 255, which turns the override off
  // again.
  TransientSettings()[field] = static_cast<uint8_t>(static_cast<uint64_t>(value) & 0xFF);
}
void SetAskBeforeCheck(int64_t value) { StoreField(tfAskBeforeCheck, value); }
void SetOverrideRequestConfirmationBeforeDownload(int64_t value) { StoreField(tfRequestConfirmationBeforeDownload, value); }
void SetOverrideRequestConfirmationBeforeInstall(int64_t value) { StoreField(tfRequestConfirmationBeforeInstall, value); }
void SetOverrideBackgroundUpdate(int64_t value) { StoreField(tfBackgroundUpdate, value); }
void SetOverrideInformFinish(int64_t value) { StoreField(tfInformFinish, value); }
void SetOverrideRestartProcess(int64_t value) { StoreField(tfRestartProcess, value); }
// Unlike the flags, asking before a check has no file fallback, so 255 counts as off.
bool AskBeforeCheck() { return TransientSettings()[tfAskBeforeCheck] == 1; }

std::string TransientSettingsToText() {
  // Example: with no overrides set, the text is "|255|255|255|255|255|255|255|255|".
  std::string text = "|";
  for (uint8_t v : TransientSettings()) text += std::to_string(v) + "|";
  return text;
}

void TransientSettingsFromText(const std::string& text) {
  // Fields are read by position in the order they were written. A field that is missing or not a
  // decimal number leaves its slot unchanged, and a value outside 0..255 keeps its low byte.
  for (int i = 0; i < 8; ++i) {
    int64_t value = 0;
    if (ParseInt64(SUB::GetField(text, i, ""), value)) StoreField(static_cast<TransientField>(i), value);
  }
}

int64_t SecondsFromLocalTime(int year, int month, int day, int hour, int minute, int second, int millisecond) {
  const int64_t whole = (DaysFromCivil(year, month, day) - kEpochDays) * 86400 + hour * 3600 + minute * 60 + second;
  return whole + (millisecond >= 500 ? 1 : 0);
}

namespace {

// The C runtime's local clock, for a build without the system's.
DateTimeParts RuntimeLocalNow() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  DateTimeParts when;
  const std::tm* local = std::localtime(&t);
  // If the runtime cannot convert the time, the default parts are returned.
  if (!local) return when;
  when.year = local->tm_year + 1900;
  when.month = local->tm_mon + 1;
  when.day = local->tm_mday;
  when.hour = local->tm_hour;
  when.minute = local->tm_min;
  when.second = local->tm_sec;
  // The remainder is negative for clock times before 1970, so it is moved into 0..999.
  when.millisecond = static_cast<int>(ms < 0 ? ms + 1000 : ms);
  return when;
}

}  // namespace

int64_t NowSeconds() {
  const SettingsAccess& a = Access();
  // A localNow hook in the access replaces the runtime clock, so a test can fix the time.
  const DateTimeParts now = a.localNow ? a.localNow() : RuntimeLocalNow();
  return SecondsFromLocalTime(now.year, now.month, now.day, now.hour, now.minute, now.second, now.millisecond);
}

// Example: -1 gives days -1 and rest 86399, which is the last second of 1899-12-29.
std::string SecondsStampText(int64_t seconds) {
  // Whole days and the second within the day, counted down for times before
  // the epoch as well, so the text never shows a negative field.
  int64_t days = seconds / 86400, rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  int64_t year = 0;
  DateTimeParts when;
  CivilFromDays(days + kEpochDays, year, when.month, when.day);
  when.year = static_cast<int>(year);
  when.hour = static_cast<int>(rest / 3600);
  when.minute = static_cast<int>(rest / 60 % 60);
  when.second = static_cast<int>(rest % 60);
  return DateTimeStamp(when);
}

// An empty list accepts every version. Otherwise entries are bare decimal numbers between commas,
// matched whole: "5,57" with version 57 passes, and with version 7 fails.
bool IsValidForVersion() {
  const std::string valid = GetValidVersions();
  if (valid.empty()) return true;
  const std::string key = "," + std::to_string(GetVersionOriginal()) + ",";
  return ("," + valid + ",").find(key) != std::string::npos;
}
