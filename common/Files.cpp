// Files, portable part: the write chunk size, the free-space query form and
// the self-delete batch text.
#include "common/Files.h"

#include <algorithm>

#include "common/Utils.h"

int64_t WriteChunkSize(int64_t length) {
  const int64_t tenth = length / 10;
  if (tenth <= 1024) return std::min<int64_t>(1024, length);
  return std::min<int64_t>(tenth, 1048576);
}

std::string DriveRootOf(const std::string& path) {
  if (path.empty()) return std::string();
  return std::string(1, UpperChar(path[0])) + ":\\";
}

std::string FreeSpaceQueryPath(const std::string& path) {
  const std::string p = ReplaceChar(path, '/', '\\');
  if (p.empty()) return std::string();
  if (p.size() < 3) return DriveRootOf(p);
  const size_t cut = p.find('\\', 3);  // position 4 or later
  return cut == std::string::npos ? p : p.substr(0, cut);
}

std::string SelfDeleteBatchText(const std::string& exePath, const std::string& batchPath, bool removeFolder,
                                int tries) {
  const std::string exe = "\"" + exePath + "\"";
  // The count has a name of its own, so that no inherited variable starts it.
  std::string text = "SET _DEL_ME_TRIES=0\r\n";
  text += ":START\r\n";
  text += "DEL " + exe + "\r\n";
  text += "IF NOT exist " + exe + " GOTO END\r\n";
  text += "SET /A _DEL_ME_TRIES+=1\r\n";
  text += "IF %_DEL_ME_TRIES% GEQ " + std::to_string(tries) + " GOTO END\r\n";
  text += "PING -n 2 127.0.0.1 >NUL\r\n";  // a second's pause that every system has
  text += "GOTO START\r\n";
  text += ":END\r\n";
  if (removeFolder) text += "RD \"" + RemoveTrailingBackslash(FolderPart(exePath)) + "\"\r\n";
  text += "DEL \"" + batchPath + "\"\r\n";
  return text;
}

std::string SelfDeleteCommandLine(const std::string& batchPath) { return QuotePathIfBlank(batchPath); }
