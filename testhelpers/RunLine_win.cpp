// RunLine: starts a program with an exact command line, which the tests
// cannot give through Wine's own start (it quotes every argument and
// escapes the quotes inside it), waits for it and ends with its exit code.
//
//   RunLine HEX      HEX is the command line's bytes in hexadecimal
//
// Exit code 255 (and a line on stderr) when the program cannot be started.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string FromHex(const char* hex) {
  std::string bytes;
  for (const char* p = hex; p[0] && p[1]; p += 2) {
    const char pair[3] = {p[0], p[1], 0};
    bytes += static_cast<char>(std::strtoul(pair, nullptr, 16));
  }
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: RunLine HEX\n");
    return 255;
  }
  std::string line = FromHex(argv[1]);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
    std::fprintf(stderr, "RunLine: cannot start %s (error %lu)\n", line.c_str(), GetLastError());
    return 255;
  }
  CloseHandle(info.hThread);
  WaitForSingleObject(info.hProcess, INFINITE);
  DWORD code = 255;
  GetExitCodeProcess(info.hProcess, &code);
  CloseHandle(info.hProcess);
  return static_cast<int>(code);
}
