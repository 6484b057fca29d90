/*
 * Runs the agent's update cycle from a timer tick. AutoUpdateTimerTick counts ticks, handles the
 * stop countdown and the one-shot flags, and asks GetShotTimeStatus whether a probe is due, asking
 * the user first when needed. PerformShot then fetches the info file, lets GetOkToPerformAU
 * decide, and hands over to installation or news. HandleAgentCommand and SetStopCountdown change
 * the same process-wide state, even in the middle of a tick, because waits inside a tick dispatch
 * messages. g_tickRunning keeps such nested ticks out, and the probe time is held in memory when
 * the settings file will not keep it.
 */
#include "autoupdate/UpdateCycle.h"

#include <ostream>

#include "autoupdate/AgentRules.h"
#include "autoupdate/Settings.h"
#include "autoupdate/UpdateInstall.h"
#include "common/StopRequest.h"
#include "common/Utils.h"
#include "common/VelDebug.h"

int32_t AutoUpdateTimerCount = StartTimerCount;
int32_t StopCountdown = -1;
int32_t CycleMode = 0;
bool ForceCheck = false;
bool JustDownloadInfoFlag = false;
bool AutoProbeEnabled = true;
int32_t AgentPhase = 0;
bool TestMode = false;
std::string TestModeURL;

namespace {

constexpr uint32_t kTestModeRereadMs = 30000;
const char kTestModeKeyValue[] = "TestMode";
const char kTestModeDateValue[] = "TestModeDate";
const char kTestModeUrlValue[] = "TestModeURL";

uint32_t g_lastTestModeTick = 0;
// True only while a tick runs. It makes nested ticks return at once, and tells SetStopCountdown to
// request a stop of the running step.
bool g_tickRunning = false;
// The last probe as this agent recorded it, kept while the settings file
// does not hold it (it cannot be written): without it every tick would
// find a probe due.
int64_t g_probeLastHeld = NoSeconds;
// When the user last said No to the question before a check.
int64_t g_declinedAt = NoSeconds;

// Keeps the low 32 bits as a signed value. For example, 4294967301 (2^32+5) gives 5, and -1 stays
// -1.
int32_t Low32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// The tick guard, cleared with the phase on every way out of a tick.
class TickScope {
 public:
  TickScope() { g_tickRunning = true; }
  // Leaving the scope also resets the phase, so command 7 reports idle even after an early return
  // from the tick.
  ~TickScope() {
    AgentPhase = 0;
    g_tickRunning = false;
  }
  TickScope(const TickScope&) = delete;
  TickScope& operator=(const TickScope&) = delete;
};

// Writes the time, then reads it back. If the file kept it, nothing is held in memory; otherwise
// the value is held. For example, writing 1000 and reading back 900 holds 1000.
void RecordProbeLast(int64_t seconds) {
  SetProbeSecondsLast(seconds);
  g_probeLastHeld = GetProbeSecondsLast() == seconds ? NoSeconds : seconds;
}

// Prefers the held time whenever the stored one differs from it, so a failed write still delays
// the next probe.
int64_t EffectiveProbeLast() {
  const int64_t stored = GetProbeSecondsLast();
  return g_probeLastHeld != NoSeconds && stored != g_probeLastHeld ? g_probeLastHeld : stored;
}

// Runs only for an interactive cycle. When nothing was acted on, it shows one of three boxes: not
// connected (outside test mode), the fetch error, or a general notice that adds code and reason in
// developer mode.
void InteractiveReport(TAgentHost& host, bool acted, int32_t code, const std::string& reason,
                       const std::string& fetchError) {
  host.WaitWithMessages(1000);
  host.ShowMainWindow(false);
  if (acted) return;
  std::string why;
  const bool connected = host.IsInternetConnected(why);
  DebugChannel() << host.ProcessId() << " TestMode=" << BoolText(TestMode) << " InternetConnected=" << BoolText(connected)
                 << std::endl;
  if (!TestMode && !connected) {
    std::string message = GetAgentText("s2", "");
    if (!why.empty()) message += "<P><P>" + why;
    host.ShowError(0, message, GetMsgBoxError(), GetMsgBoxBtnText(), GetMsgBoxCharSet());
  } else if (!TestMode && !fetchError.empty()) {
    host.ShowError(0, fetchError, GetMsgBoxError(), GetMsgBoxBtnText(), GetMsgBoxCharSet());
  } else {
    std::string message = GetAgentText("s21", "");
    if (host.IsDeveloperMode()) message += "<P><P>(" + std::to_string(code) + " - " + reason + ")   ";
    host.ShowAttention(1, message, GetMsgBoxAttention(), GetMsgBoxBtnText(), GetMsgBoxCharSet());
  }
}

}  // namespace

