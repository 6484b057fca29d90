// The message box's windows: font, class "VelMsgBox", the rich-edit text area
// and its sizing, painting, buttons, keyboard, timeout and the modal loop.
// The module holds the state of exactly one open box.
#include "ui/VelMsgBox.h"

#include <windows.h>
#include <richedit.h>

#include <vector>

#include "common/Utils.h"
#include "common/VelDebug.h"
#include "common/WinHandle_win.h"
#include "common/WndProcGuard_win.h"

namespace {

const char kBoxClass[] = "VelMsgBox";
const char kRichEditLibrary[] = "RICHED32.DLL";
const UINT_PTR kTimeoutTimer = 1;
const int kBandWidth = 54;
const int kMaxButtons = 3;

struct FontSetting {
  std::string face = "Tahoma";
  int size = 8;
  int charset = DEFAULT_CHARSET;
};

// Module-wide: the font setting and the rich-edit library outlive the boxes.
FontSetting g_font;
HMODULE g_richEditLibrary = nullptr;
bool g_simulateMissingRichEdit = false;

// The state of the open box; rebuilt from scratch for every box.
struct BoxState {
  bool open = false;
  int result = 0;
  HWND buttons[kMaxButtons] = {};
  int codes[kMaxButtons] = {};
  std::vector<std::string> captions;  // of the filled slots
  int focused = 0;
  int timeout = 0;
  UINT_PTR timer = 0;
  HWND box = nullptr;
  HWND text = nullptr;
  HFONT font = nullptr;
  HWND active = nullptr;      // active when the box opened
  bool disabledActive = false;
  HWND owner = nullptr;
  bool disabledOwner = false;
  Size asked{0, 0};           // what the text area last asked for
  bool askedSeen = false;
  bool closed = false;
  bool choiceMade = false;    // a button, key or the timer decided; the box may close now
  bool noClose = false;
  HICON icon = nullptr;
};
BoxState g_box;

int ButtonCount() { return static_cast<int>(g_box.captions.size()); }

// Gives the owner and the window that was active back their input, once.
void RestoreOwner() {
  if (g_box.disabledOwner && g_box.owner != g_box.active && IsWindow(g_box.owner)) EnableWindow(g_box.owner, TRUE);
  g_box.disabledOwner = false;
  if (g_box.disabledActive && IsWindow(g_box.active)) EnableWindow(g_box.active, TRUE);
  g_box.disabledActive = false;
}

void StopTimer() {
  if (g_box.timer && g_box.box) KillTimer(g_box.box, g_box.timer);
  g_box.timer = 0;
}

int FocusedSlot() {
  const HWND focus = GetFocus();
  for (int i = 0; i < ButtonCount(); ++i)
    if (g_box.buttons[i] == focus) return i;
  return -1;
}

void FocusButton(int index) {
  const int count = ButtonCount();
  if (count == 0) return;
  const int target = WrapButtonIndex(index, count);
  for (int i = 0; i < count; ++i)
    SendMessageA(g_box.buttons[i], BM_SETSTYLE, i == target ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
  SetFocus(g_box.buttons[target]);
  g_box.focused = target;
}

int CurrentSlot() {
  const int f = FocusedSlot();
  return f >= 0 ? f : g_box.focused;
}

// The first decision wins; the close request follows it.
void Choose(int code) {
  if (g_box.choiceMade) return;
  g_box.choiceMade = true;
  g_box.result = code;
  PostMessageA(g_box.box, WM_CLOSE, 0, 0);
}

// Keyboard handling of the modal loop; true when the message is consumed.
// Only messages for the box and its children are looked at: the loop also
// carries the messages of the thread's other windows.
bool FilterMessage(const MSG& m) {
  if (!g_box.box || (m.hwnd != g_box.box && !IsChild(g_box.box, m.hwnd))) return false;
  if (m.message == WM_SYSCHAR) {
    const int slot = MatchSysChar(g_box.captions, static_cast<char>(m.wParam));
    if (slot < 0) return false;
    Choose(g_box.codes[slot]);
    return true;
  }
  if (m.message != WM_KEYDOWN) return false;
  switch (m.wParam) {
    case VK_LEFT:
    case VK_UP:
      FocusButton(CurrentSlot() - 1);
      return true;
    case VK_TAB:
    case VK_RIGHT:
    case VK_DOWN:
      FocusButton(CurrentSlot() + 1);
      return true;
    case VK_RETURN: {
      const int slot = FocusedSlot();
      if (slot < 0) return false;
      Choose(g_box.codes[slot]);
      return true;
    }
    default: {
      const int slot = MatchLetterKey(g_box.captions, static_cast<unsigned>(m.wParam));
      if (slot < 0) return false;
      Choose(g_box.codes[slot]);
      return true;
    }
  }
}

void Paint(HWND w) {
  PAINTSTRUCT ps;
  const HDC dc = BeginPaint(w, &ps);
  if (!dc) return;
  RECT rc;
  GetClientRect(w, &rc);
  const int cw = rc.right, ch = rc.bottom;
  FillRect(dc, &rc, GetSysColorBrush(COLOR_WINDOW));
  {
    PenHandle dark(CreatePen(PS_SOLID, 1, GetSysColor(COLOR_3DDKSHADOW)));
    SelectedObject sel(dc, dark.get());
    MoveToEx(dc, 0, ch - 37, nullptr);
    LineTo(dc, cw, ch - 37);
  }
  {
    PenHandle white(CreatePen(PS_SOLID, 1, RGB(255, 255, 255)));
    SelectedObject sel(dc, white.get());
    MoveToEx(dc, 0, ch - 36, nullptr);
    LineTo(dc, cw, ch - 36);
  }
  RECT strip = {0, ch - 35, cw, ch};
  FillRect(dc, &strip, GetSysColorBrush(COLOR_BTNFACE));
  RECT band = {0, 0, kBandWidth, ch - 37};
  BrushHandle blue(CreateSolidBrush(RGB(0, 78, 152)));
  FillRect(dc, &band, blue.get());
  if (g_box.icon) DrawIcon(dc, 11, 20, g_box.icon);
  EndPaint(w, &ps);
}

LRESULT BoxWindowBody(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  FailOnInjectedMessage(m);
  const unsigned autoPlay = AutoPlayMessageId();
  if (autoPlay != 0 && m == autoPlay) return 1;
  switch (m) {
    case WM_CREATE:
      if (g_box.timeout > 0) g_box.timer = SetTimer(w, kTimeoutTimer, static_cast<UINT>(g_box.timeout), nullptr);
      return 0;
    case WM_PAINT:
      Paint(w);
      return 0;
    case WM_COMMAND:
      // Only a click of one of the buttons: the rich-edit area sends
      // WM_COMMAND notifications too.
      if (HIWORD(wp) == BN_CLICKED && lp != 0) {
        for (int i = 0; i < ButtonCount(); ++i)
          if (reinterpret_cast<HWND>(lp) == g_box.buttons[i]) {
            Choose(static_cast<int>(GetWindowLongPtrA(g_box.buttons[i], GWLP_USERDATA)));
            break;
          }
      }
      return 0;
    case WM_TIMER:
      if (wp == kTimeoutTimer) {
        StopTimer();
        Choose(ButtonCount() > 0 ? g_box.codes[0] : 0);
      }
      return 0;
    case WM_NOTIFY: {
      const NMHDR* h = reinterpret_cast<const NMHDR*>(lp);
      if (h && h->hwndFrom == g_box.text && h->code == EN_REQUESTRESIZE) {
        const REQRESIZE* r = reinterpret_cast<const REQRESIZE*>(lp);
        g_box.asked = {r->rc.right - r->rc.left, r->rc.bottom - r->rc.top};
        g_box.askedSeen = true;
      }
      return 0;
    }
    case WM_SYSCOMMAND:
      // A greyed close must not work when it is posted either.
      if ((wp & 0xFFF0) == SC_CLOSE && g_box.noClose) return 0;
      break;
    case WM_CLOSE:
      if (g_box.noClose && !g_box.choiceMade) return 0;
      RestoreOwner();
      if (g_box.active && IsWindow(g_box.active)) {
        SetActiveWindow(g_box.active);
        SetFocus(g_box.active);
      }
      StopTimer();
      break;
    case WM_DESTROY:
      g_box.closed = true;
      return 0;
    default:
      break;
  }
  return DefWindowProcA(w, m, wp, lp);
}

LRESULT CALLBACK BoxWindowProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  return GuardWindowProc("VelMsgBox", [&] { return BoxWindowBody(w, m, wp, lp); });
}

// The timeout of the system box used as the fallback.
int g_fallbackTimeoutCode = 0;

BOOL CALLBACK EndSystemBox(HWND w, LPARAM) {
  char cls[16] = {};
  GetClassNameA(w, cls, sizeof cls);
  if (lstrcmpA(cls, "#32770") == 0 && IsWindowVisible(w)) EndDialog(w, g_fallbackTimeoutCode);
  return TRUE;
}

void CALLBACK FallbackTimeout(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  EnumThreadWindows(GetCurrentThreadId(), EndSystemBox, 0);
}

// The system's message box with the plain text, when the own box cannot be made.
int SystemBoxFallback(HWND owner, const std::string& text, const std::string& caption, uint32_t flags, int timeout) {
  uint32_t type = flags & (kMbButtonSetMask | kMbDefButtonMask | kMbRight | kMbRtlReading);
  const uint32_t icon = flags & kMbIconMask;
  if (icon >= kMbIconHand && icon <= kMbIconAsterisk) type |= icon;
  const bool noButtons = (flags & kMbButtonSetMask) > kMbRetryCancel;
  if (noButtons) type &= ~kMbButtonSetMask;
  const std::vector<ButtonSlot> slots = ButtonSetSlots(flags);
  g_fallbackTimeoutCode = slots.empty() ? IDOK : slots[0].code;
  const UINT_PTR timer = timeout > 0 ? SetTimer(nullptr, 0, static_cast<UINT>(timeout), FallbackTimeout) : 0;
  const int r = MessageBoxA(owner && IsWindow(owner) ? owner : nullptr, text.c_str(), caption.c_str(), type);
  if (timer) KillTimer(nullptr, timer);
  return noButtons ? 0 : r;
}

// From the system folder only: a launcher runs from download folders, where a
// planted library of the same name must not be loaded.
HMODULE LoadRichEdit() {
  ScopedErrorMode quiet(SEM_NOOPENFILEERRORBOX);
  return LoadLibraryA((SystemDir(true) + kRichEditLibrary).c_str());
}

HFONT CreateBoxFont() {
  return CreateFontA(-PointsToPixels(g_font.size), 0, 0, 0, 0, FALSE, FALSE, FALSE,
                     static_cast<BYTE>(g_font.charset), OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                     DEFAULT_PITCH | FF_SWISS, g_font.face.c_str());
}

// Sizes the text area with the marked-up text in it and returns its size.
Size SizeTextArea(const MarkupText& m) {
  Size measured{0, 0};
  {
    WindowDc dc(g_box.text);
    SelectedObject sel(dc.get(), g_box.font);
    TEXTMETRICA tm = {};
    GetTextMetricsA(dc.get(), &tm);
    const int lineHeight = MessageLineHeight(tm.tmHeight, tm.tmExternalLeading, g_font.face);
    // Tabs are measured at the rich-edit area's default stops, half an inch apart.
    int tabStop = MulDiv(GetDeviceCaps(dc.get(), LOGPIXELSX), 1, 2);
    measured = MeasureMessageText(m.text, lineHeight, [&](const std::string& line) {
      if (line.empty()) return 0;
      const DWORD ext = GetTabbedTextExtentA(dc.get(), line.data(), static_cast<int>(line.size()), 1, &tabStop);
      return static_cast<int>(LOWORD(ext));
    });
  }
  const auto resize = [](int width, int height) {
    SetWindowPos(g_box.text, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  };
  Size area{measured.width + 10, measured.height};
  resize(area.width, area.height);
  if (!m.bold.empty()) {
    area.width = WidenForBold(measured, [&](int width) {
      g_box.askedSeen = false;
      resize(width, measured.height);
      SendMessageA(g_box.text, EM_REQUESTRESIZE, 0, 0);
      // No answer: take the width as fitting.
      return g_box.askedSeen ? g_box.asked : Size{width, measured.height};
    });
    resize(area.width, area.height);
  }
  return area;
}

void SetMarkedUpText(const MarkupText& m) {
  SetWindowTextA(g_box.text, m.text.c_str());
  for (const BoldRun& run : m.bold) {
    CHARRANGE range = {static_cast<LONG>(run.start), static_cast<LONG>(run.end)};
    SendMessageA(g_box.text, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
    CHARFORMATA cf = {};
    cf.cbSize = sizeof cf;
    cf.dwMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT;
    cf.dwEffects = CFE_BOLD;
    SendMessageA(g_box.text, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
  }
  CHARRANGE none = {0, 0};
  SendMessageA(g_box.text, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&none));
}

HICON ChooseIcon(uint32_t flags) {
  switch ((flags & kMbIconMask) >> 4) {
    case 1: return LoadIconA(nullptr, IDI_HAND);
    case 2: return LoadIconA(nullptr, IDI_QUESTION);
    case 3: return LoadIconA(nullptr, IDI_EXCLAMATION);
    case 4: return LoadIconA(nullptr, IDI_ASTERISK);
    default: {
      const HICON own = LoadIconA(GetModuleHandleA(nullptr), "MainIcon");
      return own ? own : LoadIconA(nullptr, IDI_APPLICATION);
    }
  }
}

bool CreateButtons(const std::string& buttonTexts, uint32_t flags, HINSTANCE instance) {
  const std::vector<ButtonSlot> slots = ButtonSetSlots(flags);
  RECT rc;
  GetClientRect(g_box.box, &rc);
  const Size client{rc.right, rc.bottom};
  const int count = static_cast<int>(slots.size());
  for (int i = 0; i < count; ++i) {
    const std::string caption = ButtonCaption(buttonTexts, slots[static_cast<size_t>(i)].captionField);
    const Rect at = ButtonPlacement(client, i, count);
    const HWND b = CreateWindowExA(0, "Button", caption.c_str(), WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, at.x, at.y,
                                   at.width, at.height, g_box.box, reinterpret_cast<HMENU>(static_cast<INT_PTR>(100 + i)),
                                   instance, nullptr);
    if (!b) return false;
    SetWindowLongPtrA(b, GWLP_USERDATA, slots[static_cast<size_t>(i)].code);
    SendMessageA(b, WM_SETFONT, reinterpret_cast<WPARAM>(g_box.font), FALSE);
    g_box.buttons[i] = b;
    g_box.codes[i] = slots[static_cast<size_t>(i)].code;
    g_box.captions.push_back(caption);
  }
  FocusButton(DefaultButtonIndex(flags));
  return true;
}

// Builds the box's windows; false when one of them cannot be made.
bool BuildBox(HWND owner, const MarkupText& m, const std::string& caption, const std::string& buttons,
              uint32_t flags, HINSTANCE instance) {
  g_box.box = CreateWindowExA(WS_EX_DLGMODALFRAME | WS_EX_TOPMOST, kBoxClass, caption.c_str(),
                              WS_VISIBLE | WS_CAPTION | WS_SYSMENU, -100, -100, 10, 10, owner, nullptr, instance,
                              nullptr);
  if (!g_box.box) return false;
  if (g_box.noClose) EnableMenuItem(GetSystemMenu(g_box.box, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);

  DWORD style = WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_READONLY | ES_WANTRETURN;
  if (flags & kMbRight) style |= ES_RIGHT;
  const DWORD exStyle = (flags & kMbRtlReading) ? WS_EX_RTLREADING : 0;
  const char* richEditClass = g_simulateMissingRichEdit ? "RICHEDIT.missing" : "RICHEDIT";
  g_box.text = CreateWindowExA(exStyle, richEditClass, "", style, 0, 0, 10, 10, g_box.box, nullptr, instance, nullptr);
  if (!g_box.text) return false;
  SendMessageA(g_box.text, EM_SETEVENTMASK, 0, ENM_REQUESTRESIZE);
  SendMessageA(g_box.text, WM_SETFONT, reinterpret_cast<WPARAM>(g_box.font), FALSE);
  SendMessageA(g_box.text, EM_SETBKGNDCOLOR, 0, static_cast<LPARAM>(GetSysColor(COLOR_WINDOW)));
  SetMarkedUpText(m);
  Size area = SizeTextArea(m);
  // A text taller than the work area scrolls, so that the box and its
  // buttons stay on the screen.
  RECT work = {};
  if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0)) work.bottom = GetSystemMetrics(SM_CYSCREEN);
  const int tallest =
      MaxTextAreaHeight(work.bottom - work.top, GetSystemMetrics(SM_CYFRAME), GetSystemMetrics(SM_CYCAPTION));
  if (area.height > tallest) {
    area.height = tallest;
    area.width += GetSystemMetrics(SM_CXVSCROLL);  // the lines keep their width beside the bar
    SetWindowLongPtrA(g_box.text, GWL_STYLE, GetWindowLongPtrA(g_box.text, GWL_STYLE) | WS_VSCROLL);
    SetWindowPos(g_box.text, nullptr, 0, 0, area.width, area.height,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  }

  const Size outer = MessageBoxSize(area, GetSystemMetrics(SM_CXFRAME), GetSystemMetrics(SM_CYFRAME),
                                    GetSystemMetrics(SM_CYCAPTION));
  const ScreenPoint at = CenterInWorkArea(outer.width, outer.height);
  SetWindowPos(g_box.box, nullptr, at.x, at.y, outer.width, outer.height, SWP_NOZORDER | SWP_SHOWWINDOW);
  RECT rc;
  GetClientRect(g_box.box, &rc);
  const Rect place = TextAreaPlacement({rc.right, rc.bottom}, area);
  MoveWindow(g_box.text, place.x, place.y, place.width, place.height, TRUE);

  g_box.icon = ChooseIcon(flags);
  return CreateButtons(buttons, flags, instance);
}

// Ends the state of the box on every path out of MarkupMessageBox.
struct BoxSession {
  ~BoxSession() {
    RestoreOwner();
    StopTimer();
    if (g_box.box && IsWindow(g_box.box)) {
      g_box.choiceMade = true;
      DestroyWindow(g_box.box);
    }
    UnregisterClassA(kBoxClass, GetModuleHandleA(nullptr));
    if (g_box.font) DeleteObject(g_box.font);
    g_box = BoxState{};
  }
};

}  // namespace

void SetMessageBoxFont(const std::string& faceName, int pointSize, int charset) {
  g_font.face = faceName;
  if (pointSize != 0) g_font.size = pointSize;
  g_font.charset = charset;
}

void SimulateMissingRichEdit(bool missing) { g_simulateMissingRichEdit = missing; }

namespace {

int RunMessageBox(HWND owner, const std::string& text, const std::string& caption, const std::string& buttons,
                  uint32_t flags, int timeoutMs) {
  if (!g_richEditLibrary) {
    const HMODULE lib = LoadRichEdit();
    if (reinterpret_cast<uintptr_t>(lib) > 32) g_richEditLibrary = lib;
  }
  // The box's own reference outlives its windows on every path.
  LibraryHandle boxReference(LoadRichEdit());
  g_box = BoxState{};
  g_box.open = true;
  BoxSession session;
  const MarkupText m = ParseMarkup(text);

  g_box.owner = owner;
  g_box.active = GetActiveWindow();
  if (g_box.active) g_box.disabledActive = !EnableWindow(g_box.active, FALSE);
  if (owner && owner != g_box.active && IsWindow(owner)) g_box.disabledOwner = !EnableWindow(owner, FALSE);
  g_box.timeout = timeoutMs;
  g_box.noClose = (flags & MsgBoxNoClose) != 0;
  g_box.font = CreateBoxFont();

  const HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSA wc = {};
  wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
  wc.lpfnWndProc = BoxWindowProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
  wc.lpszClassName = kBoxClass;
  const bool registered = RegisterClassA(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;

  if (!registered || !BuildBox(owner, m, caption, buttons, flags, instance)) {
    // Without its windows the box would never end: show the system's box.
    RestoreOwner();
    if (g_box.box) {
      g_box.choiceMade = true;
      DestroyWindow(g_box.box);
      g_box.box = nullptr;
    }
    StopTimer();
    return SystemBoxFallback(owner, m.text, caption, flags, timeoutMs);
  }

  bool quit = false;
  WPARAM quitCode = 0;
  while (!g_box.closed) {
    MSG msg;
    const BOOL got = GetMessageA(&msg, nullptr, 0, 0);
    if (got == 0 || got == -1) {
      // A quit request ends the box without a choice and goes on to the outer loop.
      quit = got == 0;
      quitCode = msg.wParam;
      break;
    }
    bool consumed = false;
    try {
      consumed = FilterMessage(msg);
    } catch (...) {
      ReportCurrentException("MarkupMessageBox");
    }
    if (!consumed) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  const int result = g_box.closed ? g_box.result : 0;
  if (quit) PostQuitMessage(static_cast<int>(quitCode));
  return result;
}

}  // namespace

int MarkupMessageBox(HWND owner, const std::string& text, const std::string& caption, const std::string& buttons,
                     uint32_t flags, int timeoutMs) {
  if (g_box.open) return 0;  // one box at a time
  // The box always answers with a result code; a failure while it is built
  // (out of memory) ends it as closed without a button.
  try {
    return RunMessageBox(owner, text, caption, buttons, flags, timeoutMs);
  } catch (...) {
    ReportCurrentException("MarkupMessageBox");
    return 0;
  }
}
