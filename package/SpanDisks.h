// Packages spread over disks, portable part: the span copy's path and
// command line, how a volume shows that it belongs to the set being
// extracted, the disk prompt's text and the volume change that the
// extraction runs between two volumes (ejecting the drive, asking until the
// right disk is in, or the user cancels).
//
// A set is one build. A later volume must be a package (the magic in its
// trailer); when the first volume's trailer has VolumeSetLetters, the builder
// wrote the same 64 letters at 0x90 into every volume of the build (and fresh
// ones into the next), and a later volume must carry them too. A file in a
// volume's place that is no package, or a volume of another build, is not
// taken: the user is asked for the right disk. Sets whose builder does not
// mark them are held to the package test alone.
#pragma once

#include <string>

#include "package/UnPack.h"

// The copy a span starter runs from: folder, "\", "Y_" and the launcher's
// file name.
std::string SpanCopyPath(const std::string& folder, const std::string& launcherPath);

// The copy's parameters: the launcher's own (without span switches of its
// own, which would make the copy relaunch itself again or read another
// package), then /SpanCdLvl=2, /SpanDiskFName1= the quoted first volume
// (launcher path + ".001") and /OriginExe= the quoted launcher path; trimmed.
std::string SpanCopyParameters(const std::string& launcherParameters, const std::string& launcherPath);

// The copy's path, quoted when it holds a blank, a blank and the parameters.
std::string SpanCopyCommandLine(const std::string& copyPath, const std::string& parameters);

// The prompt with every "<DISK_NUM>" (letter case ignored) made the volume
// number in decimal.
std::string DiskPromptText(const std::string& prompt, int volume);

// What names the set of a first volume: its 64 letters at 0x90 when its
// trailer has VolumeSetLetters, otherwise empty (any package will do).
std::string VolumeSetId(const std::string& firstVolume);
// The file is a package and, for a setId that is not empty, carries those
// letters at 0x90.
bool IsVolumeOfSet(const std::string& path, const std::string& setId);

// Before the copy of a span starter reads its first volume at `path`: a
// first volume that is missing, or of another build than the launcher at
// launcherPath (both carry set letters, and they differ), is asked for as
// disk 1, as ChangeVolume asks for a later one. True goes on to the volume
// (also for a file that is no package: the extraction reports it).
bool ChangeToFirstVolume(TExtractHost& host, const std::string& path, const std::string& launcherPath,
                         const TVolumePrompt& prompt);

// The volume change to volume `number` at `path`: AutoPlay is refused from
// now on; when forced, or when path holds no volume of the set, the drive of
// path is ejected and the user asked (OK repeats, a 500 ms pause after each
// answer) until the volume is there or the user cancels. A disk found to
// hold a file of another set is ejected again. True goes on to the volume.
bool ChangeVolume(TExtractHost& host, int number, const std::string& path, const std::string& setId,
                  const TVolumePrompt& prompt, bool force);
