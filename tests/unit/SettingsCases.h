// A table of installed-settings and info files with what every accessor
// reads from them. The native tests read it through the portable reader;
// under Wine it is read through the system's profile functions as well.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "autoupdate/Settings.h"

// One row of the table: the text of each file to write, the overrides to apply, and the accessors
// whose readout must differ from SettingsDefaults. The tests compare against the defaults with
// these entries laid over them.
struct SettingsCase {
  const char* what;
  std::string original;  // empty: no installed-settings file
  std::string info;      // empty: no info file
  // Eight override values. 255 leaves a flag to its key, 1 turns it on, and any other value turns
  // it off, as the override cases show.
  TransientValues transient;
  std::map<std::string, std::string> expected;  // accessors that differ from the defaults
};

// Flags are read as 1 or 0 so they compare with the expected text.
inline std::string ReadoutBool(bool b) { return b ? "1" : "0"; }

// Every accessor's answer as text, by accessor name.
inline std::vector<std::pair<std::string, std::string>> SettingsReadout() {
  using S = std::string;
  // Numbers print as signed 64-bit decimals, so the low-half cases show up negative.
  auto n = [](int64_t v) { return std::to_string(v); };
  // The pair names match the keys of SettingsDefaults and of each case's expected map. s2, s3 and
  // s31 are read through GetAgentText with a default; s3 and s31 pass the same text that
  // SettingsDefaults holds for them, so a missing key reads as that text.
  return {
      {"GetProbeSecondsInterval", n(GetProbeSecondsInterval())},
      {"GetProbeSecondsLast", n(GetProbeSecondsLast())},
      {"GetReAskSecondsInterval", n(GetReAskSecondsInterval())},
      {"GetReAskSecondsLast", n(GetReAskSecondsLast())},
      {"GetVersionOriginal", n(GetVersionOriginal())},
      {"GetInstalledStamp", n(GetInstalledStamp())},
      {"GetInstalledProgramName", GetInstalledProgramName()},
      {"GetTargetDir", GetTargetDir()},
      {"GetSharedDir", GetSharedDir()},
      {"GetAuxiliaryDir", GetAuxiliaryDir()},
      {"GetStartUpLink", GetStartUpLink()},
      {"GetCheckforNewUpdateLink", GetCheckforNewUpdateLink()},
      {"GetMsgBoxBtnText", GetMsgBoxBtnText()},
      {"GetMsgBoxError", GetMsgBoxError()},
      {"GetMsgBoxConfirm", GetMsgBoxConfirm()},
      {"GetMsgBoxAttention", GetMsgBoxAttention()},
      {"GetMsgBoxFontName", GetMsgBoxFontName()},
      {"GetMsgBoxCharSet", n(GetMsgBoxCharSet())},
      {"GetMsgBoxFontSize", n(GetMsgBoxFontSize())},
      {"s2", GetAgentText("s2", "")},
      {"s3", GetAgentText("s3", "File Download Aborted!")},
      {"s31", GetAgentText("s31", "Downloading INFO File...")},
      {"GetDownloadUrlUpdate", GetDownloadUrlUpdate()},
      {"GetNameOfUpdateFile", GetNameOfUpdateFile()},
      {"GetShutDownMethod", GetShutDownMethod()},
      {"GetRunningProcess", GetRunningProcess()},
      {"GetNewProgramName", GetNewProgramName()},
      {"GetValidVersions", GetValidVersions()},
      {"GetSizeOfUpdateFile", n(GetSizeOfUpdateFile())},
      {"GetVersionNew", n(GetVersionNew())},
      {"GetNewStamp", n(GetNewStamp())},
      {"GetRequestConfirmationBeforeDownload", ReadoutBool(GetRequestConfirmationBeforeDownload())},
      {"GetRequestConfirmationBeforeDownloadForce", ReadoutBool(GetRequestConfirmationBeforeDownloadForce())},
      {"GetRequestConfirmationBeforeInstall", ReadoutBool(GetRequestConfirmationBeforeInstall())},
      {"GetRequestConfirmationBeforeInstallForce", ReadoutBool(GetRequestConfirmationBeforeInstallForce())},
      {"GetBackgroundUpdate", ReadoutBool(GetBackgroundUpdate())},
      {"GetRestartProcess", ReadoutBool(GetRestartProcess())},
      {"GetInformFinish", ReadoutBool(GetInformFinish())},
      {"GetRemoveStartUpShortcut", ReadoutBool(GetRemoveStartUpShortcut())},
      {"GetRemoveCheckForNewUpdateShortcut", ReadoutBool(GetRemoveCheckForNewUpdateShortcut())},
      {"IsAutoInformInfo", ReadoutBool(IsAutoInformInfo())},
      {"GetDownloadUrlInform", GetDownloadUrlInform()},
      {"GetNameOfInformFile", GetNameOfInformFile()},
      {"GetSizeOfInformFile", n(GetSizeOfInformFile())},
      {"GetAutoInformW", n(GetAutoInformW())},
      {"GetAutoInformH", n(GetAutoInformH())},
      {"AskBeforeCheck", ReadoutBool(AskBeforeCheck())},
      {"IsValidForVersion", ReadoutBool(IsValidForVersion())},
      {"Transient", S(TransientSettingsToText())},
  };
}