void ResetAgentState() {
  AutoUpdateTimerCount = StartTimerCount;
  StopCountdown = -1;
  CycleMode = 0;
  ForceCheck = false;
  JustDownloadInfoFlag = false;
  AutoProbeEnabled = true;
  AgentPhase = 0;
  TestMode = false;
  TestModeURL.clear();
  g_lastTestModeTick = 0;
  g_tickRunning = false;
  g_probeLastHeld = NoSeconds;
  g_declinedAt = NoSeconds;
}

void SetStopCountdown(int32_t n) {
  StopCountdown = n;
  if (n < 0) {
    // A negative count also clears a pending stop request, so later waits are not cut short.
    ClearStopRequest();
  } else if (g_tickRunning) {
    // The countdown stands still while a step runs; its waits end instead.
    RequestStop();
  }
}

int32_t HandleAgentCommand(int32_t command, int32_t value) {
  // Setters receive the sign-extended value, so a 32-bit -1 stays -1 in the 64-bit settings.
  const int64_t wide = value;  // sign-extended
  switch (command) {
    case 4: return GetVersionOriginal();
    case 5: return GetVersionNew();
    case 7: return AgentPhase;
    case 8: return Low32(GetProbeSecondsInterval());
    case 9: return Low32(GetReAskSecondsInterval());
    case 10: return Low32(GetProbeSecondsLast());
    case 11: return Low32(GetReAskSecondsLast());
    case 12: SetProbeSecondsInterval(wide); break;
    case 13: SetReAskSecondsInterval(wide); break;
    case 14: RecordProbeLast(wide); break;
    case 15: SetReAskSecondsLast(wide); break;
    case 20: SetAskBeforeCheck(wide); break;
    case 21: SetOverrideRequestConfirmationBeforeDownload(wide); break;
    case 22: SetOverrideRequestConfirmationBeforeInstall(wide); break;
    case 23: SetOverrideBackgroundUpdate(wide); break;
    case 24: SetOverrideInformFinish(wide); break;
    case 25: SetOverrideRestartProcess(wide); break;
    case 30: SetStopCountdown(value); break;
    case AU_PerformUpdateCycle:
      ForceCheck = true;
      // Raising the count to at least 1 lets the next tick pass the start delay. For example, -3
      // becomes 1, and the tick's increment makes 2, above 0.
      if (AutoUpdateTimerCount < 1) AutoUpdateTimerCount = 1;
      if (value == 2) CycleMode = 2;
      break;
    case 32: JustDownloadInfoFlag = true; break;
    default: break;
  }
  return 0;
}

bool CheckTestMode(TAgentHost& host, bool forced) {
  const uint32_t now = host.TickCount();
  // The difference, not a sum, so the test holds across the tick count's wrap.
  if (forced || now - g_lastTestModeTick > kTestModeRereadMs) {
    // Test mode needs both the flag "1" and a date value equal to today's text, so it lapses when
    // the day changes.
    const bool on = host.ReadAgentRegistry(kTestModeKeyValue, "0") == "1";
    const std::string date = host.ReadAgentRegistry(kTestModeDateValue, "");
    TestMode = on && date == host.TodayText();
    TestModeURL = host.ReadAgentRegistry(kTestModeUrlValue, "");
  }
  // Updated on every call, so an unforced reread needs more than 30 s between two consecutive
  // calls. With wrap, last 4294967000 and now 200 give a difference of 496.
  g_lastTestModeTick = now;
  return TestMode;
}

int32_t GetShotTimeStatus(TAgentHost&) {
  ShotTimeInputs in;
  in.autoProbeEnabled = AutoProbeEnabled;
  in.forceCheck = ForceCheck;
  in.testMode = TestMode;
  in.declinedAt = g_declinedAt;
  // Time fields are filled only when a probe can happen at all; otherwise ShotTimeStatusFor sees
  // their defaults.
  if (AutoProbeEnabled || ForceCheck) {
    in.now = NowSeconds();
    in.fileInterval = GetProbeSecondsInterval();
    in.last = EffectiveProbeLast();
  }
  // Cleared on every call, so command 31 forces exactly one check.
  ForceCheck = false;
  return ShotTimeStatusFor(in);
}

