// Process, portable part: path matching, the main-window scores and the
// wait limits. See Process.h.
#include "common/Process.h"

#include <unordered_map>

#include "common/StopRequest.h"
#include "common/Utils.h"

const char kNoShortPath[] = "*XX*";

std::string CleanProgramPath(const std::string& path) { return Trim(TrimQuotes(path, false)); }

bool SameProgramText(const std::string& a, const std::string& b) { return UpperCase(Trim(a)) == UpperCase(Trim(b)); }

bool PathMatchesProcess(const ProcessEntry& process, const std::string& path, const std::string& shortPath,
                        const std::function<std::string(const std::string&)>& shortOf, bool namesAccepted) {
  if (Trim(path).empty()) return false;
  if (process.fullPath.empty()) {
    // Its path cannot be read: by its file name it may be the program, so a
    // search that only looks counts it; nothing ever acts on it.
    return namesAccepted && SameProgramText(process.exeName, FileNamePart(Trim(path)));
  }
  if (SameProgramText(process.fullPath, path)) return true;
  if (namesAccepted && SameProgramText(FileNamePart(process.fullPath), path)) return true;
  if (shortPath == kNoShortPath || !shortOf) return false;
  // A short form ends in the file's own name or in an alias holding "~";
  // for any other process asking the disk for its short form is wasted.
  const std::string name = FileNamePart(process.fullPath);
  const std::string shortName = FileNamePart(shortPath);
  if (!SameProgramText(name, FileNamePart(path)) && !SameProgramText(name, shortName) &&
      shortName.find('~') == std::string::npos)
    return false;
  const std::string processShort = shortOf(process.fullPath);
  return !processShort.empty() && SameProgramText(processShort, shortPath);
}

bool IsInputMethodWindowClass(const std::string& className) {
  return className == "IME" || className == "MSCTFIME UI";
}

// --- TAnalizer -----------------------------------------------------------------

void TAnalizer::Reset() {
  windows_.fill(0);
  scores_.fill(0);
  count_ = 0;
  processId_ = 0;
}

bool TAnalizer::Add(uintptr_t window) {
  if (count_ >= kCapacity) return false;
  windows_[static_cast<size_t>(count_++)] = window;
  return true;
}

void TAnalizer::ScoreWindows(const std::function<uintptr_t(uintptr_t)>& topOwner,
                             const std::function<bool(uintptr_t)>& titled,
                             const std::function<bool(uintptr_t)>& visible) {
  std::unordered_map<uintptr_t, size_t> index;
  for (size_t i = 0; i < static_cast<size_t>(count_); ++i) index.emplace(windows_[i], i);
  for (size_t i = 0; i < static_cast<size_t>(count_); ++i) scores_[i] = 0;
  // The window that owns the most other windows of the process comes first.
  for (size_t i = 0; i < static_cast<size_t>(count_); ++i) {
    const uintptr_t owner = topOwner(windows_[i]);
    if (owner == 0) continue;
    const auto found = index.find(owner);
    if (found != index.end()) ++scores_[found->second];
  }
  for (size_t i = 0; i < static_cast<size_t>(count_); ++i) {
    unsigned s = scores_[i] * 4u;
    if (titled(windows_[i])) s += 2;
    if (visible(windows_[i])) s += 1;
    scores_[i] = static_cast<uint16_t>(s);
  }
}

uintptr_t TAnalizer::MainWindow() const {
  uintptr_t best = 0;
  uint16_t bestScore = 0;
  for (size_t i = 0; i < static_cast<size_t>(count_); ++i)
    if (scores_[i] > bestScore) {
      bestScore = scores_[i];
      best = windows_[i];
    }
  return best;
}

// --- waits ---------------------------------------------------------------------

const char* WaitEndText(WaitEnd end) {
  switch (end) {
    case WaitEnd::Ended: return "ended";
    case WaitEnd::TimedOut: return "timed out";
    case WaitEnd::Stopped: return "stopped";
  }
  return "?";
}

bool WaitShouldStop(const WaitLimits& limits) {
  return StopRequested() || (limits.stopRequested && limits.stopRequested());
}
