// UiDriver: answers the launcher's message boxes for the end-to-end tests, so
// that no test ever waits for a person.
//
//   UiDriver [--wait MS] [--class NAME] COMMAND [ARG] [COMMAND [ARG] ...]
//
// It finds the open box (a visible top-level window of class "VelMsgBox", or
// of the system's dialog class "#32770" as shown by the fallback; --class
// picks one), waits up to --wait ms (default 15000) for it to appear and to
// be ready, then runs the commands in order:
//   show            one line of JSON: class, caption, text, buttons (caption,
//                   default, focused), the text area's right/rtl styles, the
//                   box and text rectangles, the owner and whether it is enabled
//   press N         clicks the button of slot N (0 = leftmost)
//   press-caption T clicks the button whose caption, without '&', is T
//   key X           presses a key: a letter, or a key code such as 0x61
//   alt X           Alt+X (a character)
//   enter | escape | tab | left | right    presses that key
//   close           the window's close command (as the title-bar button)
//   command CODE    sends WM_COMMAND with notification CODE from the text area
//   sleep MS        waits
//   gone            waits (--wait) until the box has gone
// Exit codes: 0 done, 2 bad arguments, 3 no box (or it did not go), 4 the
// command could not be carried out.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

DWORD g_wait = 15000;
std::string g_class;  // empty: either class

std::string ClassOf(HWND w) {
  char name[64] = {};
  GetClassNameA(w, name, sizeof name);
  return name;
}

bool Wanted(HWND w) {
  if (!IsWindowVisible(w)) return false;
  const std::string c = ClassOf(w);
  return g_class.empty() ? (c == "VelMsgBox" || c == "#32770") : c == g_class;
}

BOOL CALLBACK FindBox(HWND w, LPARAM lp) {
  auto* found = reinterpret_cast<std::vector<HWND>*>(lp);
  if (Wanted(w)) found->push_back(w);
  return TRUE;
}

HWND FindOpenBox() {
  std::vector<HWND> found;
  EnumWindows(FindBox, reinterpret_cast<LPARAM>(&found));
  // The launcher's own box first.
  for (HWND w : found)
    if (ClassOf(w) == "VelMsgBox") return w;
  return found.empty() ? nullptr : found.front();
}

// Ready: its thread answers messages (so it is in its loop) and it has been
// moved to its place.
bool Ready(HWND w) {
  DWORD_PTR ignored = 0;
  if (!SendMessageTimeoutA(w, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 2000, &ignored)) return false;
  RECT rc;
  return GetWindowRect(w, &rc) && rc.right - rc.left > 10;
}

HWND WaitForBox() {
  const DWORD start = GetTickCount();
  for (;;) {
    HWND w = FindOpenBox();
    if (w && Ready(w)) return w;
    if (GetTickCount() - start > g_wait) return nullptr;
    Sleep(50);
  }
}

std::vector<HWND> Children(HWND box, const char* cls) {
  std::vector<HWND> out;
  for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    if (_stricmp(ClassOf(c).c_str(), cls) == 0) out.push_back(c);
  return out;
}

// Buttons from left to right.
std::vector<HWND> Buttons(HWND box) {
  std::vector<HWND> b = Children(box, "Button");
  std::sort(b.begin(), b.end(), [](HWND x, HWND y) {
    RECT a, c;
    GetWindowRect(x, &a);
    GetWindowRect(y, &c);
    return a.left < c.left;
  });
  return b;
}

HWND TextArea(HWND box) {
  std::vector<HWND> t = Children(box, "RICHEDIT");
  if (t.empty()) t = Children(box, "Static");
  for (HWND s : t)
    if (GetWindowTextLengthW(s) > 0 || t.size() == 1) return s;
  return t.empty() ? nullptr : t.front();
}

std::wstring TextOf(HWND w) {
  if (!w) return std::wstring();
  DWORD_PTR len = 0;
  SendMessageTimeoutW(w, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000, &len);
  std::wstring s(len + 1, L'\0');
  DWORD_PTR got = 0;
  SendMessageTimeoutW(w, WM_GETTEXT, len + 1, reinterpret_cast<LPARAM>(&s[0]), SMTO_ABORTIFHUNG, 2000, &got);
  s.resize(got);
  return s;
}

std::string Json(const std::wstring& s) {
  std::string out = "\"";
  for (wchar_t c : s) {
    if (c == L'"' || c == L'\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
      out += buf;
    }
  }
  return out + "\"";
}

std::string RectJson(HWND w) {
  RECT rc = {};
  GetWindowRect(w, &rc);
  char buf[96];
  std::snprintf(buf, sizeof buf, "[%ld, %ld, %ld, %ld]", rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
  return buf;
}

HWND FocusOf(HWND box) {
  GUITHREADINFO gi = {};
  gi.cbSize = sizeof gi;
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(box, nullptr), &gi)) return nullptr;
  return gi.hwndFocus;
}

