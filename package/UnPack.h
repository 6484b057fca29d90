// Payload extraction: walks a package's records from BlocksOffset, skips the
// text blocks, inflates each payload record in bounded chunks straight into
// its file under DestDir, finds the engine record, writes the agent copy,
// verifies every volume's checksum and follows the volumes. Everything it
// needs from its surroundings (files it writes, folders, the message pump,
// the error box, the log, free space, the volume prompt) goes through a
// TExtractHost, so the same code runs natively, in the fuzzer and in Stub.exe.
// The package itself is read through InputFile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "common/FileIO.h"
#include "package/ZLibOpen.h"

// Kind 0 starts over (range low..high, position, step); kind 1 advances once.
using TProgressProc =
    std::function<void(int kind, int64_t low, int64_t high, int64_t position, int64_t step, const std::string& text)>;

struct TVolumePrompt {
  std::string text;     // "<DISK_NUM>" stands for the volume number
  std::string caption;
  std::string buttons;  // button-caption list
  int charset = 0;
};

// A file being written; closing sets its date (MS-DOS form, 0: leave it).
class TOutputFile {
 public:
  virtual ~TOutputFile() = default;
  virtual bool Write(const void* data, size_t n) = 0;
  // True when the file was complete and closed; the date is not part of it.
  virtual bool Close(uint32_t dosDate) = 0;
};

class TExtractHost {
 public:
  virtual ~TExtractHost() = default;

  // Files and folders the extraction writes. Paths use '\'.
  // Opens a file for writing, created when missing, else emptied or (append)
  // added to; tells whether it existed, from the open itself (a separate
  // look costs a folder scan on some file systems). Null: failed.
  virtual std::unique_ptr<TOutputFile> OpenOutput(const std::string& path, bool append, bool& existed) = 0;
  virtual bool FileExists(const std::string& path) = 0;
  virtual uint64_t FileSize(const std::string& path) = 0;  // 0 when there is no such file
  virtual uint32_t FileDate(const std::string& path) = 0;  // MS-DOS form, 0 when unknown
  virtual bool CreateFolder(const std::string& dir) = 0;   // with all missing parents
  virtual void RemoveFile(const std::string& path) = 0;
  virtual double DiskFreeSpace(const std::string& path) = 0;
  virtual std::string LastErrorText() = 0;
  // The last error says the disk is full (a failed save is then "no space").
  virtual bool LastErrorIsDiskFull() { return false; }

  // The single thread's surroundings.
  virtual void PumpMessages() = 0;  // dispatch what is pending, once
  virtual void WaitWithMessages(uint64_t milliseconds) = 0;
  virtual void ShowError(const std::string& text) = 0;
  virtual void Log(const std::string& line) = 0;
  virtual uint64_t MilliTicks() = 0;
  virtual uint32_t ProcessId() = 0;

  // The largest record data held in memory and decoded in one go (with
  // libdeflate); larger records stream through zlib. 0 streams them all.
  virtual size_t WholeRecordLimit() { return FastInflateLimit; }

  // The volume change (package/SpanDisks.h): AutoPlay is refused from the
  // first one on; the drive of a missing volume is ejected (when it is a CD
  // drive) and the user asked for the disk with the prompt's text already
  // made for the volume, true for OK. Without a user to ask: Cancel.
  virtual void RefuseAutoPlay() {}
  virtual void EjectMedia(const std::string& path) { (void)path; }
  virtual bool AskForDisk(const std::string& text, const TVolumePrompt& prompt) {
    (void)text, (void)prompt;
    return false;
  }
};

// How an extraction ended. Only Complete leaves every file of the package
// written; with any other outcome EngineEntry is empty, so that no engine
// ever starts on files that are missing or cut short.
enum class TExtractOutcome {
  Complete,
  Damaged,     // a wrong checksum or magic, a record that cannot be one or
               // ends early, a refused name, fewer records than FilesCount
  SaveFailed,  // a file could not be written (its message was shown)
  NoSpace,     // the same, because the disk is full
  Cancelled,   // the user said no to a volume prompt
};

// "Complete", "Damaged", "SaveFailed", "NoSpace" or "Cancelled".
const char* ExtractOutcomeName(TExtractOutcome outcome);

// Extracts PackageFile (and the volumes after it) into DestDir; see the
// header comment. Stops at the first damage or failed save. Raises
// EZLibError for a damaged record.
TExtractOutcome ExtractPackage(TExtractHost& host, const std::string& PackageFile, const std::string& DestDir,
                    const std::string& AgentName, bool& ChecksumOk, const TProgressProc& Progress,
                    const TVolumePrompt& prompt, bool ForcePrompt, std::string& EngineEntry);

// Fills buffer with n bytes read in pieces of at most 65,536, pumping after
// each piece. A piece that delivers nothing (a failed read, or the file
// ends early) stops the read instead of waiting for more: the result is then
// -1, otherwise n.
int64_t ReadChunked(InputFile& file, uint8_t* buffer, int64_t n, const std::function<void()>& pump);

// The detail lines of the save-failure message for a content of
// contentLength bytes (counted while it streamed, never held).
std::string SaveFailureDetails(TExtractHost& host, const std::string& target, uint64_t contentLength);

// Files that could not be written in this process; never reset, so only the
// first failure of a run shows its message.
int SaveFailureCount();

// Whether a record may create a file of this name under DestDir: a plain
// name no longer than a path can be, no folder parts, nothing Windows would
// turn into another place or a device.
constexpr size_t kMaxRecordNameLength = 259;
bool IsSafeRecordName(const std::string& name);

// PackageFile without a final ".001" (letter case counts).
std::string VolumeBaseOf(const std::string& packageFile);
// VolumeBase + "." + the number with at least three digits.
std::string VolumeFileName(const std::string& volumeBase, int number);
