// The message box's windows, driven from inside the process: a thread timer
// runs while the box's own loop dispatches, looks at the box and acts on it.
#include "ui/VelMsgBox.h"

#include <windows.h>
#include <richedit.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/Utils.h"
#include "common/VelDebug.h"
#include "common/WndProcGuard_win.h"

namespace {

// The visible top-level window of a class that belongs to this thread.
HWND ThreadWindow(const char* cls) {
  // The callback is a capture-free lambda so it converts to a function pointer. The class wanted
  // and the result travel through LPARAM instead.
  struct Find {
    const char* cls;
    HWND found;
  } f = {cls, nullptr};
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND w, LPARAM lp) -> BOOL {
        auto* find = reinterpret_cast<Find*>(lp);
        char name[64] = {};
        GetClassNameA(w, name, sizeof name);
        if (lstrcmpA(name, find->cls) == 0 && IsWindowVisible(w)) {
          find->found = w;
          // FALSE stops the enumeration at the first visible match.
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&f));
  return f.found;
}

// The timer callback takes no user data, so RunBox hands the action and the class over through
// these globals. This only works with one box test running at a time.
std::function<void(HWND)> g_act;
std::string g_actClass;

// Runs on every 30 ms tick, dispatched by the box's own message loop, until the box window exists.
void CALLBACK ActOnBox(HWND, UINT, UINT_PTR id, DWORD) {
  const HWND box = ThreadWindow(g_actClass.c_str());
  if (!box) return;  // not open yet: the timer comes again
  // The timer is killed and the action moved out before it runs, so the action runs exactly once,
  // even if it pumps messages itself.
  KillTimer(nullptr, id);
  auto act = std::move(g_act);
  g_act = nullptr;
  if (act) act(box);
}

// Opens a box and calls act with it once it is open; the timeout (10 s by
// default) keeps a broken test from hanging.
int RunBox(const std::function<void(HWND)>& act, const std::string& text, const std::string& buttons,
           uint32_t flags, int timeout = 10000, HWND owner = nullptr, const char* cls = "VelMsgBox") {
  g_act = act;
  g_actClass = cls;
  // A thread timer with no window arrives as WM_TIMER through whatever loop dispatches on this
  // thread, here the loop inside MarkupMessageBox.
  const UINT_PTR timer = SetTimer(nullptr, 0, 30, ActOnBox);
  const int r = MarkupMessageBox(owner, text, "Caption", buttons, flags, timeout);
  // This runs even when the action never ran, as with a null action or a timeout.
  KillTimer(nullptr, timer);
  g_act = nullptr;
  // Let the close finish in the queue.
  MSG m;
  // Leftover messages are dispatched after the box returns. A WM_QUIT met here is posted again and
  // stops the draining, so tests that post a quit still find it.
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(m.wParam));
      break;
    }
    DispatchMessageA(&m);
  }
  return r;
}

HWND TextArea(HWND box) { return FindWindowExA(box, nullptr, "RICHEDIT", nullptr); }

std::vector<HWND> Buttons(HWND box) {
  std::vector<HWND> out;
  // FindWindowExA walks the box's "Button" children in child order, which is the order the tests
  // index.
  for (HWND b = FindWindowExA(box, nullptr, "Button", nullptr); b; b = FindWindowExA(box, b, "Button", nullptr))
    out.push_back(b);
  return out;
}

std::string Text(HWND w) {
  char buf[1024] = {};
  GetWindowTextA(w, buf, sizeof buf);
  return buf;
}

// Selects the range and reads the selection's format. Bold counts only when the mask says bold is
// uniform across the range and the effect is set, so a mixed range reads as not bold.
bool IsBold(HWND text, LONG from, LONG to) {
  CHARRANGE r = {from, to};
  SendMessageA(text, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&r));
  CHARFORMATA cf = {};
  cf.cbSize = sizeof cf;
  SendMessageA(text, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
  return (cf.dwMask & CFM_BOLD) && (cf.dwEffects & CFE_BOLD);
}

