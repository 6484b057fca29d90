// Fuzz target over a launcher file's package as every reader sees it: the
// trailer and its location, the text blocks, and every TGFileInfo accessor
// (configuration and web-setup fields, tokens, language texts, space
// entries), then the field-list operations on the blocks. The input is the
// whole file.
// Properties held: the reader never fails loudly; a field written with
// SetField reads back with GetField; a token scrambled from a field's plain
// value unscrambles to it and matches only itself; the web launcher's agent
// copy of the file is the file up to its recorded size with only the agent
// byte changed (and, when it leaves a signature behind, the header entry
// that names it cleared), and its setup token matches itself only when it
// is clean.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <random>
#include <string>

#include "autoupdate/ReleaseProof.h"
#include "common/VelSUB.h"
#include "package/Checksum.h"
#include "package/GFileInfo.h"
#include "package/PeSignature.h"
#include "package/Token.h"
#include "package/UnPack.h"
#include "package/WebSetup.h"
#include "tests/fuzz/FuzzInput.h"
#include "ui/LangStrings.h"

namespace {

struct MemoryFile {
  MemoryFile() {
    fd = memfd_create("package.exe", 0);
    if (fd < 0) std::abort();
    path = "/proc/self/fd/" + std::to_string(fd);
  }
  void Set(const uint8_t* data, size_t n) {
    if (ftruncate(fd, 0) != 0 || (n && pwrite(fd, data, n, 0) != static_cast<ssize_t>(n))) std::abort();
  }
  int fd;
  std::string path;
};

void FieldLists(const std::string& list, uint8_t index) {
  const int count = SUB::FieldCount(list);
  for (int i = -1; i <= count + 1; ++i) {
    SUB::GetField(list, i, "def");
    SUB::GetIntField(list, i, -7);
  }
  SUB::GetValue(list, list.substr(0, index % 8), "empty", "def");
  SUB::ChangeSeparator(list);
  // A value without the separator, written into a well-formed list, reads back.
  if (count > 0 && list[0] != '\0') {
    std::string value = list.substr(1, index % 16);
    std::string clean;
    for (char c : value)
      if (c != list[0] && c != '\0') clean += c;
    const int at = index % (count + 3);
    const std::string changed = SUB::SetField(list, at, clean);
    if (!clean.empty() && SUB::GetField(changed, at, "def") != clean)
      fuzz::Fail("SetField then GetField: " + clean);
  }
}

void Token(const std::string& stored, const std::string& plainSeed) {
  UnscrambleToken(stored);
  std::mt19937_64 rng(plainSeed.size());
  std::string plain = plainSeed.substr(0, 40);
  const std::string scrambled = ScrambleToken(plain, rng);
  const UnscrambledToken back = UnscrambleToken(scrambled);
  if (back.damaged || back.text != plain) fuzz::Fail("a scrambled token does not unscramble: " + plain);
  if (!SameToken(scrambled, scrambled)) fuzz::Fail("a token does not match itself");
}

void WebSetup(const std::string& file, const TGFileInfo& info) {
  const std::string copy = AgentCopyImage(file);
  const uint64_t recorded = RecordedSizeOf(file);
  const size_t expected = recorded > 0 && recorded < file.size() ? static_cast<size_t>(recorded) : file.size();
  if (copy.size() != expected) fuzz::Fail("the agent copy is not cut at the recorded size");
  // Besides its agent byte, a copy that leaves a signature behind clears
  // the header's entry that names it.
  const TSignatureFields signature = ReadSignatureFields(file.substr(0, expected));
  const bool dropped = signature.present && signature.tableOffset >= expected;
  auto inField = [&](size_t i) { return dropped && i >= signature.entryAt && i < signature.entryAt + 8; };
  for (size_t i = 0; i < copy.size(); ++i) {
    const bool agentByte = copy.size() > 5 && i == copy.size() - 5;
    if (agentByte ? copy[i] != 1 : inField(i) ? copy[i] != 0 : copy[i] != file[i])
      fuzz::Fail("the agent copy changes more than its agent byte and the signature's entry");
  }
  bool damaged = false;
  info.GetSetupToken(true, &damaged);
  if (SameSecretToken(info, info) == damaged) fuzz::Fail("a setup token matches itself exactly when it is clean");
  const std::string name = SetupFileDiskName(info.GetSetupFileName());
  if (!name.empty() && !IsSafeRecordName(name)) fuzz::Fail("an unsafe setup file name: " + name);
  DownloadQuestionText(WebSetupText::Question, info.GetSetupSize());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static MemoryFile memory;
  memory.Set(data, size);

  TStubTrailer trailer{};
  ReadTrailer(memory.path, trailer);
  IsPeImage(memory.path);
  ResetLanguageChoice();  // the first lookup chooses from this file's block
  const TGFileInfo info(memory.path);
  info.WebSetup(), info.ConfirmDownload(), info.WriteAgentCopy(), info.AutoUpdateProg();
  info.AnnounceTempDrive(), info.MultiVolume(), info.SpanDisks(), info.ShowActivityBar(), info.AgentLog();
  info.GetUpdateUrl(), info.GetInfoFileName(), info.GetOriginalFileName(), info.GetAgentExeName();
  bool damaged = false;
  info.GetUpdateToken(false), info.GetUpdateToken(true, &damaged);
  info.GetHideSetup(), ReadInfoKey(info.GetInfoKey());
  info.GetSetupUrl(), info.GetSetupFileName(), info.GetAlwaysDownload(), info.GetSetupSize(), info.GetSetupHash();
  info.GetSetupToken(false), info.GetSetupToken(true, &damaged);
  info.FindLanguageEntry("English"), info.FindLanguageEntry("");
  for (const char* key : {"s0", "s7", "BtnText", "Attention", "Charset", "FontName", ""}) info.GetLangStr(key, "def");
  info.GetCharset(), info.GetFontSize(), info.GetFontName();
  for (int64_t cluster : {0, 511, 512, 4096, 65536, 1 << 20}) SpaceNeededForCluster(info.Trailer, cluster);

  const uint8_t index = size ? data[size - 1] : 0;
  FieldLists(info.ConfigBlock, index);
  FieldLists(info.WebSetupBlock, index);
  FieldLists(info.LanguageBlock, index);
  Token(SUB::GetField(info.ConfigBlock, 3, ""), info.GetUpdateUrl());
  WebSetup(std::string(reinterpret_cast<const char*>(data), size), info);
  return 0;
}
