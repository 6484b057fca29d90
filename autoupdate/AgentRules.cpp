/*
 * Holds the update agent's rules with no state of their own. The timing tests take differences in
 * 64 unsigned bits, so any pair of int64 times compares without overflow. DecisionCode runs the
 * update checks in a fixed order and returns the first step that fails, and DecisionReason takes
 * that step's text from a bar-separated list. The size, file-name, news-file, text and
 * command-line helpers each build their result from their arguments alone.
 */
#include "autoupdate/AgentRules.h"

#include "common/Utils.h"
#include "common/VelSUB.h"
#include "package/Token.h"
#include "package/UnPack.h"
#include "stub/Switches.h"

namespace {

// now - last for last <= now, exact in 64 unsigned bits.
uint64_t Elapsed(int64_t now, int64_t last) { return static_cast<uint64_t>(now) - static_cast<uint64_t>(last); }

// The text after the first '|', and the part before it.
std::string CutField(std::string& text) {
  // Example: "a|b|c" returns "a" and leaves "b|c". A text without a bar is returned whole and text
  // becomes empty, so any later cut returns "".
  const size_t bar = text.find('|');
  if (bar == std::string::npos) {
    const std::string all = text;
    text.clear();
    return all;
  }
  const std::string field = text.substr(0, bar);
  text.erase(0, bar + 1);
  return field;
}

}  // namespace

// --- timing ---------------------------------------------------------------------

bool ProbeDue(int64_t now, int64_t last, int64_t interval) {
  if (interval < 0) return false;
  // A last time in the future means the clock went back, and the probe is then due at once rather
  // than after the gap. Example: now 1000, last 400, interval 600 is due, since 600 >= 600.
  if (last > now) return true;
  return Elapsed(now, last) >= static_cast<uint64_t>(interval);
}

// Unlike ProbeDue, the test is strict and an interval of 0 turns it off. Example: now 1000, last
// 400, interval 600 is not yet due.
bool ReAskDue(int64_t now, int64_t last, int64_t interval) {
  if (interval <= 0) return false;
  if (last > now) return false;  // offered "later than now": not over yet
  return Elapsed(now, last) > static_cast<uint64_t>(interval);
}

int32_t ShotTimeStatusFor(const ShotTimeInputs& in) {
  // A forced check runs even with automatic probes switched off.
  if (!in.autoProbeEnabled && !in.forceCheck) return ShotNone;
  if (in.forceCheck) return ShotCheck;
  if (in.fileInterval < 0) return ShotNone;
  // Test mode shortens the interval to 5 seconds, but a negative file interval has already
  // returned ShotNone above.
  const int64_t interval = in.testMode ? TestModeProbeSeconds : in.fileInterval;
  if (!ProbeDue(in.now, in.last, interval)) return ShotNone;
  // Example: a decline at 900 with now 1000 and interval 600 blocks the check until 1500, even
  // when the last probe is older.
  if (in.declinedAt != NoSeconds && !ProbeDue(in.now, in.declinedAt, interval)) return ShotNone;
  // The choice of ShotOnlyOne uses the file's interval, so test mode with a file interval of 0
  // still gives 2.
  return in.fileInterval == 0 ? ShotOnlyOne : ShotCheck;
}

// --- the decision -------------------------------------------------------------------

namespace {
// The reasons, as a field list indexed by the code.
const char DecisionReasonList[] =
    "|Error downloading .INFO file|Error reading .ORIGINAL file|Too early for retesting|"
    "New version is not higher then old version|\"Valid for version\" mismatch|Download file size error|OK|";
}  // namespace

// The codes follow DecisionCode's steps, from 0 up to DecisionOk.
std::string DecisionReason(int32_t code) { return SUB::GetField(DecisionReasonList, code, ""); }

int32_t DecisionCode(const DecisionInputs& in) {
  if (!in.infoOk) return 0;
  if (in.versionOriginal <= 0) return 1;
  // The release passes this step when its stamp differs from the installed one, the run is
  // interactive, or the re-ask interval is over; a null reAskDue counts as not over. Example:
  // equal stamps, not interactive and no reAskDue give 2.
  if (!(in.newStamp != in.installedStamp || in.interactive || (in.reAskDue && in.reAskDue()))) return 2;
  // Versions must strictly rise, so equal versions give 3.
  if (!(in.versionNew > in.versionOriginal)) return 3;
  // A null validForVersion or sizeOk callback counts as passed.
  if (in.validForVersion && !in.validForVersion()) return 4;
  if (in.sizeOk && !in.sizeOk()) return 5;
  return DecisionOk;
}

// --- sizes ----------------------------------------------------------------------------

