// UrlRecorder: stands in for the user's web browser in the end-to-end tests,
// so that an address the launcher opens through the shell reaches the test
// and no browser starts. The tests register it, in their own prefix only, as
// the program that opens http and https addresses:
//
//   "...\UrlRecorder.exe" "RECORDFILE" "%1"
//
// It appends one line per run to RECORDFILE: its arguments after the first,
// separated by a tab. Started with no arguments at all (as a program path
// opened through the shell would start it) it writes "started" to its own
// path + ".started", so that a test can tell it was run.
#include <windows.h>

#include <string>

namespace {

void Append(const std::string& file, const std::string& line) {
  const HANDLE f = CreateFileA(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
  if (f == INVALID_HANDLE_VALUE) return;
  const std::string text = line + "\r\n";
  DWORD written = 0;
  WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(f);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    Append(std::string(self) + ".started", "started");
    return 0;
  }
  std::string line;
  for (int i = 2; i < argc; ++i) line += (i > 2 ? "\t" : "") + std::string(argv[i]);
  Append(argv[1], line);
  return 0;
}
