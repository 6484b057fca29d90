#include "package/UnPack.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/Utils.h"
#include "common/VelSUB.h"
#include "package/Checksum.h"
#include "package/GFileInfo.h"
#include "package/PeSignature.h"
#include "package/SpanDisks.h"
#include "package/StubTrailer.h"
#include "package/ZLibOpen.h"

namespace {

int gSaveFailures = 0;  // process-wide save-failure count

constexpr size_t kReadPiece = 65536;
constexpr size_t kInflateChunk = 1 << 20;
// A name text longer than this is no file name: the record is skipped like
// one without its byte 0, and its content is counted, not kept.
constexpr size_t kMaxNameText = 65536;

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool EndsWithNoCase(const std::string& s, const std::string& tail) {
  if (s.size() < tail.size()) return false;
  for (size_t i = 0; i < tail.size(); ++i)
    if (Upper(s[s.size() - tail.size() + i]) != Upper(tail[i])) return false;
  return true;
}

std::string FileNamePart(const std::string& path) {
  const size_t at = path.find_last_of("\\/:");
  return at == std::string::npos ? path : path.substr(at + 1);
}

std::string Details(const std::string& errorText, uint64_t contentLength, uint64_t fileSize, double freeBytes) {
  char freeText[64];
  std::snprintf(freeText, sizeof freeText, "%.0f", freeBytes);
  return errorText + "<P>" + "  Data Size: <T>" + std::to_string(contentLength) + " Bytes<P>" + "  File Size:  <T>" +
         std::to_string(fileSize) + " Bytes<P>" + "  Bytes Free: <T>" + freeText + " Bytes";
}

// What went wrong in the records of one extraction, as far as they were read.
struct TRecordTrouble {
  bool damaged = false;     // a refused name, a record cut short
  bool saveFailed = false;  // a file could not be written
  bool diskFull = false;    // ... because the disk is full
};

// One payload record's content as it streams in: the name text up to its
// byte 0, then the file bytes, which go straight into the target file.
class TRecordWriter {
 public:
  TRecordWriter(TExtractHost& host, const std::string& destDir, const TProgressProc& progress,
                std::string& engineEntry, TRecordTrouble& trouble)
      : host_(host), destDir_(destDir), progress_(progress), engineEntry_(engineEntry), trouble_(trouble) {}

  // Removes a file this record created when the record turns out damaged.
  ~TRecordWriter() {
    if (!finished_ && out_) {
      out_.reset();
      if (created_) host_.RemoveFile(target_);
    }
  }

  void Take(const uint8_t* data, size_t n) {
    if (state_ == State::Name) {
      const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(data, 0, n));
      const size_t head = zero ? static_cast<size_t>(zero - data) : n;
      if (name_.size() + head > kMaxNameText) {
        state_ = State::Skip;
        name_.clear();
        name_.shrink_to_fit();
        return;
      }
      name_.append(reinterpret_cast<const char*>(data), head);
      if (!zero) return;
      StartFile();
      data += head + 1;
      n -= head + 1;
    }
    if (state_ != State::File || n == 0) return;
    contentLength_ += n;
    if (out_ && !failed_ && !out_->Write(data, n)) Fail();
  }

  // The record's input has ended without a zlib error.
  void Finish() {
    finished_ = true;
    if (state_ != State::File) return;
    if (out_) {
      const bool closed = out_->Close(failed_ ? 0 : date_);  // the date only on a whole file
      out_.reset();
      if (!closed && !failed_) Fail();
    }
    if (!failed_) return;
    trouble_.saveFailed = true;
    if (++gSaveFailures == 1)
      host_.ShowError(target_ + "<P><P>Unable to save Extracted File!<P><P>" +
                      Details(errorText_, contentLength_, host_.FileSize(target_), host_.DiskFreeSpace(target_)));
  }

 private:
  enum class State { Name, File, Skip };

  void StartFile() {
    state_ = State::Skip;
    if (name_.empty()) return;
    std::string name = SUB::GetField(name_, 0, "");
    // The MS-DOS date word pair is unsigned: dates from 2044 on pass INT32_MAX.
    const int64_t date = TextToInt64Def(SUB::GetField(name_, 1, ""), 0);
    date_ = date > 0 && date <= UINT32_MAX ? static_cast<uint32_t>(date) : 0;
    const std::string field = name;
    const size_t star = name.find('*');
    if (star != std::string::npos) name.erase(star);
    if (!IsSafeRecordName(name)) {
      // The setup would miss this file: the package counts as damaged.
      host_.Log("Refused record name: " + field);
      trouble_.damaged = true;
      return;
    }
    if (star != std::string::npos) engineEntry_ = field;
    if (destDir_.empty()) return;
    state_ = State::File;
    target_ = destDir_ + "\\" + name;
    bool existed = false;
    out_ = host_.OpenOutput(target_, true, existed);
    if (!out_) Fail();  // before the progress call can change the error
    if (!existed) progress_(1, 0, 0, 0, 0, std::string());
    created_ = out_ && !existed;
  }