void Click(HWND button) { SendMessageA(button, BM_CLICK, 0, 0); }

// Goes to the focused window, or to the box when nothing has focus. lParam 1 is a repeat count of
// one.
void Key(HWND box, WPARAM key) { PostMessageA(GetFocus() ? GetFocus() : box, WM_KEYDOWN, key, 1); }

TEST(VelMsgBox, ShowsTextBoldRunsAndButtonsAndReturnsTheClickedCode) {
  std::string text;
  bool headerBold = false, bodyBold = true, laterBold = false;
  std::vector<std::string> captions;
  const int r = RunBox(
      [&](HWND box) {
        const HWND t = TextArea(box);
        text = Text(t);
        headerBold = IsBold(t, 0, 5);
        // After "ERROR" (offsets 0 to 5) and two CR LF pairs (5 to 9), "Disk" spans offsets 9 to
        // 13. After "Disk full" and one more CR LF, "now" spans 20 to 23.
        bodyBold = IsBold(t, 9, 13);
        laterBold = IsBold(t, 20, 23);  // after three CR LF: offsets count each as two
        for (HWND b : Buttons(box)) captions.push_back(Text(b));
        // The button string lists captions for OK, Cancel, Yes and No, and the flags pick Yes, No
        // and Cancel. Index 1 is therefore "&Nao", and clicking it returns kIdNo.
        Click(Buttons(box).at(1));
      },
      "<<b>ERROR</b><P><P>Disk full<P><B>now</B>", "|&OK|&Cancel|&Sim|&Nao|", kMbYesNoCancel);
  EXPECT_EQ(text, "ERROR\r\n\r\nDisk full\r\nnow");
  EXPECT_TRUE(headerBold);
  EXPECT_FALSE(bodyBold);
  EXPECT_TRUE(laterBold);
  EXPECT_EQ(captions, (std::vector<std::string>{"&Sim", "&Nao", "&Cancel"}));
  EXPECT_EQ(r, kIdNo);
}

// 0x100 and 0x200 pick the second or third button as default, and the index wraps by the button
// count. For example, Yes/No with 0x200 asks for index 2, and 2 mod 2 focuses button 0.
TEST(VelMsgBox, DefaultButtonIsFocusedModuloTheCount) {
  const struct {
    uint32_t flags;
    int focused;
  } cases[] = {{kMbYesNoCancel | 0x200, 2}, {kMbYesNo | 0x200, 0}, {kMbOkCancel | 0x100, 1}, {kMbOk, 0}};
  for (const auto& c : cases) {
    int focused = -1;
    bool isDefault = false;
    RunBox(
        [&](HWND box) {
          const std::vector<HWND> b = Buttons(box);
          for (size_t i = 0; i < b.size(); ++i)
            if (GetFocus() == b[i]) focused = static_cast<int>(i);
          // The low four style bits hold the button type. The focused button must also be the
          // default push button.
          isDefault = (GetWindowLongA(b.at(static_cast<size_t>(focused < 0 ? 0 : focused)), GWL_STYLE) & 0xF) ==
                      BS_DEFPUSHBUTTON;
          Click(b.at(0));
        },
        "x", "", c.flags);
    EXPECT_EQ(focused, c.focused) << c.flags;
    EXPECT_TRUE(isDefault) << c.flags;
  }
}

