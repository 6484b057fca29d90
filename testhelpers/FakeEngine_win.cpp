// FakeEngine: a stand-in setup engine for the end-to-end tests.
//
// Everything it does is chosen through environment variables, because the
// launcher builds the engine's command line itself:
//   FAKE_ENGINE_REPORT     file to append a report to: the system time it
//                          started at (STARTED=, 100 ns units since 1601),
//                          the command line, the current folder, the show
//                          state it was started with (-1 when none was
//                          given) and the listing of its own folder
//   FAKE_ENGINE_DELETE_ATOM  "1": delete the report atom named by /TH_ID=
//                          (any other non-empty text: delete that atom name)
//   FAKE_ENGINE_DIALOG_MS  show a top-level window of the engine dialog class
//                          (".SDialog_Class_Name." + the /TH_ID= token) for
//                          this many milliseconds after the engine has ended
//                          (a detached copy of itself keeps the window)
//   FAKE_ENGINE_DIALOG_DONE  file the dialog keeper writes just before its
//                          window goes, so a test can tell that the launcher
//                          waited for the window
//   FAKE_ENGINE_COPY_TO    folder to copy every file of its own folder into,
//                          so a test can compare what the launcher extracted
//   FAKE_ENGINE_SLEEP_MS   wait this long before exiting
//   FAKE_ENGINE_EXIT       exit code (default 0)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string Env(const char* name) {
  char buf[4096];
  const DWORD n = GetEnvironmentVariableA(name, buf, sizeof buf);
  return n > 0 && n < sizeof buf ? std::string(buf, n) : std::string();
}

// The token after " /TH_ID=" up to the next blank.
std::string ThreadToken(const std::string& cmd) {
  const size_t at = cmd.find("/TH_ID=");
  if (at == std::string::npos) return std::string();
  const size_t start = at + 7;
  const size_t end = cmd.find(' ', start);
  return cmd.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

void WriteReport(const std::string& path, const std::string& cmd, const FILETIME& started) {
  FILE* f = std::fopen(path.c_str(), "ab");
  if (!f) return;
  char cwd[MAX_PATH] = {};
  GetCurrentDirectoryA(sizeof cwd, cwd);
  char self[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, self, sizeof self);
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  GetStartupInfoA(&si);
  const int show = (si.dwFlags & STARTF_USESHOWWINDOW) ? si.wShowWindow : -1;
  const unsigned long long stamp = (static_cast<unsigned long long>(started.dwHighDateTime) << 32) |
                                   started.dwLowDateTime;
  std::fprintf(f, "STARTED=%llu\r\n", stamp);
  std::fprintf(f, "CMDLINE=%s\r\nCWD=%s\r\nSELF=%s\r\nSHOW=%d\r\n", cmd.c_str(), cwd, self, show);
  // The folder is listed through the wide calls: Wine gives a program the
  // long name of its folder, which the code page may not hold.
  wchar_t selfWide[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, selfWide, MAX_PATH);
  std::wstring dirWide(selfWide);
  dirWide.erase(dirWide.find_last_of(L'\\') + 1);
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((dirWide + L"*").c_str(), &fd);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      if (std::wstring(fd.cFileName) == L"." || std::wstring(fd.cFileName) == L"..") continue;
      char name[MAX_PATH * 2] = {};
      WideCharToMultiByte(CP_ACP, 0, fd.cFileName, -1, name, sizeof name, nullptr, nullptr);
      const unsigned long long size = (static_cast<unsigned long long>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow;
      std::fprintf(f, "FILE=%s|%llu\r\n", name, size);
    } while (FindNextFileW(h, &fd));
    FindClose(h);
  }
  std::fprintf(f, "END\r\n");
  std::fclose(f);
}

void CopyOwnFolder(const std::string& target) {
  char self[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, self, sizeof self);
  std::string dir(self);
  dir.erase(dir.find_last_of('\\') + 1);
  CreateDirectoryA(target.c_str(), nullptr);
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((dir + "*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
      CopyFileA((dir + fd.cFileName).c_str(), (target + "\\" + fd.cFileName).c_str(), FALSE);
  } while (FindNextFileA(h, &fd));
  FindClose(h);
}

LRESULT CALLBACK DialogProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_TIMER) {
    KillTimer(w, 1);
    const std::string done = Env("FAKE_ENGINE_DIALOG_DONE");
    if (!done.empty()) {
      if (FILE* f = std::fopen(done.c_str(), "wb")) std::fclose(f);
    }
    DestroyWindow(w);
    PostQuitMessage(0);
  }
  return DefWindowProcA(w, m, wp, lp);
}

int ShowDialog(const std::string& className, int ms) {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = DialogProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = className.c_str();
  RegisterClassA(&wc);
  HWND w = CreateWindowExA(0, className.c_str(), "Fake engine dialog", WS_OVERLAPPED, 0, 0, 100, 100, nullptr,
                           nullptr, wc.hInstance, nullptr);
  SetTimer(w, 1, static_cast<UINT>(ms), nullptr);
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
  return 0;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  FILETIME started;
  GetSystemTimeAsFileTime(&started);
  const std::string cmd = GetCommandLineA();

  // The detached dialog keeper: "--dialog CLASS MS".
  if (__argc == 4 && std::string(__argv[1]) == "--dialog") return ShowDialog(__argv[2], std::atoi(__argv[3]));

  const std::string report = Env("FAKE_ENGINE_REPORT");
  if (!report.empty()) WriteReport(report, cmd, started);
  const std::string copyTo = Env("FAKE_ENGINE_COPY_TO");
  if (!copyTo.empty()) CopyOwnFolder(copyTo);

  const std::string token = ThreadToken(cmd);
  const std::string atomName = Env("FAKE_ENGINE_DELETE_ATOM");
  if (!atomName.empty()) {
    const std::string name = atomName == "1" ? "AutoUpdateAtomTokenByTorvix" + token : atomName;
    const ATOM a = GlobalFindAtomA(name.c_str());
    if (a) GlobalDeleteAtom(a);
  }

  const std::string dialogMs = Env("FAKE_ENGINE_DIALOG_MS");
  if (!dialogMs.empty()) {
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, sizeof self);
    std::string line = std::string("\"") + self + "\" --dialog .SDialog_Class_Name." + token + " " + dialogMs;
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
      WaitForInputIdle(pi.hProcess, 5000);
      CloseHandle(pi.hThread);
      CloseHandle(pi.hProcess);
    }
  }

  const std::string sleepMs = Env("FAKE_ENGINE_SLEEP_MS");
  if (!sleepMs.empty()) Sleep(static_cast<DWORD>(std::atoi(sleepMs.c_str())));
  return std::atoi(Env("FAKE_ENGINE_EXIT").c_str());
}
