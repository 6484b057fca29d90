#include "ui/Markup.h"

#include <algorithm>
#include <set>

#include "common/VelSUB.h"
#include "ui/LangStrings.h"

const char kDefaultButtonTexts[] = "|&OK|&Cancel|&Yes|&No|&Abort|&Retry|&Ignore|";
const char kDefaultTitles[] = "|Error|Attention|Confirm|";

namespace {

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string UpperAscii(std::string s) {
  for (char& c : s) c = Upper(c);
  return s;
}

// Position of the first occurrence of tag at or after from, ASCII letter case ignored.
size_t FindNoCase(const std::string& s, const char* tag, size_t from = 0) {
  const size_t n = std::char_traits<char>::length(tag);
  if (s.size() < n) return std::string::npos;
  for (size_t i = from; i + n <= s.size(); ++i) {
    size_t k = 0;
    while (k < n && Upper(s[i + k]) == Upper(tag[k])) ++k;
    if (k == n) return i;
  }
  return std::string::npos;
}

// One pass from left to right; what was inserted is never looked at again.
std::string ReplaceAll(const std::string& s, const char* what, const char* with, bool ignoreCase) {
  const size_t n = std::char_traits<char>::length(what);
  std::string out;
  size_t at = 0;
  for (;;) {
    const size_t hit = ignoreCase ? FindNoCase(s, what, at) : s.find(what, at);
    if (hit == std::string::npos) break;
    out.append(s, at, hit - at);
    out += with;
    at = hit + n;
  }
  out.append(s, at, std::string::npos);
  return out;
}

// The bold-run rule on a text from which tags are taken out one by one:
// repeatedly the first opening tag goes, then the first closing tag anywhere
// goes too when it lies after the place of the opening one, making a run.
// Taking a tag out can join its neighbours into a new tag. Done naively each
// round searches and shifts the whole text; here the text is a list of the
// characters still there (a removal costs the tag's length), the places
// searched never move back more than a tag's length, the closing tags found
// so far are kept in order, and a character's offset comes from a count of
// the characters before it. So the rule costs about n log n, not n squared,
// and gives the very same runs.
class TBoldRunParser {
 public:
  explicit TBoldRunParser(const std::string& text)
      : s_(text), n_(static_cast<int>(text.size())), next_(n_ + 2), prev_(n_ + 2), tree_(n_ + 1, 0) {
    // Nodes 0..n-1 are the characters, n the end, n+1 the start.
    for (int i = 0; i < n_; ++i) {
      next_[i] = i + 1;
      prev_[i] = i == 0 ? Head() : i - 1;
      Add(i, 1);
    }
    next_[Head()] = n_ > 0 ? 0 : End();
    prev_[End()] = n_ > 0 ? n_ - 1 : Head();
    openScan_ = closeScan_ = next_[Head()];
  }

  std::vector<BoldRun> Runs() {
    std::vector<BoldRun> runs;
    for (;;) {
      const int open = FindFrom(openScan_, kOpen);
      if (open == End()) break;
      const size_t place = Rank(open);
      int after = Remove(open, 3);
      // A tag made of the joined neighbours starts at most two characters back.
      openScan_ = Back(after, 2);
      NoteClosingTagsBefore(after);
      const int close = FirstClosingTag();
      if (close == End()) continue;
      const size_t at = Rank(close);
      if (at > place) {
        closing_.erase(close);
        after = Remove(close, 4);
        NoteClosingTagsBefore(after);
        runs.push_back({place, at});
      }
    }
    return runs;
  }

  std::string Text() const {
    std::string text;
    for (int i = next_[Head()]; i != End(); i = next_[i]) text += s_[static_cast<size_t>(i)];
    return text;
  }

 private:
  static constexpr const char* kOpen = "<B>";
  static constexpr const char* kClose = "</B>";

  int End() const { return n_; }
  int Head() const { return n_ + 1; }

  void Add(int node, int delta) {
    for (int i = node + 1; i <= n_; i += i & -i) tree_[static_cast<size_t>(i)] += delta;
  }
  // The characters still there before node: its offset in the text.
  size_t Rank(int node) const {
    int sum = 0;
    for (int i = node; i > 0; i -= i & -i) sum += tree_[static_cast<size_t>(i)];
    return static_cast<size_t>(sum);
  }