  void Fail() {
    failed_ = true;
    // Before anything else can change the error.
    trouble_.diskFull = trouble_.diskFull || host_.LastErrorIsDiskFull();
    errorText_ = host_.LastErrorText();
  }

  TExtractHost& host_;
  const std::string& destDir_;
  const TProgressProc& progress_;
  std::string& engineEntry_;
  TRecordTrouble& trouble_;
  State state_ = State::Name;
  std::string name_;
  std::string target_;
  uint32_t date_ = 0;
  std::unique_ptr<TOutputFile> out_;
  bool created_ = false;
  bool failed_ = false;
  bool finished_ = false;
  std::string errorText_;
  uint64_t contentLength_ = 0;
};

struct TVolumeState {
  TExtractHost& host;
  const std::string& destDir;
  const TProgressProc& progress;
  std::string& engineEntry;
  uint64_t recordCounter = 0;
  uint64_t payloadStart = 0;  // of volume 1: the end of its text blocks
  std::vector<uint8_t> readBuffer = std::vector<uint8_t>(kReadPiece);
  std::unique_ptr<TRecordInflater> inflater;  // one for all records, made on first use
  TRecordTrouble trouble;
  bool Stopped() const { return trouble.damaged || trouble.saveFailed; }
};

// Reads up to n bytes into buffer in pieces, the messages running after each
// read; fewer when a read delivers nothing (a failure, or the file ends).
size_t ReadPieces(InputFile& in, uint8_t* buffer, size_t n, const std::function<void()>& pump) {
  size_t done = 0;
  while (done < n) {
    const size_t got = in.Read(buffer + done, std::min(kReadPiece, n - done));
    if (pump) pump();
    if (got == 0) break;
    done += got;
  }
  return done;
}

// Streams n bytes of record data from the file's position into the writer,
// inflating when compressed. A read that delivers nothing before the data is
// complete (the file ended or failed) leaves the record cut short: false, and
// the file it created is removed.
bool ExtractRecord(TVolumeState& s, InputFile& in, uint64_t n, bool compressed) {
  TRecordWriter writer(s.host, s.destDir, s.progress, s.engineEntry, s.trouble);
  const std::function<void()> pump = [&s] { s.host.PumpMessages(); };
  const auto sink = [&writer](const uint8_t* d, size_t k) { writer.Take(d, k); };
  TInflateStream* z = nullptr;
  if (compressed) {
    if (!s.inflater) s.inflater = std::make_unique<TRecordInflater>(s.host.WholeRecordLimit(), kInflateChunk);
    // A record the builder wrote (a piece of at most 5 MiB) is held whole and
    // decoded in one go; a larger one streams through zlib.
    if (n <= s.inflater->Limit()) {
      uint8_t* data = s.inflater->Input(static_cast<size_t>(n));
      const size_t got = ReadPieces(in, data, static_cast<size_t>(n), pump);
      if (got < n) return false;
      s.inflater->Inflate(data, got, sink, pump);
      writer.Finish();
      return true;
    }
    z = &s.inflater->Stream();
  }
  while (n > 0) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(kReadPiece, n));
    const size_t got = in.Read(s.readBuffer.data(), want);
    if (got == 0) return false;
    n -= got;
    pump();
    if (z) z->Feed(s.readBuffer.data(), got, sink, pump);
    else writer.Take(s.readBuffer.data(), got);
  }
  if (z) z->Finish();
  writer.Finish();
  return true;
}

