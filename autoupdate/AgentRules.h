// AgentRules: the update agent's rules as plain functions of their inputs:
// when a probe is due, the decision codes and their reasons, the re-ask and
// size tests, which file names a server may choose, how a news file carries
// its token and its text, the texts of the offers and questions, and the
// command lines the agent builds. The cycle (UpdateCycle.h) and the
// installation (UpdateInstall.h) feed them from the settings files.
// Portable.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// --- timing ---------------------------------------------------------------------

// Whether the time for something done last at `last` has come at `now`, with
// `interval` seconds in between: never for a negative interval; always when
// `last` lies in the future (the clock was set back); otherwise when
// now - last >= interval, computed without overflow for any values.
bool ProbeDue(int64_t now, int64_t last, int64_t interval);

// The release may be offered again: the interval is above 0 and
// now - last > interval (strictly), without overflow.
bool ReAskDue(int64_t now, int64_t last, int64_t interval);

// Results of the timing test.
constexpr int32_t ShotNone = 0;     // no check now
constexpr int32_t ShotCheck = 1;    // check now
constexpr int32_t ShotOnlyOne = 2;  // check now; the only timed check of this run

// Interval of the timed checks in test mode.
constexpr int64_t TestModeProbeSeconds = 5;
// No time recorded.
constexpr int64_t NoSeconds = INT64_MIN;

struct ShotTimeInputs {
  bool autoProbeEnabled = true;
  bool forceCheck = false;
  bool testMode = false;
  int64_t now = 0;
  int64_t last = 0;          // the last probe
  int64_t fileInterval = 0;  // ProbeSecondsInterval of the settings file
  int64_t declinedAt = NoSeconds;  // the user said No to the question before a check
};
// 0, 1 or 2 as above. With the file's interval 0 a due check is the only one
// of the run (2); any negative file interval means "never by time"; a check
// the user declined waits for the next interval; a forced check is always 1.
int32_t ShotTimeStatusFor(const ShotTimeInputs& in);

// --- the decision -------------------------------------------------------------------

constexpr int32_t DecisionOk = 6;
std::string DecisionReason(int32_t code);

struct DecisionInputs {
  bool infoOk = false;
  int32_t versionOriginal = 0;
  int32_t versionNew = 0;
  int32_t newStamp = 0;
  int32_t installedStamp = 0;
  bool interactive = false;
  // Asked only when the steps before have passed, in this order.
  std::function<bool()> reAskDue;
  std::function<bool()> validForVersion;
  std::function<bool()> sizeOk;
};
// The code of the first step that failed, or DecisionOk.
int32_t DecisionCode(const DecisionInputs& in);

// --- sizes ----------------------------------------------------------------------------

// A file's size may differ from the size the info file gives by less than this.
constexpr int64_t DownloadSizeTolerance = 100;
bool DownloadSizeMatches(int64_t actual, int64_t expected);
// The most bytes a file of that expected size may have (never below 0).
int64_t DownloadSizeCap(int64_t expected);

// --- names a server chooses -------------------------------------------------------------

// The files of the agent's own folder that no downloaded file may replace
// or that the agent deletes: the agent, its X_ copy, its log, the info and
// the installed-settings file.
std::vector<std::string> AgentOwnFileNames(const std::string& agentExe, const std::string& infoFile,
                                           const std::string& originalFile);
// A file name an info file may give for a file the agent writes into its
// folder and later deletes: a plain name (no folder, drive, wildcard, device
// or name that Windows shortens into another), none of `reserved` (letter
// case ignored).
bool IsAcceptableServerFileName(const std::string& name, const std::vector<std::string>& reserved);

// --- news files ----------------------------------------------------------------------------

struct TokenText {
  std::string token;     // the plain token
  bool damaged = false;  // the token field does not decode: it matches nothing
  std::string body;      // the news text
};
// Reads a news file: optionally in the "Scrambled=01" form; then a first
// field, the token field (stored scrambled), two more fields, each ended by
// "|", and the body. A missing "|" leaves the later parts empty.
TokenText SplitTokenText(const std::string& text);

// --- texts ------------------------------------------------------------------------------------

// Every "PROG_NAME" (letter case counts) replaced by the name.
std::string WithProgName(const std::string& text, const std::string& name);

struct OfferTexts {
  std::string s11, s12, s13, s14, s16, s17, s18, s19, s20;
};
// s11, then s13 when installing is confirmed separately, else s12; with the
// notice forced, s19 for s13 and s18 for s12.
std::string DownloadOfferText(const OfferTexts& t, bool confirmInstall, bool downloadForced);
// s14, or s20 with the notice forced.
std::string InstallOfferText(const OfferTexts& t, bool installForced);
std::string FinishNoticeText(const OfferTexts& t);    // s16
std::string RestartQuestionText(const OfferTexts& t);  // s16 and s17

extern const char TestModeNote[];
// The question before a check: s22, s23 (dropped for a drive location: one
// shorter than 2 characters or with ":" second), s24 and the test-mode note.
std::string CheckQuestionText(const std::string& s22, const std::string& s23, const std::string& s24,
                              const std::string& location, bool testMode);

// --- command lines ---------------------------------------------------------------------------

// How a restarting X_ agent starts the plain agent: its path (quoted when it
// holds a blank), " /_ZZ=99 /WAIT=10 /TRANSIENT=" and the transient state.
std::string RestartCommandLine(const std::string& agentPath, const std::string& transientText);