TEST(VelMsgBox, KeyboardChoosesByLetterAltCharacterAndEnter) {
  // Captions for all seven codes, so every Abort/Retry/Ignore button has a letter.
  const char* kAri = "|&OK|&Cancel|&Yes|&No|&Abort|&Retry|&Ignore|";
  const struct {
    const char* name;
    std::function<void(HWND)> act;
    int want;
  } cases[] = {
      {"letter", [](HWND box) { Key(box, 'R'); }, kIdRetry},
      {"alt character", [](HWND box) { PostMessageA(box, WM_SYSCHAR, 'i', 1 << 29); }, kIdIgnore},
      {"enter on the focused button", [](HWND box) { Key(box, VK_RETURN); }, kIdAbort},
      {"right then enter", [](HWND box) { Key(box, VK_RIGHT); Key(box, VK_RETURN); }, kIdRetry},
      {"left wraps to the last", [](HWND box) { Key(box, VK_LEFT); Key(box, VK_RETURN); }, kIdIgnore},
      {"tab", [](HWND box) { Key(box, VK_TAB); Key(box, VK_TAB); Key(box, VK_RETURN); }, kIdIgnore},
      // Keypad 1 and F3 have the codes of 'a' and 'r'; they are no letters. Escape means nothing.
      {"keypad and escape do nothing", [](HWND box) { Key(box, 0x61); Key(box, 0x72); Key(box, VK_ESCAPE); Key(box, 'I'); }, kIdIgnore},
  };
  // Each case opens a fresh box. If the keys did nothing, the timeout would pick the first button,
  // kIdAbort, which differs from every expected answer except the plain Enter case.
  for (const auto& c : cases) EXPECT_EQ(RunBox(c.act, "x", kAri, kMbAbortRetryIgnore), c.want) << c.name;
}

TEST(VelMsgBox, CommandsOtherThanAButtonClickAreIgnored) {
  int afterNotify = -1;
  const int r = RunBox(
      [&](HWND box) {
        const HWND t = TextArea(box);
        // A notification from the text area, a "click" coming from the text area, and id 100 with
        // no control must all leave the box open. Draining afterwards lets any posted effect show.
        SendMessageA(box, WM_COMMAND, MAKEWPARAM(0, EN_SETFOCUS), reinterpret_cast<LPARAM>(t));
        SendMessageA(box, WM_COMMAND, MAKEWPARAM(0, BN_CLICKED), reinterpret_cast<LPARAM>(t));
        SendMessageA(box, WM_COMMAND, MAKEWPARAM(100, BN_CLICKED), 0);
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
        afterNotify = IsWindow(box) ? 1 : 0;
        Click(Buttons(box).at(0));
      },
      "click me", "", kMbOkCancel);
  EXPECT_EQ(afterNotify, 1);
  EXPECT_EQ(r, kIdOk);
}

TEST(VelMsgBox, CloseCommandGivesZeroAndIsIgnoredWhenGreyed) {
  // Closing a normal box from the system menu returns 0.
  EXPECT_EQ(RunBox([](HWND box) { PostMessageA(box, WM_SYSCOMMAND, SC_CLOSE, 0); }, "x", "", kMbYesNo), 0);

  UINT menuState = 0;
  bool stillOpen = false;
  const int r = RunBox(
      [&](HWND box) {
        // With MsgBoxNoClose, the system menu's close item is greyed, and both SC_CLOSE and
        // WM_CLOSE are ignored until 'N' picks No.
        menuState = GetMenuState(GetSystemMenu(box, FALSE), SC_CLOSE, MF_BYCOMMAND);
        PostMessageA(box, WM_SYSCOMMAND, SC_CLOSE, 0);
        PostMessageA(box, WM_CLOSE, 0, 0);
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
        stillOpen = IsWindow(box) != FALSE;
        Key(box, 'N');
      },
      "x", kDefaultButtonTexts, kMbYesNo | MsgBoxNoClose);
  EXPECT_TRUE(menuState & MF_GRAYED);
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(r, kIdNo);
}

TEST(VelMsgBox, TimeoutChoosesTheFirstButton) {
  // With no action, the 200 ms timeout picks the first button. A box without buttons times out
  // with 0.
  EXPECT_EQ(RunBox(nullptr, "x", "", kMbYesNo, 200), kIdYes);
  EXPECT_EQ(RunBox(nullptr, "x", "", 6, 200), 0);  // no buttons
}