inline std::map<std::string, std::string> SettingsDefaults() {
  std::map<std::string, std::string> d;
  // These numeric and flag accessors read 0 when their key is missing or holds no number, as abc
  // does.
  for (const char* zero : {"GetProbeSecondsInterval", "GetProbeSecondsLast", "GetReAskSecondsInterval",
                           "GetReAskSecondsLast", "GetVersionOriginal", "GetInstalledStamp", "GetMsgBoxCharSet",
                           "GetSizeOfUpdateFile", "GetVersionNew", "GetNewStamp", "GetSizeOfInformFile",
                           "GetRequestConfirmationBeforeDownload", "GetRequestConfirmationBeforeDownloadForce",
                           "GetRequestConfirmationBeforeInstall", "GetRequestConfirmationBeforeInstallForce",
                           "GetBackgroundUpdate", "GetRestartProcess", "GetInformFinish", "GetRemoveStartUpShortcut",
                           "GetRemoveCheckForNewUpdateShortcut", "IsAutoInformInfo", "AskBeforeCheck"})
    d[zero] = "0";
  // The message-box texts and font fall back to these values when the installed-settings file
  // gives none or an empty one.
  d["GetMsgBoxBtnText"] = "|&OK|&Cancel|&Yes|&No|&Abort|&Retry|&Ignore|";
  d["GetMsgBoxError"] = "Error";
  d["GetMsgBoxConfirm"] = "Confirm";
  d["GetMsgBoxAttention"] = "Attention";
  d["GetMsgBoxFontName"] = "Tahoma";
  // A font size of 12px is not a number as a whole and keeps 8.
  d["GetMsgBoxFontSize"] = "8";
  d["s3"] = "File Download Aborted!";
  d["s31"] = "Downloading INFO File...";
  // Both stay 360 unless AutoInformW or AutoInformH gives a number; 1.5 is not one and keeps 360.
  d["GetAutoInformW"] = "360";
  d["GetAutoInformH"] = "360";
  // Valid when no ValidVersions is given, an empty value counting as absent. Otherwise
  // VersionOriginal must equal one comma-separated item exactly: 7 is in 3,4,7 and -3 is in -3,
  // but 1 is not in 10,11, and 4 is not in "3, 4" because the blank stays part of the item.
  d["IsValidForVersion"] = "1";
  // All eight overrides at 255, printed one per bar.
  d["Transient"] = "|255|255|255|255|255|255|255|255|";
  return d;  // every other accessor reads as empty text
}