  bool TagAt(int node, const char* tag) const {
    for (; *tag; ++tag, node = next_[node])
      if (node == End() || Upper(s_[static_cast<size_t>(node)]) != *tag) return false;
    return true;
  }
  int FindFrom(int node, const char* tag) const {
    while (node != End() && !TagAt(node, tag)) node = next_[node];
    return node;
  }
  int Back(int node, int count) const {
    for (; count > 0 && prev_[node] != Head(); --count) node = prev_[node];
    return node;
  }

  // Takes count characters out from node on; the node after them.
  int Remove(int node, int count) {
    const int before = prev_[node];
    for (; count > 0; --count) {
      Add(node, -1);
      if (node == openScan_) openScan_ = next_[node];
      if (node == closeScan_) closeScan_ = next_[node];
      node = next_[node];
    }
    next_[before] = node;
    prev_[node] = before;
    return node;
  }

  // Closing tags that a removal joined together start within the three
  // characters before its place; those before the scan point are kept.
  void NoteClosingTagsBefore(int after) {
    for (int node = Back(after, 3); node != after; node = next_[node])
      if (node < closeScan_ && TagAt(node, kClose)) closing_.insert(node);
  }
  // Every closing tag before the scan point is in closing_, so the first of
  // them, or else the next one the scan finds, is the first in the text.
  int FirstClosingTag() {
    if (!closing_.empty()) return *closing_.begin();
    const int found = FindFrom(closeScan_, kClose);
    if (found == End()) {
      closeScan_ = End();
      return End();
    }
    closing_.insert(found);
    closeScan_ = next_[found];
    return found;
  }

  const std::string& s_;
  const int n_;
  std::vector<int> next_, prev_;
  std::vector<int> tree_;  // counts of the characters still there
  int openScan_, closeScan_;
  std::set<int> closing_;
};

}  // namespace

MarkupText ParseMarkup(const std::string& message) {
  std::string s = ReplaceAll(message, "\\\\n", "\r\n", false);
  s = ReplaceAll(s, "\\\\t", "\t", false);
  s = ReplaceAll(s, "<P>", "\r\n", true);
  s = ReplaceAll(s, "<T>", "\t", true);
  if (s.compare(0, 4, "<<b>") == 0) s.erase(0, 1);

  MarkupText out;
  TBoldRunParser parser(s);
  out.bold = parser.Runs();
  out.text = ReplaceAll(parser.Text(), "</B>", "", true);
  // Tags removed after a run was recorded do not shift it, so a run can reach
  // past the final text; keep it inside.
  for (BoldRun& r : out.bold) r.end = std::min(r.end, out.text.size());
  out.bold.erase(std::remove_if(out.bold.begin(), out.bold.end(),
                                [](const BoldRun& r) { return r.start >= r.end; }),
                 out.bold.end());
  return out;
}

void FillMessageDefaults(MessageKind kind, std::string& caption, std::string& buttons) {
  if (buttons.empty()) buttons = kDefaultButtonTexts;
  if (caption.empty()) caption = SUB::GetField(kDefaultTitles, static_cast<int>(kind), "");
}

std::string WithTitleHeader(const std::string& text, const std::string& caption) {
  const std::string titles = kDefaultTitles;
  const std::string header = titles.find(caption) != std::string::npos ? UpperAscii(caption) : caption;
  return "<<b>" + header + "</b><P><P>" + text + "<P>";
}

uint32_t ComposeMessageFlags(uintptr_t mode, int charset, uint32_t flags) {
  if (IsRightToLeftCharset(charset & 0xFF)) flags |= kMbRight | kMbRtlReading;
  if (mode == 2) flags |= MsgBoxNoClose;
  return flags;
}

uintptr_t OwnerFromMode(uintptr_t mode) { return mode > 2 ? mode : 0; }

std::vector<ButtonSlot> ButtonSetSlots(uint32_t flags) {
  switch (flags & kMbButtonSetMask) {
    case kMbOk: return {{0, kIdOk}};
    case kMbOkCancel: return {{0, kIdOk}, {1, kIdCancel}};
    case kMbAbortRetryIgnore: return {{4, kIdAbort}, {5, kIdRetry}, {6, kIdIgnore}};
    case kMbYesNoCancel: return {{2, kIdYes}, {3, kIdNo}, {1, kIdCancel}};
    case kMbYesNo: return {{2, kIdYes}, {3, kIdNo}};
    case kMbRetryCancel: return {{5, kIdRetry}, {1, kIdCancel}};
    default: return {};
  }
}