TEST(VelMsgBox, ASecondBoxWhileOneIsOpenIsRefused) {
  int second = -1;
  const int r = RunBox(
      [&](HWND box) {
        // A nested call made inside the first box's loop is refused with 0. Its 100 ms timeout
        // bounds the wait if it were opened.
        second = MarkupMessageBox(nullptr, "second", "Second", "", kMbOk, 100);
        Click(Buttons(box).at(0));
      },
      "first", "", kMbOk);
  EXPECT_EQ(second, 0);
  EXPECT_EQ(r, kIdOk);
}

TEST(VelMsgBox, EveryBoxStartsWithFreshState) {
  // Three buttons, then one: the old slots must not answer the letter of the old third button.
  EXPECT_EQ(RunBox([](HWND box) { Click(Buttons(box).at(2)); }, "x", kDefaultButtonTexts, kMbYesNoCancel), kIdCancel);
  size_t count = 0;
  // The one-button box has only OK. 'C' and 'Y' belonged to the previous box, so neither may close
  // it, and only the close command ends it with 0.
  EXPECT_EQ(RunBox(
                [&](HWND box) {
                  count = Buttons(box).size();
                  Key(box, 'C');
                  Key(box, 'Y');
                  PostMessageA(box, WM_SYSCOMMAND, SC_CLOSE, 0);
                },
                "x", kDefaultButtonTexts, kMbOk),
            0);
  EXPECT_EQ(count, 1u);
}

TEST(VelMsgBox, OwnerIsDisabledWhileOpenAndEnabledAfter) {
  const HWND owner = CreateWindowExA(0, "STATIC", "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 100, nullptr,
                                     nullptr, GetModuleHandleA(nullptr), nullptr);
  ASSERT_TRUE(owner);
  SetActiveWindow(owner);
  bool disabledWhileOpen = false;
  HWND ownerOfBox = nullptr;
  RunBox(
      [&](HWND box) {
        // The owner is disabled while the box is open, owns the box, and is enabled again once the
        // box returns.
        disabledWhileOpen = !IsWindowEnabled(owner);
        ownerOfBox = GetWindow(box, GW_OWNER);
        Click(Buttons(box).at(0));
      },
      "x", "", kMbOk, 10000, owner);
  EXPECT_TRUE(disabledWhileOpen);
  EXPECT_EQ(ownerOfBox, owner);
  EXPECT_TRUE(IsWindowEnabled(owner));
  DestroyWindow(owner);
}

