/*
 * Portable rules for the plain agent's self-copy: where the X_ copy goes, whether a copy is made,
 * the bound on /WAIT=, the copy's command line and how /WM_MSG= is split.
 */
#include "stub/SelfCopy.h"

#include "common/Utils.h"
#include "common/VelSUB.h"
#include "stub/Switches.h"

namespace {
constexpr int64_t kLongestWaitSeconds = 86400;
}

std::string XCopyPathOf(const std::string& plainAgentPath) {
  return FolderPart(plainAgentPath) + "X_" + FileNamePart(plainAgentPath);
}

bool MakesXCopy(bool xRunning, const std::string& zz, const std::string& runningName,
                const std::string& agentName, int64_t stop) {
  // A running X_ agent blocks the copy unless /_ZZ= is exactly "99".
  if (xRunning && zz != Switches::ZZRestart) return false;
  if (Trim(agentName).empty() || !SameTextTrimmed(runningName, agentName)) return false;
  // StopDefault is -1, so only an absent or negative /STOP= leads to a copy.
  return stop < 0;
}

int64_t CopyWaitSeconds(int64_t wait) { return Clamp64(wait, 0, kLongestWaitSeconds); }

std::string XCopyCommandLine(const std::string& xPath, const std::string& transient, const std::string& delay) {
  std::string line = QuotePathIfBlank(xPath);
  if (!transient.empty()) line += std::string(" ") + Switches::TransientX + transient;
  if (!delay.empty()) line += std::string(" ") + Switches::SleepX + delay;
  return line;
}

void ParseMonitorSwitch(const std::string& value, int64_t& window, int64_t& message) {
  // The colons around the value make fields 0 and 1 the two parts: "12:34" gives window 12 and
  // message 34, and a missing part gives 0.
  const std::string list = ":" + value + ":";
  window = TextToInt64Def(SUB::GetField(list, 0, ""), 0);
  message = TextToInt64Def(SUB::GetField(list, 1, ""), 0);
}
