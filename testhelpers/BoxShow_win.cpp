// BoxShow: opens one message box on demand for the end-to-end tests and
// prints what the routine returned.
//
//   BoxShow ROUTINE [options]
//     ROUTINE   error | attention | yesno | okcancel | message (ShowMessageBox)
//               | markup (MarkupMessageBox with the active window as owner)
//   BoxShow lang [--thread-locale LCID] PACKAGE KEY...
//               the language lookups of a package as the launcher makes them,
//               the system language taken from the thread locale (set first
//               with --thread-locale): prints "system=NAME", "entry=NAME",
//               "KEY=HEX" for each key (the value's bytes in hexadecimal, "-"
//               when the key is missing) and the font settings
//     --mode N          front-end mode (0, 1, 2); "owner": a window of its own,
//                       shown, whose handle is the mode
//     --text T, --caption T, --buttons T    texts as given ...
//     --text-hex H, --caption-hex H, --buttons-hex H   ... or as hexadecimal bytes
//     --charset N, --flags N (decimal or 0x...), --timeout MS
//     --font NAME,SIZE,CHARSET   SetMessageBoxFont first (NAME may be hex with --font-hex)
//     --no-richedit     the rich-edit area cannot be made (fallback to the system box)
//     --second MS       MS after the box opened, try a second box; prints "second=N"
//     --post-quit MS    MS after the box opened, post a quit message; afterwards
//                       prints "quit=reposted" when it is in the queue again
//     --report-icon     once the box is open, prints "icon=NAME", the icon drawn
//                       on its band: hand, question, exclamation, asterisk,
//                       application (the program's own, none in this helper)
//                       or unknown
//
// Prints "owner-disabled=0|1" while the box is open when an owner window is
// used, then "result=..." (the code, true/false, or none) and, with an owner,
// "owner-enabled=0|1". The exit code is the result code (1/0 for the
// questions, 0 for the routines that return nothing), 2 for bad arguments.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <vector>

#include "common/VelSUB.h"
#include "common/WinHandle_win.h"
#include "package/GFileInfo.h"
#include "ui/LangStrings.h"
#include "ui/SLangId.h"
#include "ui/SLangId_win.h"
#include "ui/VelMsgBox.h"

namespace {

std::string FromHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16));
  return out;
}

long Number(const std::string& s) { return std::strtol(s.c_str(), nullptr, 0); }

HWND g_owner = nullptr;
int g_secondResult = -1;

void CALLBACK SecondBox(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  g_secondResult = MarkupMessageBox(nullptr, "second", "Second", "", 0, 0);
  std::printf("second=%d\n", g_secondResult);
}

void CALLBACK PostQuit(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  PostQuitMessage(7);
}

// Reports the owner's state when the box is shown, from a hook on the
// messages the thread's windows are sent (a timer is no reliable witness
// under Wine: it may not come round while the box waits for input).
HHOOK g_showHook = nullptr;
LRESULT CALLBACK ReportOwner(int code, WPARAM wp, LPARAM lp) {
  const CWPSTRUCT* sent = reinterpret_cast<const CWPSTRUCT*>(lp);
  char cls[32] = {};
  if (code == HC_ACTION && g_showHook && sent->message == WM_SHOWWINDOW && sent->wParam &&
      GetClassNameA(sent->hwnd, cls, sizeof cls) && std::string(cls) == "VelMsgBox") {
    std::printf("owner-disabled=%d\n", IsWindowEnabled(g_owner) ? 0 : 1);
    UnhookWindowsHookEx(g_showHook);
    g_showHook = nullptr;
    return 0;
  }
  return CallNextHookEx(nullptr, code, wp, lp);
}

// The 32 x 32 pixels where the box draws its icon, at (11, 20) of the band.
std::vector<COLORREF> IconPixels(HDC dc) {
  std::vector<COLORREF> px;
  for (int y = 20; y < 52; ++y)
    for (int x = 11; x < 43; ++x) px.push_back(GetPixel(dc, x, y));
  return px;
}