// The agent copy: the image and text blocks of the volume, the low size word
// at 0xFC cleared, and the volume's trailer marked as the agent's.
void WriteAgentCopy(TVolumeState& s, InputFile& in, const std::string& packageFile, const std::string& agentName) {
  TStubTrailer trailer{};
  ReadTrailer(in, trailer);
  trailer.AutoUpdateProg = 1;
  trailer.RecordLength = StubTrailerSize;
  const std::string target = s.destDir + "\\" + agentName;
  bool existed = false;
  std::unique_ptr<TOutputFile> out = s.host.OpenOutput(target, false, existed);
  if (!out) return;
  // A signed package's certificate table lies after its end: the copy does
  // not carry it, nor may its header name it.
  uint8_t head[1024] = {};
  const TSignatureFields signature = ReadSignatureFields(head, in.ReadAt(0, head, sizeof head));
  bool ok = in.Seek(0);
  for (uint64_t at = 0; ok && at < s.payloadStart;) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(kReadPiece, s.payloadStart - at));
    const size_t got = in.Read(s.readBuffer.data(), want);
    if (got == 0) break;
    for (uint64_t i = RecordedSizeLowOffset; i < RecordedSizeLowOffset + 4; ++i)
      if (i >= at && i < at + got) s.readBuffer[static_cast<size_t>(i - at)] = 0;
    DropSignatureFields(signature, s.payloadStart, s.readBuffer.data(), got, at);
    ok = out->Write(s.readBuffer.data(), got);
    at += got;
    s.host.PumpMessages();
  }
  if (ok) ok = out->Write(&trailer, sizeof trailer);
  out->Close(ok ? s.host.FileDate(packageFile) : 0);
  s.host.Log(std::to_string(s.host.ProcessId()) + " New AU-Agent: " + target);
}

enum class VolumeEnd { Next, Stop };

// Steps 5.1 to 5.6 for one volume whose checksum was accepted.
VolumeEnd ExtractVolume(TVolumeState& s, const TStubTrailer& trailer, const std::string& packageFile, int volume,
                        const std::string& agentName) {
  InputFile in(packageFile);
  const uint64_t fileSize = in.Size();
  uint64_t length = fileSize;
  if (in.IsOpen() && IsPeImage(in)) {
    const uint64_t recorded = ReadRecordedSize(in);
    if (recorded > 0) length = recorded;
  }
  s.host.Log("FileLen=" + std::to_string(length));
  if (trailer.Magic != StubMagic) {
    // Not a volume of a package: nothing of it is taken.
    s.trouble.damaged = true;
    return VolumeEnd::Next;
  }

  uint64_t position = trailer.BlocksOffset;
  if (volume == 1) s.progress(0, 0, trailer.FilesCount, 0, 1, std::string());
  if (s.destDir.empty()) {
    // Going on would write into the root of the current drive.
    s.host.CreateFolder(s.destDir);
    s.host.ShowError(s.destDir + "<P><P>Unable to create Directory!<P><P>" + s.host.LastErrorText());
    s.trouble.saveFailed = true;
    return VolumeEnd::Stop;
  }
  s.host.CreateFolder(s.destDir);

  // Records must lie within the volume: its package length, and the file.
  // Anything that cannot be a record there is damage, and so is a record
  // cut short; the first damage or failed save ends the extraction.
  const uint64_t end = std::min(length, fileSize);
  const unsigned version = trailer.Version;
  do {
    s.host.PumpMessages();
    int32_t l = 0;
    const bool lengthRead = position <= end && end - position >= 4 && in.Seek(position) && in.Read(&l, 4) == 4;
    const uint64_t n = static_cast<uint64_t>(l > 0 ? l : -static_cast<int64_t>(l));
    if (!lengthRead || l == INT32_MIN || n > end - position - 4) {
      s.trouble.damaged = true;
      break;
    }
    const bool compressed = l > 0;
    position += n + 4;
    ++s.recordCounter;
    if (s.recordCounter == version) s.payloadStart = position;
    if (s.recordCounter > version && !ExtractRecord(s, in, n, compressed)) s.trouble.damaged = true;
    if (s.Stopped()) return VolumeEnd::Stop;
  } while (position < length && length - position > StubTrailerSize);
  if (s.Stopped()) return VolumeEnd::Stop;

  const std::string agent = FileNamePart(agentName);
  if (volume == 1 && !agent.empty() && IsSafeRecordName(agent) && s.payloadStart > 0 &&
      (EndsWithNoCase(packageFile, ".exe") || EndsWithNoCase(packageFile, ".exe.001")))
    WriteAgentCopy(s, in, packageFile, agent);
  return VolumeEnd::Next;
}

}  // namespace

bool IsSafeRecordName(const std::string& name) {
  // A longer name can never be written, and every message naming it would
  // be as long.
  if (name.size() > kMaxRecordNameLength) return false;
  if (name.empty() || name.find_first_of("\\/:") != std::string::npos) return false;
  // Windows drops trailing dots and blanks, so "..." or ". ." would name the
  // folder itself or its parent; control characters are no file names.
  if (name.find_first_not_of(". ") == std::string::npos) return false;
  for (char c : name)
    if (static_cast<unsigned char>(c) < 32) return false;
  // Device names open a device instead of a file, with any extension: the
  // DOS devices, the console's input and output, and the ports numbered 0 to
  // 9 or with the superscript digits 1, 2 and 3 of the Western code page.
  std::string base = name.substr(0, name.find('.'));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  for (char& c : base) c = Upper(c);
  for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
    if (base == device) return false;
  if (base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0)) {
    const unsigned char digit = static_cast<unsigned char>(base[3]);
    if ((digit >= '0' && digit <= '9') || digit == 0xB9 || digit == 0xB2 || digit == 0xB3) return false;
  }
  return true;
}