// Each case gives its files as CRLF lines in ini form. Both ProgramName keys can coexist because
// GetInstalledProgramName reads the installed-settings file and GetNewProgramName reads the info
// file; s3's PROG_NAME comes back as written.
inline std::vector<SettingsCase> SettingsTable() {
  // 255 in every slot means no override, so each flag is read from its key. The override cases
  // show the eight slots cover seven [NewSetup] flags and AskBeforeCheck, while the two Remove
  // shortcut flags ignore them.
  const TransientValues none = {255, 255, 255, 255, 255, 255, 255, 255};
  // Turns on nine [NewSetup] flags. substr(12) drops the 12 characters of the section line and its
  // CRLF, so the info case can add the keys inside its own section.
  const std::string flagsOn =
      "[NewSetup]\r\nRequestConfirmationBeforeDownload=1\r\nRequestConfirmationBeforeDownloadForce=1\r\n"
      "RequestConfirmationBeforeInstall=1\r\nRequestConfirmationBeforeInstallForce=1\r\nBackgroundUpdate=1\r\n"
      "RestartProcess=1\r\nInformFinish=1\r\nRemoveStartUpShortcut=1\r\nRemoveCheckForNewUpdateShortcut=1\r\n";
  // The readout flagsOn gives with no overrides; AskBeforeCheck has no key here and stays 0.
  const std::map<std::string, std::string> allFlags = {
      {"GetRequestConfirmationBeforeDownload", "1"}, {"GetRequestConfirmationBeforeDownloadForce", "1"},
      {"GetRequestConfirmationBeforeInstall", "1"},  {"GetRequestConfirmationBeforeInstallForce", "1"},
      {"GetBackgroundUpdate", "1"},                  {"GetRestartProcess", "1"},
      {"GetInformFinish", "1"},                      {"GetRemoveStartUpShortcut", "1"},
      {"GetRemoveCheckForNewUpdateShortcut", "1"}};
  // Lays more over a copy of m, with more winning on a shared key.
  auto with = [](std::map<std::string, std::string> m, std::map<std::string, std::string> more) {
    for (auto& kv : more) m[kv.first] = kv.second;
    return m;
  };
  // In the number case, +5 reads 5 and 9223372036854775808 overflows 64 bits, keeping the default
  // 0. VersionOriginal 2147483648 takes its low 32 bits as -2147483648, Stamp 4294967297 gives 1
  // and SizeOfUpdateFile 4294967295 gives -1. Blanks around 12 are trimmed. ProbeSecondsLast
  // 3786998400 lies above the signed 32-bit range yet reads back whole. In the flag case, section
  // and key names ignore letter case, and blanks or quotes around 1 are dropped, while 01, true,
  // on, 2 and -1 stay off. AutoInform, read as a number, takes 01 as on.
  return {
      {"no files at all: every default", "", "", none, {}},
      {"every key of the installed-settings file",
       "[OriginalSetup]\r\nProbeSecondsInterval=86400\r\nProbeSecondsLast=3786998400\r\n"
       "__ProbeSecondsLast=01-JAN-2020 00:00:00\r\nReAskSecondsInterval=-1\r\nReAskSecondsLast=3786998401\r\n"
       "VersionOriginal=4\r\nStamp=77\r\nProgramName=Tool PRO\r\n"
       "[Directories]\r\nTargetDir=C:\\Programs\\Tool\r\nSharedDir=C:\\Shared\r\nAuxiliaryDir=D:\\Aux\r\n"
       "[UnInstall]\r\nStartUpLink=C:\\Start\\Tool.lnk\r\nCheckforNewUpdateLink=C:\\Start\\Check.lnk\r\n"
       "[MsgBox]\r\nBtnText=|OK|Abbrechen|Ja|Nein|Abbruch|Wiederholen|Ignorieren|\r\nError=Fehler\r\nConfirm=Frage\r\n"
       "Attention=Achtung\r\nCharSet=238\r\nFontName=Arial\r\nFontSize=10\r\n"
       "[AutoUpdate]\r\ns2=No <B>Internet</B>\r\ns3=Aborted PROG_NAME\r\ns31=Info...\r\n",
       "",
       none,
       {{"GetProbeSecondsInterval", "86400"}, {"GetProbeSecondsLast", "3786998400"},
        {"GetReAskSecondsInterval", "-1"}, {"GetReAskSecondsLast", "3786998401"}, {"GetVersionOriginal", "4"},
        {"GetInstalledStamp", "77"}, {"GetInstalledProgramName", "Tool PRO"}, {"GetTargetDir", "C:\\Programs\\Tool"},
        {"GetSharedDir", "C:\\Shared"}, {"GetAuxiliaryDir", "D:\\Aux"}, {"GetStartUpLink", "C:\\Start\\Tool.lnk"},
        {"GetCheckforNewUpdateLink", "C:\\Start\\Check.lnk"},
        {"GetMsgBoxBtnText", "|OK|Abbrechen|Ja|Nein|Abbruch|Wiederholen|Ignorieren|"}, {"GetMsgBoxError", "Fehler"},
        {"GetMsgBoxConfirm", "Frage"}, {"GetMsgBoxAttention", "Achtung"}, {"GetMsgBoxCharSet", "238"},
        {"GetMsgBoxFontName", "Arial"}, {"GetMsgBoxFontSize", "10"}, {"s2", "No <B>Internet</B>"},
        {"s3", "Aborted PROG_NAME"}, {"s31", "Info..."}}},
      {"every key of the info file",
       "",
       "[NewSetup]\r\nDownloadURL_UPDATE=http://example.test/up/\r\nNameOfUpdateFile=Update.exe\r\n"
       "SizeOfUpdateFile=123456\r\nShutDownMethod=WM_CLOSE\r\nRunningProcess=<InstallDir>\\Tool.exe\r\n"
       "ProgramName=Tool 2\r\nVersionNew=5\r\nStamp=78\r\nValidVersions=3,4,7\r\n" +
           flagsOn.substr(12) +
           "[General]\r\nAutoInform=1\r\n"
           "[AutoInform]\r\nDownloadURL_INFORM=http://example.test/news\r\nNameOfInformFile=News.rtf\r\n"
           "SizeOfInformFile=999\r\nAutoInformW=500\r\nAutoInformH=420\r\n",
       none,
       with(allFlags, {{"GetDownloadUrlUpdate", "http://example.test/up/"}, {"GetNameOfUpdateFile", "Update.exe"},
                       {"GetSizeOfUpdateFile", "123456"}, {"GetShutDownMethod", "WM_CLOSE"},
                       {"GetRunningProcess", "<InstallDir>\\Tool.exe"}, {"GetNewProgramName", "Tool 2"},
                       {"GetVersionNew", "5"}, {"GetNewStamp", "78"}, {"GetValidVersions", "3,4,7"},
                       {"IsValidForVersion", "0"},  // version 0 is not in 3,4,7
                       {"IsAutoInformInfo", "1"}, {"GetDownloadUrlInform", "http://example.test/news"},
                       {"GetNameOfInformFile", "News.rtf"}, {"GetSizeOfInformFile", "999"},
                       {"GetAutoInformW", "500"}, {"GetAutoInformH", "420"}})},
      {"empty values count as absent",
       "[OriginalSetup]\r\nProbeSecondsInterval=\r\nVersionOriginal=\r\n[MsgBox]\r\nBtnText=\r\nError=\r\n"
       "FontName=\r\nFontSize=\r\n[AutoUpdate]\r\ns3=\r\n",
       "[NewSetup]\r\nRequestConfirmationBeforeDownload=\r\nValidVersions=\r\n[AutoInform]\r\nAutoInformW=\r\n",
       none, {}},
      {"numbers: sign, 32-bit keys take the low half, no number gives the default",
       "[OriginalSetup]\r\nProbeSecondsInterval=abc\r\nProbeSecondsLast=+5\r\nReAskSecondsInterval=9223372036854775808\r\n"
       "ReAskSecondsLast=-9223372036854775808\r\nVersionOriginal=2147483648\r\nStamp=4294967297\r\n"
       "[MsgBox]\r\nFontSize=12px\r\nCharSet=0x10\r\n",
       "[NewSetup]\r\nVersionNew=-1\r\nSizeOfUpdateFile=4294967295\r\nStamp= 12 \r\n[General]\r\nAutoInform=01\r\n"
       "[AutoInform]\r\nAutoInformW=1.5\r\nAutoInformH=-20\r\n",
       none,
       {{"GetProbeSecondsLast", "5"}, {"GetReAskSecondsLast", "-9223372036854775808"},
        {"GetVersionOriginal", "-2147483648"}, {"GetInstalledStamp", "1"}, {"GetVersionNew", "-1"},
        {"GetSizeOfUpdateFile", "-1"}, {"GetNewStamp", "12"}, {"IsAutoInformInfo", "1"}, {"GetAutoInformH", "-20"}}},
      {"flags: only 1 is on, blanks and quotes around it do not count",
       "",
       "[newsetup]\r\nrequestconfirmationbeforedownload = 1\r\nRequestConfirmationBeforeInstall= 1\r\n"
       "BackgroundUpdate=\"1\"\r\nRestartProcess=true\r\nInformFinish=01\r\nRequestConfirmationBeforeInstallForce=2\r\n"
       "RequestConfirmationBeforeDownloadForce=on\r\nRemoveStartUpShortcut=1 \r\nRemoveCheckForNewUpdateShortcut=-1\r\n"
       "[General]\r\nAutoInform=2\r\n",
       none,
       {{"GetRequestConfirmationBeforeDownload", "1"}, {"GetRequestConfirmationBeforeInstall", "1"},
        {"GetBackgroundUpdate", "1"}, {"GetRemoveStartUpShortcut", "1"}}},
      {"override 1 turns every overridable flag on", "", "[NewSetup]\r\n", {1, 1, 1, 1, 1, 1, 1, 1},
       {{"GetRequestConfirmationBeforeDownload", "1"}, {"GetRequestConfirmationBeforeDownloadForce", "1"},
        {"GetRequestConfirmationBeforeInstall", "1"}, {"GetRequestConfirmationBeforeInstallForce", "1"},
        {"GetBackgroundUpdate", "1"}, {"GetRestartProcess", "1"}, {"GetInformFinish", "1"}, {"AskBeforeCheck", "1"},
        {"Transient", "|1|1|1|1|1|1|1|1|"}}},
      {"overrides other than 1 and 255 turn them off; the two shortcut flags have none", "", flagsOn,
       {0, 0, 2, 0, 254, 0, 0, 7},
       {{"GetRemoveStartUpShortcut", "1"}, {"GetRemoveCheckForNewUpdateShortcut", "1"},
        {"Transient", "|0|0|2|0|254|0|0|7|"}}},
      {"255 reads each key", "", flagsOn, none, allFlags},
      {"versions: blanks are not skipped", "[OriginalSetup]\r\nVersionOriginal=4\r\n", "[NewSetup]\r\nValidVersions=3, 4\r\n",
       none, {{"GetVersionOriginal", "4"}, {"GetValidVersions", "3, 4"}, {"IsValidForVersion", "0"}}},
      {"versions: 1 is not in 10,11", "[OriginalSetup]\r\nVersionOriginal=1\r\n", "[NewSetup]\r\nValidVersions=10,11\r\n",
       none, {{"GetVersionOriginal", "1"}, {"GetValidVersions", "10,11"}, {"IsValidForVersion", "0"}}},
      {"versions: 7 is in 3,4,7", "[OriginalSetup]\r\nVersionOriginal=7\r\n", "[NewSetup]\r\nValidVersions=3,4,7\r\n",
       none, {{"GetVersionOriginal", "7"}, {"GetValidVersions", "3,4,7"}, {"IsValidForVersion", "1"}}},
      {"versions: a negative version", "[OriginalSetup]\r\nVersionOriginal=-3\r\n", "[NewSetup]\r\nValidVersions=-3\r\n",
       none, {{"GetVersionOriginal", "-3"}, {"GetValidVersions", "-3"}, {"IsValidForVersion", "1"}}},
  };
}