std::string ButtonCaption(const std::string& buttonTexts, int field) {
  return SUB::GetField(buttonTexts, field, "");
}

int DefaultButtonIndex(uint32_t flags) { return static_cast<int>((flags & kMbDefButtonMask) >> 8); }

int WrapButtonIndex(int index, int count) {
  if (count <= 0) return 0;
  return ((index % count) + count) % count;
}

int MatchSysChar(const std::vector<std::string>& captions, char typed) {
  int match = -1;
  for (int i = static_cast<int>(captions.size()) - 1; i >= 0; --i) {
    const std::string& c = captions[static_cast<size_t>(i)];
    if (c.size() >= 2 && (c[1] == typed || c[1] == Upper(typed))) match = i;
  }
  return match;
}

int MatchLetterKey(const std::vector<std::string>& captions, unsigned keyCode) {
  // The key codes of the letter keys are the upper-case letters; the keypad
  // and function keys at 0x61-0x7A are not letters.
  if (keyCode < 'A' || keyCode > 'Z') return -1;
  const char letter = static_cast<char>(keyCode);
  int match = -1;
  for (size_t i = 0; i < captions.size(); ++i) {
    const std::string& c = captions[i];
    const size_t amp = c.find('&');
    const size_t at = amp == std::string::npos ? 0 : amp + 1;
    if (at < c.size() && Upper(c[at]) == letter) match = static_cast<int>(i);
  }
  return match;
}

int MessageLineHeight(int fontHeight, int externalLeading, const std::string& faceName) {
  size_t b = faceName.find_first_not_of(' ');
  size_t e = faceName.find_last_not_of(' ');
  const std::string face = b == std::string::npos ? std::string() : faceName.substr(b, e - b + 1);
  return fontHeight + externalLeading + (UpperAscii(face) == "MS PGOTHIC" ? 1 : 0);
}

Size MeasureMessageText(const std::string& text, int lineHeight,
                        const std::function<int(const std::string&)>& lineWidth) {
  const std::string s = text.empty() ? std::string(" ") : text;
  Size r{0, 0};
  size_t at = 0;
  for (;;) {
    const size_t eol = s.find("\r\n", at);
    const std::string line = s.substr(at, eol == std::string::npos ? std::string::npos : eol - at);
    if (eol == std::string::npos && line.empty() && at > 0) break;  // empty last line after a final CR LF
    const int w = lineWidth(line);
    r.width = std::max(r.width, w + 10);
    r.height += (w / 600 + 1) * lineHeight;
    if (eol == std::string::npos) break;
    at = eol + 2;
  }
  r.width = std::min(r.width, 600);
  return r;
}

int WidenForBold(Size measured, const std::function<Size(int width)>& tryWidth) {
  int widest = measured.width;
  for (int i = 0; i <= 20; ++i) {
    const int width = measured.width + 10 * i;
    const Size asked = tryWidth(width);
    widest = std::max(widest, asked.width);
    if (asked.height <= measured.height) return width;
  }
  return widest + 10;
}

Size MessageBoxSize(Size text, int cxFrame, int cyFrame, int cyCaption) {
  const int m = text.width < 200 ? 64 : 32;
  const int v = text.height < 39 ? 45 : 32;
  return {std::max(360, text.width + 54 + 2 * m + 2 * cxFrame),
          text.height + 36 + 2 * v + 2 * cyFrame + cyCaption};
}

int MaxTextAreaHeight(int workHeight, int cyFrame, int cyCaption) {
  // The vertical margins are 32 for any text that tall.
  return std::max(39, workHeight - (36 + 2 * 32 + 2 * cyFrame + cyCaption));
}

Rect TextAreaPlacement(Size client, Size text) {
  const int x = 54 + (client.width - 54 - text.width) / 2;
  const int y = (client.height - 36 - text.height) / 2;
  return {x, y, text.width, client.height - y - 39};
}

Rect ButtonPlacement(Size client, int slot, int count) {
  return {client.width - 80 - 70 * (count - 1 - slot), client.height - 29, 70, 23};
}