TEST(VelMsgBox, AQuitRequestEndsTheBoxAndIsPostedAgain) {
  // A quit posted inside the box ends it with 0, the same exit code is queued again, and the box
  // window is gone.
  const int r = RunBox([](HWND) { PostQuitMessage(5); }, "x", "", kMbOk);
  MSG m;
  const bool requeued = PeekMessageA(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE;
  EXPECT_EQ(r, 0);
  ASSERT_TRUE(requeued);
  EXPECT_EQ(m.wParam, 5u);
  EXPECT_FALSE(ThreadWindow("VelMsgBox"));
}

TEST(VelMsgBox, WithoutRichEditTheSystemBoxShowsThePlainText) {
  const HWND owner = CreateWindowExA(0, "STATIC", "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 100, nullptr,
                                     nullptr, GetModuleHandleA(nullptr), nullptr);
  SetActiveWindow(owner);
  // With rich edit unavailable, the system dialog class "#32770" is shown instead. The test reads
  // its text from control 0xFFFF and closes it with EndDialog.
  SimulateMissingRichEdit(true);
  std::string shown;
  const int r = RunBox(
      [&](HWND dlg) {
        shown = Text(GetDlgItem(dlg, 0xFFFF));
        EndDialog(dlg, IDNO);
      },
      "<b>Bold</b><P>text", "", kMbYesNo, 10000, owner, "#32770");
  // The timeout works there too.
  const int timedOut = RunBox(nullptr, "x", "", kMbYesNo, 200, owner, "#32770");
  SimulateMissingRichEdit(false);
  // The markup is turned into plain text, with "<P>" becoming CR LF.
  EXPECT_EQ(shown, "Bold\r\ntext");
  EXPECT_EQ(r, kIdNo);
  EXPECT_EQ(timedOut, kIdYes);
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_FALSE(ThreadWindow("VelMsgBox"));
  DestroyWindow(owner);
  // And the next box is the own one again.
  EXPECT_EQ(RunBox([](HWND box) { Click(Buttons(box).at(0)); }, "x", "", kMbOk), kIdOk);
}

TEST(VelMsgBox, SizesAndRightToLeft) {
  RECT boxRect = {}, textRect = {}, client = {};
  LONG style = 0, exStyle = 0;
  RunBox(
      [&](HWND box) {
        GetWindowRect(box, &boxRect);
        GetClientRect(box, &client);
        const HWND t = TextArea(box);
        GetWindowRect(t, &textRect);
        // Converts the text area's two screen corners into the box's client coordinates, so they
        // can be compared with TextAreaPlacement.
        MapWindowPoints(nullptr, box, reinterpret_cast<POINT*>(&textRect), 2);
        style = GetWindowLongA(t, GWL_STYLE);
        exStyle = GetWindowLongA(t, GWL_EXSTYLE);
        Click(Buttons(box).at(0));
      },
      "", "", kMbOk | kMbRight | kMbRtlReading);
  EXPECT_EQ(boxRect.right - boxRect.left, 360);  // an empty text: the minimum width
  const Size text{textRect.right - textRect.left, 0};
  // The expected placement is recomputed from the client size and the measured text width, and
  // only its left edge is compared.
  const Rect want = TextAreaPlacement({client.right, client.bottom}, {text.width, 0});
  EXPECT_EQ(textRect.left, want.x);
  EXPECT_TRUE(style & ES_RIGHT);
  EXPECT_TRUE(exStyle & WS_EX_RTLREADING);
}

TEST(VelMsgBox, ATextTallerThanTheWorkAreaScrollsInABoxThatStaysOnTheScreen) {
  std::string text;
  // 400 lines give a text far taller than any work area.
  for (int i = 0; i < 400; ++i) text += "Line " + std::to_string(i) + "<P>";
  RECT boxRect = {};
  LONG style = 0;
  // Asks for the range and the page. The scrolling check holds when the range is longer than one
  // page.
  SCROLLINFO scroll = {sizeof scroll, SIF_RANGE | SIF_PAGE};
  BOOL scrolls = FALSE;
  const int r = RunBox(
      [&](HWND box) {
        GetWindowRect(box, &boxRect);
        const HWND t = TextArea(box);
        style = GetWindowLongA(t, GWL_STYLE);
        scrolls = GetScrollInfo(t, SB_VERT, &scroll);
        Click(Buttons(box).at(0));
      },
      text, "", kMbOk);
  EXPECT_EQ(r, IDOK);
  RECT work = {};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  // The box stays inside the work area, and its text area gets a vertical scroll bar instead.
  EXPECT_GE(boxRect.top, work.top);
  EXPECT_LE(boxRect.bottom, work.bottom);
  EXPECT_TRUE(style & WS_VSCROLL);
  EXPECT_TRUE(scrolls);
  EXPECT_GT(scroll.nMax - scroll.nMin + 1, static_cast<int>(scroll.nPage)) << "the text does not scroll";
}

TEST(VelMsgBox, AnswersTheAutoPlayMessageWhileItIsRegistered) {
  SetAutoPlaySuppression(true);
  LRESULT answer = 0;
  RunBox(
      [&](HWND box) {
        // While suppression is registered, the box answers the auto-play message with 1.
        answer = SendMessageA(box, AutoPlayMessageId(), 0, 0);
        Click(Buttons(box).at(0));
      },
      "x", "", kMbOk);
  SetAutoPlaySuppression(false);
  EXPECT_EQ(answer, 1);
}

}  // namespace

