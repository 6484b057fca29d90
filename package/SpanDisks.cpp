/*
 * Implements the portable span-disk steps over TExtractHost: the span copy's path and command line
 * built from the launcher's own, and the test that a file in a volume's place belongs to the set.
 * ReadPackageLetters is the one reader behind VolumeSetId, IsVolumeOfSet and ChangeToFirstVolume:
 * it takes the 64 letters and the trailer and answers empty unless the magic matches.
 * ChangeToFirstVolume hands a missing or foreign first volume to ChangeVolume, which drives the
 * host's eject, prompt and wait calls; nothing is kept between calls.
 */
#include "package/SpanDisks.h"

#include "common/FileIO.h"
#include "common/Utils.h"
#include "package/GFileInfo.h"
#include "package/StubTrailer.h"
#include "stub/CommandLine.h"
#include "stub/Switches.h"

namespace {

constexpr uint64_t kPromptPauseMs = 500;

// Every occurrence of the switch (letter case ignored, as GetSwitch reads
// it) with its value, which runs to the next " /".
std::string RemoveSwitchEverywhere(std::string line, const std::string& name) {
  const std::string upperName = UpperCase(name);
  size_t at = 0;
  // The search runs on an uppercased copy of the current line, so its positions index line itself;
  // after an erase, at stays put and the search resumes on the text that slid into place.
  while ((at = UpperCase(line).find(upperName, at)) != std::string::npos) {
    // A hit that is neither at the start nor after a blank lies inside another word or value; the
    // search steps one past it.
    if (at > 0 && line[at - 1] != ' ') {
      ++at;
      continue;
    }
    const size_t next = line.find(" /", at);
    // Erases the switch through the blank before the next " /", so the following switch starts at
    // at; the last switch is cut to the line's end. Example: removing "/A=" from "/A=1 /B=2"
    // leaves "/B=2".
    line.erase(at, next == std::string::npos ? std::string::npos : next + 1 - at);
  }
  return line;
}

// The 64 letters at 0x90 of a package file and its trailer; empty for a
// file that is no package.
std::string ReadPackageLetters(const std::string& path, TStubTrailer& trailer) {
  InputFile in(path);
  if (!in.IsOpen()) return std::string();
  std::string letters(LettersCount, '\0');
  // A short read means the file is too small to hold the letters, so it counts as no package.
  if (in.ReadAt(LettersOffset, &letters[0], letters.size()) != letters.size()) return std::string();
  ReadTrailer(in, trailer);
  return trailer.Magic == StubMagic ? letters : std::string();
}

// A volume of the set is there; a file of another set is noted in the log.
bool VolumeIsThere(TExtractHost& host, const std::string& path, const std::string& setId) {
  if (!host.FileExists(path)) return false;
  // An existing file that fails the set test answers false, so ChangeVolume ejects it and keeps
  // asking.
  if (IsVolumeOfSet(path, setId)) return true;
  host.Log("Not a volume of this set: " + path);
  return false;
}

}  // namespace

std::string SpanCopyPath(const std::string& folder, const std::string& launcherPath) {
  return SetTrailingBackslash(folder, true) + "Y_" + FileNamePart(launcherPath);
}

std::string SpanCopyParameters(const std::string& launcherParameters, const std::string& launcherPath) {
  std::string params = RemoveSwitchEverywhere(launcherParameters, Switches::SpanCdLvl);
  params = RemoveSwitchEverywhere(params, Switches::SpanDiskFName1);
  params += std::string(" ") + Switches::SpanCdLvl + "2 " + Switches::SpanDiskFName1 + "\"" + launcherPath +
            ".001\" " + Switches::OriginExe + "\"" + launcherPath + "\"";
  return Trim(params);
}

std::string SpanCopyCommandLine(const std::string& copyPath, const std::string& parameters) {
  return QuotePathIfBlank(copyPath) + " " + Trim(parameters);
}

std::string DiskPromptText(const std::string& prompt, int volume) {
  return ReplaceTextNoCase(prompt, "<DISK_NUM>", std::to_string(volume));
}

std::string VolumeSetId(const std::string& firstVolume) {
  TStubTrailer trailer{};
  const std::string letters = ReadPackageLetters(firstVolume, trailer);
  // Without the flag the letters are dropped, so any later package is accepted for such a set.
  return trailer.Flags & VolumeSetLetters ? letters : std::string();
}

bool IsVolumeOfSet(const std::string& path, const std::string& setId) {
  TStubTrailer trailer{};
  const std::string letters = ReadPackageLetters(path, trailer);
  // An empty setId reduces this to the bare package test.
  return !letters.empty() && (setId.empty() || letters == setId);
}

bool ChangeToFirstVolume(TExtractHost& host, const std::string& path, const std::string& launcherPath,
                         const TVolumePrompt& prompt) {
  TStubTrailer own{};
  // The launcher's letters are taken whenever its trailer has the magic, flag or not; a launcher
  // without the magic gives an empty setId, and then any package is taken as disk 1.
  const std::string setId = ReadPackageLetters(launcherPath, own);
  if (host.FileExists(path)) {
    const std::string letters = VolumeSetId(path);
    // Letters are also empty for a present file that is no package; it is accepted here and the
    // extraction reports it.
    if (letters.empty() || setId.empty() || letters == setId) return true;
  }
  return ChangeVolume(host, 1, path, setId, prompt, false);
}

bool ChangeVolume(TExtractHost& host, int number, const std::string& path, const std::string& setId,
                  const TVolumePrompt& prompt, bool force) {
  host.RefuseAutoPlay();
  // Without force, a volume already in place is taken with no eject and no prompt.
  if (VolumeIsThere(host, path, setId) && !force) return true;
  host.EjectMedia(path);
  const std::string text = DiskPromptText(prompt.text, number);
  for (;;) {
    const bool ok = host.AskForDisk(text, prompt);
    host.WaitWithMessages(kPromptPauseMs);
    // The pause runs before a cancel returns as well.
    if (!ok) return false;
    if (VolumeIsThere(host, path, setId)) return true;
    // A disk of another set is in the drive: out with it, for the right one.
    if (host.FileExists(path)) host.EjectMedia(path);
  }
}