// What an icon looks like drawn on the band's colour.
std::vector<COLORREF> IconOnBand(HICON icon) {
  WindowDc screen(nullptr);
  MemoryDc mem(CreateCompatibleDC(screen.get()));
  BitmapHandle bitmap(CreateCompatibleBitmap(screen.get(), 64, 64));
  SelectedObject sel(mem.get(), bitmap.get());
  BrushHandle band(CreateSolidBrush(RGB(0, 78, 152)));
  RECT all = {0, 0, 64, 64};
  FillRect(mem.get(), &all, band.get());
  DrawIcon(mem.get(), 11, 20, icon);
  return IconPixels(mem.get());
}

BOOL CALLBACK FindOwnBox(HWND w, LPARAM lp) {
  char cls[32] = {};
  GetClassNameA(w, cls, sizeof cls);
  if (lstrcmpA(cls, "VelMsgBox") != 0 || !IsWindowVisible(w)) return TRUE;
  *reinterpret_cast<HWND*>(lp) = w;
  return FALSE;
}

void CALLBACK ReportIcon(HWND, UINT, UINT_PTR id, DWORD) {
  HWND box = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), FindOwnBox, reinterpret_cast<LPARAM>(&box));
  if (!box) return;  // not open yet: the timer comes again
  KillTimer(nullptr, id);
  UpdateWindow(box);
  std::vector<COLORREF> shown;
  {
    WindowDc dc(box);
    shown = IconPixels(dc.get());
  }
  const struct {
    const char* name;
    LPCSTR icon;
  } icons[] = {{"hand", IDI_HAND},
               {"question", IDI_QUESTION},
               {"exclamation", IDI_EXCLAMATION},
               {"asterisk", IDI_ASTERISK},
               {"application", IDI_APPLICATION}};
  const char* name = "unknown";
  for (const auto& i : icons)
    if (IconOnBand(LoadIconA(nullptr, i.icon)) == shown) {
      name = i.name;
      break;
    }
  std::printf("icon=%s\n", name);
}

LRESULT CALLBACK OwnerProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

HWND MakeOwner() {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = OwnerProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
  wc.lpszClassName = "BoxShowOwner";
  RegisterClassA(&wc);
  HWND w = CreateWindowExA(0, wc.lpszClassName, "BoxShow owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200, 120,
                           nullptr, nullptr, wc.hInstance, nullptr);
  return w;
}

std::string Hex(const std::string& bytes) {
  std::string out;
  char buf[4];
  for (unsigned char c : bytes) {
    std::snprintf(buf, sizeof buf, "%02x", c);
    out += buf;
  }
  return out;
}

int ShowLanguage(int argc, char** argv) {
  int first = 2;
  if (argc > 4 && std::string(argv[2]) == "--thread-locale") {
    SetThreadLocale(static_cast<LCID>(std::strtoul(argv[3], nullptr, 0)));
    first = 4;
  }
  InitSystemLanguage();
  const TGFileInfo info(argv[first]);
  std::string lines;
  for (int i = first + 1; i < argc; ++i) {
    const std::string v = info.GetLangStr(argv[i], "\x01");
    lines += std::string(argv[i]) + "=" + (v == "\x01" ? std::string("-") : Hex(v)) + "\n";
  }
  const std::string chosen = ChosenLanguageEntry();
  std::printf("system=%s\n", UserLanguageName().c_str());
  std::printf("entry=%s\n", chosen.size() > 1 ? SUB::GetField(chosen, 0, "").c_str() : chosen.c_str());
  std::printf("%scharset=%d\nfontsize=%d\nfontname=%s\n", lines.c_str(), info.GetCharset(), info.GetFontSize(),
              info.GetFontName().c_str());
  return 0;
}