// The 32 x 32 pixels at (11, 20) of a window's client area.
std::vector<COLORREF> IconPixels(HDC from) {
  // Reads 1024 pixels row by row: x from 11 to 42, y from 20 to 51.
  std::vector<COLORREF> px;
  for (int y = 20; y < 52; ++y)
    for (int x = 11; x < 43; ++x) px.push_back(GetPixel(from, x, y));
  return px;
}

TEST(VelMsgBox, DrawsTheIconOfTheFlagsOnTheBand) {
  const struct {
    uint32_t flags;
    LPCSTR icon;
  } cases[] = {{kMbIconHand, IDI_HAND},           {kMbIconQuestion, IDI_QUESTION},
               {kMbIconExclamation, IDI_EXCLAMATION}, {kMbIconAsterisk, IDI_ASTERISK},
               {0x50, IDI_APPLICATION}};  // not a system icon: the program's own (none here)
  // For each icon flag, the box's pixels at the icon spot are compared with a reference. The
  // reference draws the same system icon with DrawIcon onto the band colour at the same spot.
  for (const auto& c : cases) {
    std::vector<COLORREF> shown, band;
    RunBox(
        [&](HWND box) {
          // Forces the paint to finish before pixels are read.
          UpdateWindow(box);
          const HDC dc = GetDC(box);
          shown = IconPixels(dc);
          band.push_back(GetPixel(dc, 5, 5));
          ReleaseDC(box, dc);
          Click(Buttons(box).at(0));
        },
        "x", "", c.flags);
    const HDC screen = GetDC(nullptr);
    const HDC mem = CreateCompatibleDC(screen);
    // The reference is built off-screen in a 64 x 64 bitmap of the screen's format, so colours
    // compare like for like.
    const HBITMAP bmp = CreateCompatibleBitmap(screen, 64, 64);
    const HGDIOBJ old = SelectObject(mem, bmp);
    RECT all = {0, 0, 64, 64};
    const HBRUSH blue = CreateSolidBrush(RGB(0, 78, 152));
    FillRect(mem, &all, blue);
    DrawIcon(mem, 11, 20, LoadIconA(nullptr, c.icon));
    const std::vector<COLORREF> want = IconPixels(mem);
    // The original bitmap is selected back before the new one is deleted.
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteObject(blue);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    EXPECT_EQ(band.at(0), RGB(0, 78, 152)) << c.flags;
    // EXPECT_TRUE keeps a mismatch from printing all 1024 values.
    EXPECT_TRUE(shown == want) << c.flags;
  }
}

namespace {

// Collects the debug channel's lines while it lives.
class ChannelCapture {
 public:
  // Installs its own delivery on construction, appending each piece to text, and restores the
  // previous delivery on destruction.
  ChannelCapture() : previous_(SetDebugChannelDelivery([this](const std::string& piece) { text += piece; })) {}
  ~ChannelCapture() { SetDebugChannelDelivery(previous_); }
  std::string text;

 private:
  DebugDelivery previous_;
};

}  // namespace

TEST(VelMsgBox, AnExceptionInTheBoxProcedureIsReportedAndTheBoxGoesOn) {
  const UINT failing = WM_APP + 17;
  ChannelCapture channel;
  // Makes the box procedure throw on this message. It is reset to 0 before the checks, so later
  // boxes are unaffected.
  InjectedFailureMessage() = failing;
  LRESULT answer = -1;
  const int r = RunBox(
      [&](HWND box) {
        answer = SendMessageA(box, failing, 0, 0);  // the body throws
        // The box keeps running after the failure. The second button is Cancel, so the result is
        // IDCANCEL.
        Click(Buttons(box)[1]);
      },
      "text", "", kMbOkCancel);
  InjectedFailureMessage() = 0;
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(r, IDCANCEL);
  EXPECT_NE(channel.text.find(" --- VelMsgBox() --- injected failure"), std::string::npos) << channel.text;
}
