// DebugViewer: a stand-in debug viewer for the end-to-end tests.
//
//   DebugViewer.exe TEXTFILE
//
// Owns a top-level window of class ".VelDebug." and appends every text that
// arrives with the registered message ".Vel_DebugMsg." (wParam 1, lParam a
// global atom) to TEXTFILE exactly as received; TEXTFILE + ".len" gets one
// line per piece with its length in bytes, so a reader can split the pieces
// again. Both files are written straight through (no buffering), so the
// tests may read them at any time and stop the viewer by killing it.
// "TEXTFILE.ready" appears once the window exists.
#include <windows.h>

#include <string>

namespace {

UINT g_message = 0;
HANDLE g_text = INVALID_HANDLE_VALUE;
HANDLE g_lengths = INVALID_HANDLE_VALUE;

HANDLE OpenLog(const std::string& path) {
  return CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
}

void Append(HANDLE file, const std::string& data) {
  DWORD written = 0;
  WriteFile(file, data.data(), static_cast<DWORD>(data.size()), &written, nullptr);
}

LRESULT CALLBACK ViewerProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == g_message && g_message != 0) {
    char text[256] = {};
    const UINT n = GlobalGetAtomNameA(static_cast<ATOM>(lp), text, sizeof text);
    const std::string piece(text, n);
    Append(g_text, piece);
    Append(g_lengths, std::to_string(piece.size()) + (wp == 1 ? "" : " w" + std::to_string(wp)) + "\n");
    return 0;
  }
  if (m == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcA(w, m, wp, lp);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  if (__argc < 2) return 2;
  const std::string path = __argv[1];
  g_text = OpenLog(path);
  g_lengths = OpenLog(path + ".len");
  if (g_text == INVALID_HANDLE_VALUE || g_lengths == INVALID_HANDLE_VALUE) return 3;
  g_message = RegisterWindowMessageA(".Vel_DebugMsg.");

  WNDCLASSA wc = {};
  wc.lpfnWndProc = ViewerProc;
  wc.hInstance = instance;
  wc.lpszClassName = ".VelDebug.";
  if (!RegisterClassA(&wc)) return 4;
  if (!CreateWindowExA(0, wc.lpszClassName, "Debug viewer", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                       instance, nullptr))
    return 5;
  CloseHandle(OpenLog(path + ".ready"));

  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  CloseHandle(g_text);
  CloseHandle(g_lengths);
  return 0;
}