bool DownloadSizeMatches(int64_t actual, int64_t expected) {
  // Both come from 32-bit or file-size values; the difference is taken in
  // 64 unsigned bits so that no pair can overflow.
  const uint64_t difference = actual >= expected ? Elapsed(actual, expected) : Elapsed(expected, actual);
  // With the tolerance of 100, an actual 1099 against an expected 1000 matches, and 1100 does not.
  return difference < static_cast<uint64_t>(DownloadSizeTolerance);
}

int64_t DownloadSizeCap(int64_t expected) {
  // Near INT64_MAX the cap stops at INT64_MAX instead of overflowing.
  if (expected > INT64_MAX - DownloadSizeTolerance) return INT64_MAX;
  // Example: expected 1000 gives 1099, the largest size DownloadSizeMatches still accepts above
  // it. A negative expected such as -500 gives -401, which is raised to 0.
  const int64_t cap = expected + DownloadSizeTolerance - 1;
  return cap < 0 ? 0 : cap;
}

// --- names a server chooses -------------------------------------------------------------

std::vector<std::string> AgentOwnFileNames(const std::string& agentExe, const std::string& infoFile,
                                           const std::string& originalFile) {
  std::vector<std::string> names;
  // Names are trimmed and empty ones skipped, so the list can hold fewer than five names.
  const std::string agent = Trim(agentExe);
  if (!agent.empty()) {
    names.push_back(agent);
    names.push_back("X_" + agent);
    names.push_back("X_" + FileBaseName(agent, false) + ".log");
  }
  for (const std::string& n : {infoFile, originalFile})
    if (!Trim(n).empty()) names.push_back(Trim(n));
  return names;
}

bool IsAcceptableServerFileName(const std::string& name, const std::vector<std::string>& reserved) {
  // A name with blanks around it is refused, not trimmed.
  if (name != Trim(name) || !IsSafeRecordName(name)) return false;
  if (name.find_first_of("*?\"<>|") != std::string::npos) return false;
  // Windows drops trailing dots and blanks: "Product.info." is Product.info.
  if (name.back() == '.' || name.back() == ' ') return false;
  // Letter case is ignored because names that differ only in case name the same file on Windows.
  for (const std::string& r : reserved)
    if (UpperCase(r) == UpperCase(name)) return false;
  return true;
}

// --- news files ----------------------------------------------------------------------------

TokenText SplitTokenText(const std::string& text) {
  std::string rest = ScrambleText(text, false, false);
  TokenText out;
  // A text without any bar is dropped whole; otherwise its first field is discarded before the
  // token field is cut.
  if (rest.find('|') == std::string::npos) rest.clear();
  else CutField(rest);
  const std::string stored = CutField(rest);
  CutField(rest);
  CutField(rest);
  out.body = rest;
  const UnscrambledToken token = UnscrambleToken(stored);
  out.token = token.text;
  out.damaged = token.damaged;
  return out;
}

// --- texts ------------------------------------------------------------------------------------

std::string WithProgName(const std::string& text, const std::string& name) {
  return ReplaceText(text, "PROG_NAME", name);
}

std::string DownloadOfferText(const OfferTexts& t, bool confirmInstall, bool downloadForced) {
  if (confirmInstall) return t.s11 + (downloadForced ? t.s19 : t.s13);
  return t.s11 + (downloadForced ? t.s18 : t.s12);
}

std::string InstallOfferText(const OfferTexts& t, bool installForced) { return installForced ? t.s20 : t.s14; }

std::string FinishNoticeText(const OfferTexts& t) { return t.s16; }

std::string RestartQuestionText(const OfferTexts& t) { return t.s16 + t.s17; }

const char TestModeNote[] = "<P><P><T><B>PLEASE NOTE</B> - You are now running in <B>Test Mode</B>!";

std::string CheckQuestionText(const std::string& s22, const std::string& s23, const std::string& s24,
                              const std::string& location, bool testMode) {
  // "C:\..." and "" count as a drive location, so s23 is dropped; a location such as
  // "\\host\share" keeps it.
  const bool drive = location.size() < 2 || location[1] == ':';
  return s22 + (drive ? std::string() : s23) + s24 + (testMode ? std::string(TestModeNote) : std::string());
}

// --- command lines ---------------------------------------------------------------------------

std::string RestartCommandLine(const std::string& agentPath, const std::string& transientText) {
  // transientText follows its switch directly, with no quoting or separator.
  return QuotePathIfBlank(agentPath) + " " + Switches::ZZ + Switches::ZZRestart + " " + Switches::Wait + "10 " +
         Switches::Transient + transientText;
}
