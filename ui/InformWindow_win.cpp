// The news window: class "VelRichEditBox", the rich-edit text area, the
// button strip, its painting and layout, and the window's own message loop.
// The module holds the state of one window at a time.
#include "ui/InformWindow.h"

#include <windows.h>
#include <richedit.h>

#include <ostream>

#include "common/StopRequest.h"
#include "common/Utils.h"
#include "common/VelDebug.h"
#include "common/WinHandle_win.h"
#include "common/WndProcGuard_win.h"

namespace {

const char kInformClass[] = "VelRichEditBox";
const char kRichEditLibrary[] = "RICHED32.DLL";
constexpr int kButtonId = 1;
// The rich-edit control holds 32 KiB of text unless told otherwise.
constexpr LPARAM kTextLimit = 0x7FFFFFFE;

// The one window the module runs at a time; InformSession resets it to these defaults on every way
// out of RunInformWindow, which clears open again.
struct InformState {
  bool open = false;
  std::string address;  // a web address, or empty: no button
  HWND window = nullptr;
  HWND text = nullptr;
  HWND button = nullptr;
  // Set before the window is made, so the WM_GETMINMAXINFO sent during CreateWindowExA already
  // sees it; zero means no limit is set.
  Size minimumOuter{0, 0};
  bool closed = false;
};
InformState g_inform;
HMODULE g_richEditLibrary = nullptr;  // stays loaded

// From the system folder only: the agent must not load a planted copy
// lying beside it.
void LoadRichEdit() {
  if (g_richEditLibrary) return;
  ScopedErrorMode quiet(SEM_NOOPENFILEERRORBOX);
  const HMODULE lib = LoadLibraryA((SystemDir(true) + kRichEditLibrary).c_str());
  // Only a handle above 32 is kept; otherwise g_richEditLibrary stays null, the next call tries
  // again, and RunInformWindow falls back to an EDIT box if no RICHEDIT control can be made.
  if (reinterpret_cast<uintptr_t>(lib) > 32) g_richEditLibrary = lib;
}

void OpenAddress(const std::string& address) {
  if (!IsWebAddress(address)) return;  // never reached: such an address gets no button
  DebugChannel() << GetCurrentProcessId() << " ==== Inform: open >" << address << "<" << std::endl;
  ShellOpen(address, "", SW_SHOW);  // a failure is not reported; the window closes all the same
}

Size ClientSize(HWND w) {
  RECT rc = {};
  GetClientRect(w, &rc);
  return {rc.right - rc.left, rc.bottom - rc.top};
}

void PlaceControls() {
  // The layout follows whether the button exists, not whether there is an address.
  const InformLayout l = LayoutInformWindow(ClientSize(g_inform.window), g_inform.button != nullptr);
  if (g_inform.text) MoveWindow(g_inform.text, l.text.x, l.text.y, l.text.width, l.text.height, TRUE);
  if (g_inform.button) MoveWindow(g_inform.button, l.button.x, l.button.y, l.button.width, l.button.height, TRUE);
}

void Paint(HWND w) {
  PAINTSTRUCT ps;
  const HDC dc = BeginPaint(w, &ps);
  if (!dc) return;
  const Size client = ClientSize(w);
  RECT all = {0, 0, client.width, client.height};
  // The whole client is filled here because WM_ERASEBKGND does no erasing; the strip then paints
  // over its part.
  FillRect(dc, &all, GetSysColorBrush(COLOR_WINDOW));
  if (g_inform.button) {
    const InformLayout l = LayoutInformWindow(client, true);
    PenHandle pen(CreatePen(PS_SOLID, 1, GetSysColor(COLOR_3DDKSHADOW)));
    {
      SelectedObject selected(dc, pen.get());
      MoveToEx(dc, 0, l.lineY, nullptr);
      LineTo(dc, client.width, l.lineY);
    }
    RECT strip = {0, l.lineY + 1, client.width, client.height};
    FillRect(dc, &strip, GetSysColorBrush(COLOR_BTNFACE));
  }
  EndPaint(w, &ps);
}

LRESULT InformWindowBody(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  switch (m) {
    case WM_SIZE:
      // During CreateWindowExA g_inform.window is still null, so the WM_SIZE sent then is skipped;
      // RunInformWindow places the controls itself once they exist.
      if (w == g_inform.window) PlaceControls();
      return 0;
    case WM_PAINT:
      Paint(w);
      return 0;
    case WM_ERASEBKGND:
      return 1;  // WM_PAINT fills all of it
    case WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<MINMAXINFO*>(lp);
      if (g_inform.minimumOuter.width > 0) {
        info->ptMinTrackSize.x = g_inform.minimumOuter.width;
        info->ptMinTrackSize.y = g_inform.minimumOuter.height;
      }
      return 0;
    }
    case WM_COMMAND:
      // Only the button's click opens the address; the close is posted rather than sent so that it
      // runs after this message has returned.
      if (g_inform.button && reinterpret_cast<HWND>(lp) == g_inform.button && HIWORD(wp) == BN_CLICKED) {
        OpenAddress(g_inform.address);
        PostMessageA(w, WM_CLOSE, 0, 0);
        return 0;
      }
      break;
    case WM_DESTROY:
      if (w == g_inform.window) g_inform.closed = true;
      return 0;
    default:
      break;
  }
  return DefWindowProcA(w, m, wp, lp);
}

