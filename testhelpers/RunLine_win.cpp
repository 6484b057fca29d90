// RunLine: starts a program with an exact command line, which the tests
// cannot give through Wine's own start (it quotes every argument and
// escapes the quotes inside it), waits for it and ends with its exit code.
//
//   RunLine HEX      HEX is the command line's bytes in hexadecimal
//   RunLine -w HEX   the same bytes read as UTF-8 and started through the
//                    wide call, as the shell starts a program whose path
//                    holds characters outside the code page
//
// Exit code 255 (and a line on stderr) when the program cannot be started.
// The program's exit code is also printed ("ExitCode=N"): a Windows exit
// code is 32 bits, the host sees only its low 8.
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
  const bool wide = argc == 3 && std::string(argv[1]) == "-w";
  if (argc != 2 && !wide) {
    std::fprintf(stderr, "usage: RunLine [-w] HEX\n");
    return 255;
  }
  std::string line = FromHex(argv[argc - 1]);
  PROCESS_INFORMATION info{};
  BOOL started = FALSE;
  if (wide) {
    std::wstring w(line.size() + 1, L'\0');
    const int n = MultiByteToWideChar(CP_UTF8, 0, line.c_str(), -1, &w[0], static_cast<int>(w.size()));
    w.resize(n > 0 ? static_cast<size_t>(n) : 1);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    started = CreateProcessW(nullptr, &w[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info);
  } else {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    started = CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info);
  }
  if (!started) {
    std::fprintf(stderr, "RunLine: cannot start %s (error %lu)\n", line.c_str(), GetLastError());
    return 255;
  }
  CloseHandle(info.hThread);
  WaitForSingleObject(info.hProcess, INFINITE);
  DWORD code = 255;
  GetExitCodeProcess(info.hProcess, &code);
  CloseHandle(info.hProcess);
  std::printf("ExitCode=%lu\n", static_cast<unsigned long>(code));
  return static_cast<int>(code);
}