void Show(HWND box) {
  const HWND text = TextArea(box);
  const HWND focus = FocusOf(box);
  const HWND owner = GetWindow(box, GW_OWNER);
  const std::string cls = ClassOf(box);
  std::string j = "{\"class\": " + Json(std::wstring(cls.begin(), cls.end()));
  wchar_t caption[512] = {};
  GetWindowTextW(box, caption, 512);
  j += ", \"caption\": " + Json(caption);
  j += ", \"text\": " + Json(TextOf(text));
  j += ", \"buttons\": [";
  bool first = true;
  for (HWND b : Buttons(box)) {
    const LONG style = GetWindowLongA(b, GWL_STYLE);
    j += first ? "" : ", ";
    first = false;
    j += "{\"caption\": " + Json(TextOf(b)) + ", \"default\": " +
         ((style & 0xF) == BS_DEFPUSHBUTTON ? "true" : "false") + ", \"focused\": " + (b == focus ? "true" : "false") +
         ", \"rect\": " + RectJson(b) + "}";
  }
  j += "]";
  if (text) {
    j += std::string(", \"right\": ") + ((GetWindowLongA(text, GWL_STYLE) & ES_RIGHT) ? "true" : "false");
    j += std::string(", \"rtl\": ") + ((GetWindowLongA(text, GWL_EXSTYLE) & WS_EX_RTLREADING) ? "true" : "false");
    j += ", \"text_rect\": " + RectJson(text);
  }
  j += ", \"rect\": " + RectJson(box);
  j += std::string(", \"topmost\": ") + ((GetWindowLongA(box, GWL_EXSTYLE) & WS_EX_TOPMOST) ? "true" : "false");
  char handle[32];
  std::snprintf(handle, sizeof handle, "%llu", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(owner)));
  j += std::string(", \"owner\": ") + handle;
  j += std::string(", \"owner_enabled\": ") + (owner && IsWindowEnabled(owner) ? "true" : "false");
  j += "}";
  std::printf("%s\n", j.c_str());
}

std::wstring WithoutAmpersand(const std::wstring& s) {
  std::wstring r;
  for (wchar_t c : s)
    if (c != L'&') r += c;
  return r;
}

bool Click(HWND button) {
  DWORD_PTR ignored = 0;
  return SendMessageTimeoutA(button, BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 5000, &ignored) != 0;
}

// A key as a person's press reaches the box: to its focused window.
bool PostKey(HWND box, UINT message, WPARAM key) {
  HWND target = FocusOf(box);
  if (!target || (target != box && !IsChild(box, target))) target = box;
  const UINT scan = MapVirtualKeyA(static_cast<UINT>(key), 0);
  LPARAM lp = 1 | (static_cast<LPARAM>(scan) << 16);
  if (message == WM_SYSCHAR) lp |= 1 << 29;  // Alt held
  return PostMessageA(target, message, key, lp) != 0;
}

bool WaitGone(HWND box) {
  const DWORD start = GetTickCount();
  while (IsWindow(box) && IsWindowVisible(box)) {
    if (GetTickCount() - start > g_wait) return false;
    Sleep(50);
  }
  return true;
}

int Usage() {
  std::fprintf(stderr, "usage: UiDriver [--wait MS] [--class NAME] show|press N|press-caption T|key X|alt X|"
                       "enter|escape|tab|left|right|close|command CODE|sleep MS|gone ...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  int i = 1;
  for (; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--wait") g_wait = static_cast<DWORD>(std::strtoul(argv[i + 1], nullptr, 0));
    else if (a == "--class") g_class = argv[i + 1];
    else break;
  }
  if (i >= argc) return Usage();
  HWND box = WaitForBox();
  if (!box) {
    std::fprintf(stderr, "UiDriver: no message box appeared within %lu ms\n", static_cast<unsigned long>(g_wait));
    return 3;
  }
  for (; i < argc; ++i) {
    const std::string c = argv[i];
    const bool hasArg = i + 1 < argc;
    bool ok = true;
    if (c == "show") {
      Show(box);
    } else if (c == "press" && hasArg) {
      const std::vector<HWND> b = Buttons(box);
      const size_t n = std::strtoul(argv[++i], nullptr, 0);
      ok = n < b.size() && Click(b[n]);
    } else if (c == "press-caption" && hasArg) {
      const std::string want = argv[++i];
      const std::wstring w(want.begin(), want.end());
      ok = false;
      for (HWND b : Buttons(box))
        if (_wcsicmp(WithoutAmpersand(TextOf(b)).c_str(), w.c_str()) == 0) {
          ok = Click(b);
          break;
        }
    } else if (c == "key" && hasArg) {
      const std::string k = argv[++i];
      WPARAM key = k.size() == 1 ? static_cast<WPARAM>(static_cast<unsigned char>(k[0])) : std::strtoul(k.c_str(), nullptr, 0);
      if (k.size() == 1 && key >= 'a' && key <= 'z') key -= 'a' - 'A';
      ok = PostKey(box, WM_KEYDOWN, key);
    } else if (c == "alt" && hasArg) {
      ok = PostKey(box, WM_SYSCHAR, static_cast<unsigned char>(argv[++i][0]));
    } else if (c == "enter" || c == "escape" || c == "tab" || c == "left" || c == "right") {
      const WPARAM key = c == "enter" ? VK_RETURN : c == "escape" ? VK_ESCAPE : c == "tab" ? VK_TAB : c == "left" ? VK_LEFT : VK_RIGHT;
      ok = PostKey(box, WM_KEYDOWN, key);
    } else if (c == "close") {
      ok = PostMessageA(box, WM_SYSCOMMAND, SC_CLOSE, 0) != 0;
    } else if (c == "command" && hasArg) {
      const HWND text = TextArea(box);
      const WORD code = static_cast<WORD>(std::strtoul(argv[++i], nullptr, 0));
      DWORD_PTR ignored = 0;
      ok = text && SendMessageTimeoutA(box, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(text), code),
                                       reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000, &ignored);
    } else if (c == "sleep" && hasArg) {
      Sleep(static_cast<DWORD>(std::strtoul(argv[++i], nullptr, 0)));
    } else if (c == "gone") {
      if (!WaitGone(box)) {
        std::fprintf(stderr, "UiDriver: the box is still open after %lu ms\n", static_cast<unsigned long>(g_wait));
        return 3;
      }
    } else {
      return Usage();
    }
    if (!ok) {
      std::fprintf(stderr, "UiDriver: %s failed\n", c.c_str());
      return 4;
    }
  }
  return 0;
}