LRESULT CALLBACK InformWindowProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  return GuardWindowProc("InformWindowProc", [&] { return InformWindowBody(w, m, wp, lp); });
}

// Feeds the news to the control as plain text: a text that happens to begin
// like rich text is shown as it stands.
struct TextSource {
  const std::string* text;
  size_t at;
};

// EM_STREAMIN calls this repeatedly with room for size bytes; each call copies the next chunk from
// at and returns 0 to go on, and a call that writes 0 bytes ends the stream: a 10000-byte text
// with size 4096 gives 4096, 4096, 1808, then 0.
DWORD CALLBACK StreamText(DWORD_PTR cookie, LPBYTE buffer, LONG size, LONG* written) {
  auto* src = reinterpret_cast<TextSource*>(cookie);
  const size_t left = src->text->size() - src->at;
  const size_t n = left < static_cast<size_t>(size) ? left : static_cast<size_t>(size);
  memcpy(buffer, src->text->data() + src->at, n);
  src->at += n;
  *written = static_cast<LONG>(n);
  return 0;
}

void SetPlainText(HWND control, const std::string& text) {
  // The limit is raised before streaming in, since text beyond the limit in force would not be
  // taken in.
  SendMessageA(control, EM_EXLIMITTEXT, 0, kTextLimit);
  TextSource src{&text, 0};
  EDITSTREAM stream = {};
  stream.dwCookie = reinterpret_cast<DWORD_PTR>(&src);
  stream.pfnCallback = StreamText;
  SendMessageA(control, EM_STREAMIN, SF_TEXT, reinterpret_cast<LPARAM>(&stream));
  CHARRANGE start = {0, 0};
  // An empty selection at offset 0 puts the caret before the first character, so the news is shown
  // from its top.
  SendMessageA(control, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&start));
}

// The window's outer size for a client area, with the window's styles.
Size OuterFor(Size client, DWORD style, DWORD exStyle) {
  RECT rc = {0, 0, client.width, client.height};
  // FALSE: the window has no menu; the rectangle grows by the caption and frame, so its width and
  // height become the outer size.
  AdjustWindowRectEx(&rc, style, FALSE, exStyle);
  return {rc.right - rc.left, rc.bottom - rc.top};
}

// Ends the window's state on every path out of ShowInformWindow.
struct InformSession {
  HINSTANCE instance;
  // Runs on every return and during unwinding: destroys the window if still there, unregisters the
  // class so the next call registers it afresh, and resets g_inform, clearing open.
  ~InformSession() {
    if (g_inform.window && IsWindow(g_inform.window)) DestroyWindow(g_inform.window);
    UnregisterClassA(kInformClass, instance);
    g_inform = InformState{};
  }
};

