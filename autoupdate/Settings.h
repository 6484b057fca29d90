// The installed product's settings files, as the auto-update agent sees them:
// the installed-settings file (".original", what is installed and the agent's
// own state) and the info file (".info", what is on offer), both beside the
// agent; the eight transient overrides the agent holds in memory; the seconds
// stamp and the version rule. Nothing is cached: every accessor opens its
// file anew, so another program's change counts at the next access.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "common/Utils.h"

// How the files are reached: in the program the system's profile functions,
// the agent's folder and its own package; tests put their own here.
struct SettingsAccess {
  // ReadIniString: the value, or def when it is absent or empty.
  std::function<std::string(const std::string& file, const std::string& section, const std::string& key,
                            const std::string& def)>
      read;
  std::function<bool(const std::string& file, const std::string& section, const std::string& key,
                     const std::string& value)>
      write;
  std::function<std::string()> agentDir;          // with one trailing backslash
  std::function<std::string()> infoFileName;      // GetInfoFileName of the own package
  std::function<std::string()> originalFileName;  // GetOriginalFileName of the own package
  // The local date and time that stamps count from; the C runtime's clock
  // when empty. The program takes the system's, the one its date macros use.
  std::function<DateTimeParts()> localNow;
};
// Replaces how the files are reached (tests); an empty access restores the
// program's own.
void SetSettingsAccess(SettingsAccess access);
// The program's own: on Windows the system's profile functions (through
// ReadIniString and WriteIniString), the agent's folder and OwnPackage.
SettingsAccess SystemSettingsAccess();
// The same reading over the portable reader of initialisation files.
SettingsAccess PortableSettingsAccess(std::function<std::string()> agentDir, std::function<std::string()> infoFileName,
                                      std::function<std::string()> originalFileName);

std::string GetInstalledSettingsPath();
std::string GetInfoFilePath();

// Installed-settings file, [OriginalSetup].
int64_t GetProbeSecondsInterval();
void SetProbeSecondsInterval(int64_t seconds);
int64_t GetProbeSecondsLast();
void SetProbeSecondsLast(int64_t seconds);  // also writes __ProbeSecondsLast
int64_t GetReAskSecondsInterval();
void SetReAskSecondsInterval(int64_t seconds);
int64_t GetReAskSecondsLast();
void SetReAskSecondsLast(int64_t seconds);  // also writes __ReAskSecondsLast
int32_t GetVersionOriginal();
void SetVersionOriginal(int32_t version);
int32_t GetInstalledStamp();
void SetInstalledStamp(int32_t stamp);
std::string GetInstalledProgramName();
// [Directories] and [UnInstall].
std::string GetTargetDir();
std::string GetSharedDir();
std::string GetAuxiliaryDir();
std::string GetStartUpLink();
std::string GetCheckforNewUpdateLink();
// [MsgBox]: the look of the agent's message boxes.
std::string GetMsgBoxBtnText();
std::string GetMsgBoxError();
std::string GetMsgBoxConfirm();
std::string GetMsgBoxAttention();
std::string GetMsgBoxFontName();
int32_t GetMsgBoxCharSet();
int32_t GetMsgBoxFontSize();
// [AutoUpdate]: the agent's message texts.
std::string GetAgentText(const std::string& key, const std::string& def);

// Info file, [NewSetup].
std::string GetDownloadUrlUpdate();
std::string GetNameOfUpdateFile();
std::string GetShutDownMethod();
std::string GetRunningProcess();
std::string GetNewProgramName();
std::string GetValidVersions();
int32_t GetSizeOfUpdateFile();
int32_t GetVersionNew();
int32_t GetNewStamp();
// SHA256OfUpdateFile: the update package's SHA-256 as a signed info file
// names it (64 hex digits); an agent with a key takes no package without it.
std::string GetSha256OfUpdateFile();
// These seven answer the transient override when one is set.
bool GetRequestConfirmationBeforeDownload();
bool GetRequestConfirmationBeforeDownloadForce();
bool GetRequestConfirmationBeforeInstall();
bool GetRequestConfirmationBeforeInstallForce();
bool GetBackgroundUpdate();
bool GetRestartProcess();
bool GetInformFinish();
bool GetRemoveStartUpShortcut();
bool GetRemoveCheckForNewUpdateShortcut();
// [General] and [AutoInform].
bool IsAutoInformInfo();
std::string GetDownloadUrlInform();
std::string GetNameOfInformFile();
int32_t GetSizeOfInformFile();
// SHA256OfInformFile: the news file's SHA-256, likewise.
std::string GetSha256OfInformFile();
int32_t GetAutoInformW();
int32_t GetAutoInformH();

// The transient settings: one byte per field, 255 = not overridden (the key
// is read), 1 = on, anything else = off.
enum TransientField {
  tfAskBeforeCheck = 0,
  tfRequestConfirmationBeforeDownload = 1,
  tfRequestConfirmationBeforeInstall = 2,
  tfBackgroundUpdate = 3,
  tfInformFinish = 4,
  tfRestartProcess = 5,
  tfRequestConfirmationBeforeDownloadForce = 6,
  tfRequestConfirmationBeforeInstallForce = 7,
};
using TransientValues = std::array<uint8_t, 8>;
TransientValues& TransientSettings();  // all 255 at start
// The setters of fields 0 to 5 keep the low byte of their argument.
void SetAskBeforeCheck(int64_t value);
void SetOverrideRequestConfirmationBeforeDownload(int64_t value);
void SetOverrideRequestConfirmationBeforeInstall(int64_t value);
void SetOverrideBackgroundUpdate(int64_t value);
void SetOverrideInformFinish(int64_t value);
void SetOverrideRestartProcess(int64_t value);
bool AskBeforeCheck();
// "|255|255|255|255|255|255|255|255|"; reading it back keeps the fields that
// are missing, empty or no number.
std::string TransientSettingsToText();
void TransientSettingsFromText(const std::string& text);

// Seconds stamps: whole seconds since 30 December 1899 00:00 local time.
int64_t NowSeconds();
int64_t SecondsFromLocalTime(int year, int month, int day, int hour, int minute, int second, int millisecond);
std::string SecondsStampText(int64_t seconds);  // 05-MAR-2024 14:03:09

// Whether the info file's ValidVersions names the installed version.
bool IsValidForVersion();
