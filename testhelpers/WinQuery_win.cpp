// WinQuery: looks at the top-level windows of one class for the end-to-end
// tests, which cannot see windows from outside Wine.
//
//   WinQuery count CLASS            prints how many top-level windows have CLASS
//   WinQuery wait CLASS [MS]        prints "waiting", then waits (default
//                                   30000 ms) until one exists and prints
//                                   "found"; exit code 0 when found, else 1
//   WinQuery watch CLASS STOPFILE   prints "watching", counts the windows of
//                                   CLASS over and over until STOPFILE exists,
//                                   then prints the largest count it saw at
//                                   one moment
//   WinQuery suspend CLASS          suspends (resume: resumes) the thread that
//                                   owns the first window of CLASS, so that its
//                                   process stays as it is while a test looks;
//                                   exit code 1 when there is no such window
//   WinQuery close CLASS            posts WM_CLOSE to every window of CLASS
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::vector<HWND> WindowsOfClass(const std::string& windowClass) {
  std::vector<HWND> found;
  HWND after = nullptr;
  while ((after = FindWindowExA(nullptr, after, windowClass.c_str(), nullptr)) != nullptr) found.push_back(after);
  return found;
}

// One line at once: the test reads it while this program still runs.
void Say(const char* line) {
  std::printf("%s\n", line);
  std::fflush(stdout);
}

int Usage() {
  std::fprintf(stderr, "usage: WinQuery count|wait|watch|suspend|resume|close CLASS [MS|STOPFILE]\n");
  return 2;
}

int SuspendOrResume(const std::string& windowClass, bool suspend) {
  const HWND window = FindWindowA(windowClass.c_str(), nullptr);
  if (!window) return 1;
  const DWORD threadId = GetWindowThreadProcessId(window, nullptr);
  const HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME, FALSE, threadId);
  if (!thread) return 1;
  const DWORD previous = suspend ? SuspendThread(thread) : ResumeThread(thread);
  CloseHandle(thread);
  return previous == static_cast<DWORD>(-1) ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string command = argv[1];
  const std::string windowClass = argv[2];

  if (command == "count") {
    std::printf("%u\n", static_cast<unsigned>(WindowsOfClass(windowClass).size()));
    return 0;
  }
  if (command == "wait") {
    const DWORD limit = argc > 3 ? static_cast<DWORD>(std::strtoul(argv[3], nullptr, 10)) : 30000;
    const DWORD start = GetTickCount();
    Say("waiting");
    while (FindWindowA(windowClass.c_str(), nullptr) == nullptr) {
      if (GetTickCount() - start > limit) return 1;
      Sleep(20);
    }
    Say("found");
    return 0;
  }
  if (command == "watch") {
    if (argc < 4) return Usage();
    size_t most = 0;
    Say("watching");
    for (;;) {
      const size_t now = WindowsOfClass(windowClass).size();
      if (now > most) most = now;
      if (GetFileAttributesA(argv[3]) != INVALID_FILE_ATTRIBUTES) break;
      Sleep(10);
    }
    std::printf("%u\n", static_cast<unsigned>(most));
    return 0;
  }
  if (command == "suspend" || command == "resume") return SuspendOrResume(windowClass, command == "suspend");
  if (command == "close") {
    for (HWND w : WindowsOfClass(windowClass)) PostMessageA(w, WM_CLOSE, 0, 0);
    return 0;
  }
  return Usage();
}