std::string VolumeBaseOf(const std::string& packageFile) {
  const std::string tail = ".001";
  if (packageFile.size() >= tail.size() && packageFile.compare(packageFile.size() - tail.size(), tail.size(), tail) == 0)
    return packageFile.substr(0, packageFile.size() - tail.size());
  return packageFile;
}

std::string VolumeFileName(const std::string& volumeBase, int number) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%03d", number);
  return volumeBase + "." + digits;
}

int64_t ReadChunked(InputFile& file, uint8_t* buffer, int64_t n, const std::function<void()>& pump) {
  if (n <= 0) return n;
  return ReadPieces(file, buffer, static_cast<size_t>(n), pump) == static_cast<size_t>(n) ? n : -1;
}

std::string SaveFailureDetails(TExtractHost& host, const std::string& target, uint64_t contentLength) {
  return Details(host.LastErrorText(), contentLength, host.FileSize(target), host.DiskFreeSpace(target));
}

int SaveFailureCount() { return gSaveFailures; }

const char* ExtractOutcomeName(TExtractOutcome outcome) {
  switch (outcome) {
    case TExtractOutcome::Complete: return "Complete";
    case TExtractOutcome::Damaged: return "Damaged";
    case TExtractOutcome::SaveFailed: return "SaveFailed";
    case TExtractOutcome::NoSpace: return "NoSpace";
    case TExtractOutcome::Cancelled: return "Cancelled";
  }
  return "";
}

TExtractOutcome ExtractPackage(TExtractHost& host, const std::string& PackageFile, const std::string& DestDir,
                               const std::string& AgentName, bool& ChecksumOk, const TProgressProc& Progress,
                               const TVolumePrompt& prompt, bool ForcePrompt, std::string& EngineEntry) {
  const uint64_t started = host.MilliTicks();
  const std::string volumeBase = VolumeBaseOf(PackageFile);
  std::string packageFile = PackageFile;
  int volume = 1;
  EngineEntry.clear();
  ChecksumOk = false;
  Progress(0, 0, 0, 0, 1, std::string());
  bool answer = true;
  std::string setId;
  TVolumeState state{host, DestDir, Progress, EngineEntry};
  uint64_t filesCount = 0;  // the first volume's: the records of the whole set
  unsigned version = 0;     // the first volume's: its text blocks

  for (;;) {
    TStubTrailer trailer{};
    if (host.FileExists(packageFile)) {
      ReadTrailer(packageFile, trailer);
      if (volume == 1) {
        host.Log("FileInfo.FilesCount=" + std::to_string(trailer.FilesCount));
        setId = VolumeSetId(packageFile);  // what every later volume must carry
        filesCount = trailer.FilesCount;
        version = trailer.Version;
      }
      ChecksumOk = ChecksumAccepted(PackageChecksum(packageFile, static_cast<int>(trailer.RecordLength)),
                                    trailer.Checksum);
      if (!ChecksumOk) break;
      if (ExtractVolume(state, trailer, packageFile, volume, AgentName) == VolumeEnd::Stop) break;
    }
    if (!(trailer.Flags & MultiVolume)) break;
    ++volume;
    packageFile = VolumeFileName(volumeBase, volume);
    answer = ChangeVolume(host, volume, packageFile, setId, prompt, ForcePrompt);
    Progress(1, 0, 0, 0, 0, std::string());
    if (!answer) break;
  }

  TExtractOutcome outcome = TExtractOutcome::Complete;
  const uint64_t payloadRecords = state.recordCounter > version ? state.recordCounter - version : 0;
  if (!answer)
    outcome = TExtractOutcome::Cancelled;
  else if (state.trouble.saveFailed)
    outcome = state.trouble.diskFull ? TExtractOutcome::NoSpace : TExtractOutcome::SaveFailed;
  else if (!ChecksumOk || state.trouble.damaged || payloadRecords < filesCount)
    outcome = TExtractOutcome::Damaged;  // the records end before the trailer's count is reached
  if (outcome != TExtractOutcome::Complete) EngineEntry.clear();
  host.Log("UnCompressTime: " + std::to_string(host.MilliTicks() - started) + " MS");
  host.Log("");
  host.WaitWithMessages(500);
  return outcome;
}