void AskBeforeUpdateCheck(TAgentHost& host, int32_t& status) {
  // A forced reread makes the question name the location the check will really use.
  const bool testMode = CheckTestMode(host, true);
  const std::string location = testMode ? TestModeURL : host.UpdateUrl();
  const std::string text = WithProgName(
      CheckQuestionText(GetAgentText("s22", ""), GetAgentText("s23", ""), GetAgentText("s24", ""), location, testMode),
      GetInstalledProgramName());
  if (!host.AskYesNo(1, text, GetMsgBoxConfirm(), GetMsgBoxBtnText(), GetMsgBoxCharSet())) {
    status = ShotNone;
    // g_declinedAt goes into the next GetShotTimeStatus inputs.
    g_declinedAt = NowSeconds();  // asked again when the next interval is over
  }
}

bool IsReAskDue() { return ReAskDue(NowSeconds(), GetReAskSecondsLast(), GetReAskSecondsInterval()); }

bool CheckDownloadSize(TAgentHost& host, const std::string& location, const std::string& updateName,
                       const std::string& newsName) {
  int64_t expected = GetSizeOfUpdateFile();
  std::string name = updateName;
  // In news mode the news file's name and size are compared instead of the update's.
  if (IsAutoInformInfo()) {
    name = newsName;
    expected = GetSizeOfInformFile();
  }
  name = FileNamePart(name);
  const std::string where = TestMode ? TestModeURL : location;
  std::string tried = where + "\\" + name;
  int64_t actual = -1;
  // Without a location "\name" would be a file in the current drive's root.
  if (!Trim(where).empty() && !name.empty()) {
    actual = host.FileSize(tried);
    std::string why;
    if (actual < 0 && !TestMode && host.IsInternetConnected(why)) {
      tried = where + "/" + name;
      actual = host.RemoteFileSize(tried);
    }
  }
  const bool ok = DownloadSizeMatches(actual, expected);
  if (!ok) {
    host.Log("  InfoSize=" + std::to_string(expected));
    host.Log("  HttpSize=" + std::to_string(actual));
    host.Log("  URL=" + tried);
  }
  return ok;
}

bool GetOkToPerformAU(TAgentHost& host, bool infoOk, int32_t& code, std::string& reason) {
  DecisionInputs in;
  in.infoOk = infoOk;
  in.versionOriginal = GetVersionOriginal();
  in.versionNew = GetVersionNew();
  in.newStamp = GetNewStamp();
  in.installedStamp = GetInstalledStamp();
  in.interactive = CycleMode == 1;
  // The checks are passed as callables, so each runs only if DecisionCode calls it; sizeOk may
  // query the server.
  in.reAskDue = [] { return IsReAskDue(); };
  in.validForVersion = [] { return IsValidForVersion(); };
  in.sizeOk = [&host] {
    return CheckDownloadSize(host, GetDownloadUrlUpdate(), GetNameOfUpdateFile(), GetNameOfInformFile());
  };
  code = DecisionCode(in);
  reason = DecisionReason(code);
  DebugChannel() << host.ProcessId() << " GetOkToPerformAU=" << code << std::endl;
  host.Log("GetOkToPerformAU = " + std::to_string(code) + " - " + reason);
  return code == DecisionOk;
}

// Fetches only the info file, with monitor notices. It records no probe time, makes no decision,
// and ignores the error.
void JustDownloadInfoFile(TAgentHost& host) {
  host.NotifyMonitor(MonitorInfoFetch, 1);
  std::string error;
  DownloadFileAU(host, host.UpdateUrl(), GetInfoFilePath(), FileKind::Info, error);
  host.NotifyMonitor(MonitorInfoFetch, 2);
}