bool RunInformWindow(HWND owner, const std::string& title, const std::string& buttonCaption, const std::string& text,
                     const std::string& address, int width, int height, const std::string& faceName, int pointSize,
                     int charset) {
  LoadRichEdit();
  // A negative height asks GDI for a character height from the point size; the text font's
  // positive 15 is a cell height, fixed whatever the point size.
  const FontHandle buttonFont(CreateFontA(-PointsToPixels(pointSize), 0, 0, 0, 0, FALSE, FALSE, FALSE,
                                          static_cast<BYTE>(charset), OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                          DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, faceName.c_str()));
  const FontHandle textFont(CreateFontA(kInformTextHeight, 0, 0, 0, 0, FALSE, FALSE, FALSE,
                                        static_cast<BYTE>(charset), OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                        DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, InformTextFace(faceName).c_str()));

  const HINSTANCE instance = GetModuleHandleA(nullptr);
  g_inform = InformState{};
  g_inform.open = true;
  g_inform.address = address;
  // Declared after the two fonts, so it is destroyed before them: the window and its controls are
  // gone before the fonts they were given are deleted.
  InformSession session{instance};

  WNDCLASSA wc = {};
  wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
  wc.lpfnWndProc = InformWindowProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
  wc.lpszClassName = kInformClass;
  // A class already registered under this name is reused rather than treated as a failure.
  if (!RegisterClassA(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;

  const DWORD style = WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME;
  const DWORD exStyle = WS_EX_DLGMODALFRAME;
  g_inform.minimumOuter = OuterFor(InformMinimumClient(), style, exStyle);
  const Size screen{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  // The asked size is kept between the minimum outer size and the primary screen, then centred:
  // 500x400 on a 1920x1080 screen goes to x 710, y 340.
  const Size outer = ClampInformSize({width, height}, g_inform.minimumOuter, screen);
  const int x = (screen.width - outer.width) / 2;
  const int y = (screen.height - outer.height) / 2;
  // A handle that no longer names a window is dropped, so the news window is made without an
  // owner.
  if (owner && !IsWindow(owner)) owner = nullptr;
  g_inform.window = CreateWindowExA(exStyle, kInformClass, title.c_str(), style, x, y, outer.width, outer.height,
                                    owner, nullptr, instance, nullptr);
  if (!g_inform.window) return false;

  // address here is what ShowInformWindow left, already emptied when it was refused, so a refused
  // address gives no button.
  const bool withButton = !address.empty();
  const InformLayout l = LayoutInformWindow(ClientSize(g_inform.window), withButton);
  g_inform.text = CreateWindowExA(0, "RICHEDIT", "",
                                  WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_WANTRETURN,
                                  l.text.x, l.text.y, l.text.width, l.text.height, g_inform.window, nullptr, instance,
                                  nullptr);
  if (g_inform.text) {
    SendMessageA(g_inform.text, EM_SETEVENTMASK, 0, ENM_REQUESTRESIZE);
    SendMessageA(g_inform.text, WM_SETFONT, reinterpret_cast<WPARAM>(textFont.get()), FALSE);
    SendMessageA(g_inform.text, EM_SETBKGNDCOLOR, 0, static_cast<LPARAM>(GetSysColor(COLOR_WINDOW)));
    SetPlainText(g_inform.text, text);
  } else {
    // Without the rich-edit control the news still shows, in a plain edit box.
    g_inform.text = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_READONLY,
                                    l.text.x, l.text.y, l.text.width, l.text.height, g_inform.window, nullptr,
                                    instance, nullptr);
    if (!g_inform.text) return false;
    SendMessageA(g_inform.text, WM_SETFONT, reinterpret_cast<WPARAM>(textFont.get()), FALSE);
    SetWindowTextA(g_inform.text, text.c_str());
  }

  if (withButton) {
    g_inform.button = CreateWindowExA(0, "Button", buttonCaption.c_str(), WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON,
                                      l.button.x, l.button.y, l.button.width, l.button.height, g_inform.window,
                                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(kButtonId)), instance, nullptr);
    if (g_inform.button) {
      SendMessageA(g_inform.button, WM_SETFONT, reinterpret_cast<WPARAM>(buttonFont.get()), FALSE);
      SetWindowLongPtrA(g_inform.button, GWLP_USERDATA, 1);
      SetFocus(g_inform.button);
      SetActiveWindow(g_inform.window);
      SendMessageA(g_inform.button, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
    }
  }
  // Placed again now that it is known whether the button was made; if it was not, the text takes
  // the strip's room too.
  PlaceControls();
  InvalidateRect(g_inform.window, nullptr, TRUE);

  bool quit = false;
  WPARAM quitCode = 0;
  // GetMessageA with no window takes every message of the thread, so the owner and the thread's
  // other windows keep working while this loop runs.
  while (!g_inform.closed) {
    MSG msg;
    const BOOL got = GetMessageA(&msg, nullptr, 0, 0);
    // 0 means WM_QUIT was taken and -1 an error; only the quit and its code are kept, to be posted
    // again after the window is gone.
    if (got == 0 || got == -1) {
      quit = got == 0;
      quitCode = msg.wParam;
      break;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
    // A stop request is checked only after a message has been dispatched, so it takes effect with
    // the next message the thread receives.
    if (StopRequested()) break;
  }
  if (g_inform.window && IsWindow(g_inform.window)) DestroyWindow(g_inform.window);
  // The quit request belongs to the outer loop.
  if (quit) PostQuitMessage(static_cast<int>(quitCode));
  // True even after a quit or a stop: the window was shown.
  return true;
}

}  // namespace

bool ShowInformWindow(HWND owner, const std::string& title, const std::string& buttonCaption, const std::string& text,
                      const std::string& address, int width, int height, const std::string& faceName, int pointSize,
                      int charset) {
  // Blanks around the address are trimmed before the check; a refused address is logged and
  // emptied, so a window is still shown, without a button.
  const std::string trimmed = Trim(address);
  std::string web = trimmed;
  if (!trimmed.empty() && !IsWebAddress(trimmed)) {
    DebugChannel() << GetCurrentProcessId() << " ==== Inform: not a web address, not opened >" << trimmed << "<"
                   << std::endl;
    web.clear();
  }
  // With no text no window is made, so this path opens the address even while another news window
  // is open.
  if (text.empty()) {
    if (web.empty()) return false;
    OpenAddress(web);
    return true;
  }
  if (g_inform.open) return false;  // one news window at a time
  try {
    return RunInformWindow(owner, title, buttonCaption, text, web, width, height, faceName, pointSize, charset);
  } catch (...) {
    ReportCurrentException("ShowInformWindow");
    return false;
  }
}
