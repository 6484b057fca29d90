// Packages spread over disks, portable part: the span copy's path and
// command line, how a volume shows that it belongs to the set being
// extracted, the disk prompt's text and the volume change that the
// extraction runs between two volumes (ejecting the drive, asking until the
// right disk is in, or the user cancels).
//
// A set is one build: the builder writes the same 64 letters at 0x90 into
// the launcher and every volume of it, and fresh ones into the next build.
// A file in a volume's place that is no package, or a package of another
// build, is therefore not taken: the user is asked for the right disk.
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

// The letters that name a volume's set: the 64 bytes at 0x90 of a package
// file (one with the package magic in its trailer); empty for anything else.
std::string ReadVolumeSetId(const std::string& path);
// The file is a package of the set named by setId.
bool IsVolumeOfSet(const std::string& path, const std::string& setId);

// The volume change to volume `number` at `path`: AutoPlay is refused from
// now on; when forced, or when path holds no volume of the set, the drive of
// path is ejected and the user asked (OK repeats, a 500 ms pause after each
// answer) until the volume is there or the user cancels. A disk found to
// hold a file of another set is ejected again. True goes on to the volume.
bool ChangeVolume(TExtractHost& host, int number, const std::string& path, const std::string& setId,
                  const TVolumePrompt& prompt, bool force);