void PerformShot(TAgentHost& host) {
  const uint32_t pid = host.ProcessId();
  DebugChannel() << pid << " Fire  " << SecondsStampText(NowSeconds()) << std::endl;
  CheckTestMode(host, true);
  AgentPhase = 1;
  host.NotifyMonitor(MonitorInfoFetch, 1);
  std::string error;
  const bool infoOk = DownloadFileAU(host, host.UpdateUrl(), GetInfoFilePath(), FileKind::Info, error);
  host.NotifyMonitor(MonitorInfoFetch, 2);
  RecordProbeLast(NowSeconds());  // whatever the outcome

  int32_t code = 0;
  std::string reason;
  bool acted = false;
  if (GetOkToPerformAU(host, infoOk, code, reason)) {
    DebugChannel() << pid << " ==== PerformShot-1 ====" << std::endl;
    acted = true;
    // What the decision saw: the update package may bring another info file.
    const Release release{GetVersionNew(), GetNewStamp()};
    bool handled = false;
    bool installed = false;
    if (IsAutoInformInfo()) {
      handled = PerformAutoInform(host, release);
    } else {
      const UpdateOutcome outcome = PerformAutoUpdate(host, release);
      installed = outcome == UpdateOutcome::Installed;
      handled = outcome != UpdateOutcome::Failed;
    }
    // Only a release the user declined or that is in place counts as
    // handled; one that failed is offered again.
    if (handled) {
      SetReAskSecondsLast(NowSeconds());
      SetInstalledStamp(release.stamp);
    }
    // A restart follows only an install; ReStartAutoUpdateExe does nothing while a stop is
    // pending.
    if (installed) ReStartAutoUpdateExe(host);
    DebugChannel() << pid << " ==== PerformShot-2 ====" << std::endl;
  }
  // The report runs whether or not the decision allowed an update, and receives the fetch error
  // for the offline and failure cases.
  if (CycleMode == 1) InteractiveReport(host, acted, code, reason, error);
}

void ReStartAutoUpdateExe(TAgentHost& host) {
  host.Log(".. ReStartAutoUpdateExe() - Start");
  if (StopCountdown < 0) {  // no stop pending
    // The new process receives the transient settings on its command line, so state such as the
    // interactive mode survives the restart.
    const std::string command = RestartCommandLine(host.AgentDir() + host.AgentExeName(), TransientSettingsToText());
    host.Log(".. WinExec - " + command);
    if (host.StartProgram(command, true)) {
      // The one-second wait with messages comes before the destroy; after a failed start this
      // agent keeps running.
      host.WaitWithMessages(1000);
      host.Log(".. PostMessage(WM_DESTROY)");
      host.PostDestroy();
    } else {
      host.Log(".. ReStartAutoUpdateExe() - cannot start the agent, this one goes on: " + host.LastErrorText());
    }
  }
  host.Log(".. ReStartAutoUpdateExe() - End");
}

void AutoUpdateTimerTick(TAgentHost& host) {
  // A tick that arrives while another runs, through message dispatch in a wait, returns before
  // touching any state.
  if (g_tickRunning) return;
  TickScope scope;
  const uint32_t pid = host.ProcessId();
  // The info-only request is served before the stop countdown and the tick count, and ends the
  // tick.
  if (JustDownloadInfoFlag) {
    JustDownloadInfoFlag = false;
    DebugChannel() << "-------------- JustDownloadInfoFile ---------------" << std::endl;
    JustDownloadInfoFile(host);
    return;
  }
  host.SetMessageBoxFont(GetMsgBoxFontName(), GetMsgBoxFontSize(), GetMsgBoxCharSet());
  AgentPhase = 0;
  // A requested interactive cycle starts now. The count is set to 0, the increment below makes 1,
  // and the check passes the gate in this same tick.
  if (CycleMode == 2) CycleMode = 1;
  if (CycleMode == 1) AutoUpdateTimerCount = 0;
  // The quit is posted on the tick that finds 0. For example, a countdown of 2 goes 2 to 1 to 0,
  // and quits on the third tick.
  if (StopCountdown == 0) {
    host.PostQuit();
    StopCountdown = -1;
    return;  // nothing more: the loop ends after this tick
  }
  if (StopCountdown > 0) --StopCountdown;
  ++AutoUpdateTimerCount;
  DebugChannel() << pid << " AutoUpdateTimerCount=" << AutoUpdateTimerCount << std::endl;
  // Starting at -3, the counts are -2, -1 and 0, so the first check comes on the fourth tick.
  if (AutoUpdateTimerCount <= 0) return;

  CheckTestMode(host, false);
  int32_t status = GetShotTimeStatus(host);
  DebugChannel() << pid << " ShotTimeStatus=" << status << std::endl;
  // After the single check of a run with interval 0, later ticks probe only when forced.
  if (status == ShotOnlyOne) AutoProbeEnabled = false;
  // The question comes only in an interactive cycle or when the settings ask for it; a No sets
  // status to 0, so no shot follows.
  if (status > 0 && (CycleMode == 1 || AskBeforeCheck())) AskBeforeUpdateCheck(host, status);
  if (status > 0) PerformShot(host);
  // The interactive mode lasts one tick and ends here, unless the tick returned earlier.
  if (CycleMode == 1) CycleMode = 0;
}