int Usage() {
  std::fprintf(stderr, "usage: BoxShow error|attention|yesno|okcancel|message|markup [options]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  if (argc < 2) return Usage();
  InitSystemLanguage();
  const std::string routine = argv[1];
  if (routine == "lang") return argc >= 3 ? ShowLanguage(argc, argv) : Usage();
  uintptr_t mode = 0;
  bool ownWindow = false, reportIcon = false;
  std::string text, caption, buttons;
  int charset = 0, timeout = 0, secondAfter = 0, quitAfter = 0;
  uint32_t flags = 0;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--no-richedit") {
      SimulateMissingRichEdit(true);
      continue;
    }
    if (a == "--report-icon") {
      reportIcon = true;
      continue;
    }
    if (i + 1 >= argc) return Usage();
    const std::string v = argv[++i];
    if (a == "--mode") {
      if (v == "owner") ownWindow = true;
      else mode = static_cast<uintptr_t>(std::strtoull(v.c_str(), nullptr, 0));
    } else if (a == "--text") text = v;
    else if (a == "--text-hex") text = FromHex(v);
    else if (a == "--caption") caption = v;
    else if (a == "--caption-hex") caption = FromHex(v);
    else if (a == "--buttons") buttons = v;
    else if (a == "--buttons-hex") buttons = FromHex(v);
    else if (a == "--charset") charset = static_cast<int>(Number(v));
    else if (a == "--flags") flags = static_cast<uint32_t>(std::strtoul(v.c_str(), nullptr, 0));
    else if (a == "--timeout") timeout = static_cast<int>(Number(v));
    else if (a == "--second") secondAfter = static_cast<int>(Number(v));
    else if (a == "--post-quit") quitAfter = static_cast<int>(Number(v));
    else if (a == "--font" || a == "--font-hex") {
      const size_t c1 = v.find(','), c2 = v.find(',', c1 == std::string::npos ? v.size() : c1 + 1);
      if (c1 == std::string::npos || c2 == std::string::npos) return Usage();
      const std::string face = v.substr(0, c1);
      SetMessageBoxFont(a == "--font-hex" ? FromHex(face) : face, static_cast<int>(Number(v.substr(c1 + 1, c2 - c1 - 1))),
                        static_cast<int>(Number(v.substr(c2 + 1))));
    } else return Usage();
  }
  if (ownWindow) {
    g_owner = MakeOwner();
    mode = reinterpret_cast<uintptr_t>(g_owner);
    g_showHook = SetWindowsHookExA(WH_CALLWNDPROC, ReportOwner, nullptr, GetCurrentThreadId());
  }
  if (secondAfter > 0) SetTimer(nullptr, 0, static_cast<UINT>(secondAfter), SecondBox);
  if (quitAfter > 0) SetTimer(nullptr, 0, static_cast<UINT>(quitAfter), PostQuit);
  if (reportIcon) SetTimer(nullptr, 0, 50, ReportIcon);

  int code = 0;
  if (routine == "error") {
    ShowError(mode, text, caption, buttons, charset);
    std::printf("result=none\n");
  } else if (routine == "attention") {
    ShowAttention(mode, text, caption, buttons, charset, timeout);
    std::printf("result=none\n");
  } else if (routine == "yesno" || routine == "okcancel") {
    const bool yes = routine == "yesno" ? AskYesNo(mode, text, caption, buttons, charset, timeout)
                                        : AskOkCancel(mode, text, caption, buttons, charset);
    std::printf("result=%s\n", yes ? "true" : "false");
    code = yes ? 1 : 0;
  } else if (routine == "message") {
    code = ShowMessageBox(mode, text, caption, buttons, charset, flags, timeout);
    std::printf("result=%d\n", code);
  } else if (routine == "markup") {
    code = MarkupMessageBox(GetActiveWindow(), text, caption, buttons, flags, timeout);
    std::printf("result=%d\n", code);
  } else {
    return Usage();
  }
  if (g_owner) std::printf("owner-enabled=%d\n", IsWindowEnabled(g_owner) ? 1 : 0);
  if (quitAfter > 0) {
    MSG m;
    if (PeekMessageA(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) std::printf("quit=reposted %d\n", static_cast<int>(m.wParam));
    else std::printf("quit=lost\n");
  }
  return code;
}
