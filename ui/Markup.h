// Markup of message texts and the portable rules of the message box.
//
// A message text is plain 8-bit text with a small markup: "<P>" line break,
// "<T>" tab, "<B>" ... "</B>" bold, and the two escapes backslash-backslash-n
// and backslash-backslash-t. ParseMarkup turns it into the plain text that the
// box shows plus its bold runs. The rest of this module is the box's logic
// that needs no window: the front end's defaults, header and flags, the
// button-set table, keyboard-letter matching, focus wrapping and the size
// arithmetic. The windows themselves live in VelMsgBox_win.cpp.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Flag bits and result codes; the same values as the system message box.
constexpr uint32_t kMbButtonSetMask = 0x0000000F;
constexpr uint32_t kMbIconMask = 0x000000F0;
constexpr uint32_t kMbDefButtonMask = 0x00000F00;
constexpr uint32_t kMbOk = 0x0;
constexpr uint32_t kMbOkCancel = 0x1;
constexpr uint32_t kMbAbortRetryIgnore = 0x2;
constexpr uint32_t kMbYesNoCancel = 0x3;
constexpr uint32_t kMbYesNo = 0x4;
constexpr uint32_t kMbRetryCancel = 0x5;
constexpr uint32_t kMbIconHand = 0x10;
constexpr uint32_t kMbIconQuestion = 0x20;
constexpr uint32_t kMbIconExclamation = 0x30;
constexpr uint32_t kMbIconAsterisk = 0x40;
constexpr uint32_t kMbRight = 0x80000;
constexpr uint32_t kMbRtlReading = 0x100000;
// Greys the close command; the box is left only by a button, a key or the timeout.
constexpr uint32_t MsgBoxNoClose = 0x10000000;

constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;
constexpr int kIdAbort = 3;
constexpr int kIdRetry = 4;
constexpr int kIdIgnore = 5;
constexpr int kIdYes = 6;
constexpr int kIdNo = 7;

// The default button-caption list (fields OK, Cancel, Yes, No, Abort, Retry,
// Ignore) and the default titles of the three kinds of message.
extern const char kDefaultButtonTexts[];
extern const char kDefaultTitles[];

// A bold run in the plain text: zero-based offsets, end exclusive.
struct BoldRun {
  size_t start;
  size_t end;
  bool operator==(const BoldRun& o) const { return start == o.start && end == o.end; }
};

struct MarkupText {
  std::string text;  // lines separated by CR LF
  std::vector<BoldRun> bold;
};

MarkupText ParseMarkup(const std::string& message);

// ---- front end -------------------------------------------------------------

// The kind of a short front-end routine: the field of the default title list.
enum class MessageKind { Error = 0, Attention = 1, Confirm = 2 };

// An empty button list becomes the default list, an empty caption the kind's title.
void FillMessageDefaults(MessageKind kind, std::string& caption, std::string& buttons);

// Mode 0's text: the caption as a bold header (the three default titles
// upper-cased), an empty line, the text and a final line break.
std::string WithTitleHeader(const std::string& text, const std::string& caption);

// The flags ShowMessageBox passes on: right-to-left for charsets 177 and 178,
// MsgBoxNoClose for mode 2.
uint32_t ComposeMessageFlags(uintptr_t mode, int charset, uint32_t flags);

// A mode above 2 is the owner window itself, all of its bits kept; modes 0 to
// 2 mean "the active window" (returned as 0 here).
uintptr_t OwnerFromMode(uintptr_t mode);

// ---- buttons and keyboard --------------------------------------------------

struct ButtonSlot {
  int captionField;  // field of the button-caption list
  int code;          // result code
};

// The buttons of a button set (flags bits 0-3), slot 0 first; sets 6 to 15 have none.
std::vector<ButtonSlot> ButtonSetSlots(uint32_t flags);

// Caption of a field of the button-caption list; a missing field gives "".
std::string ButtonCaption(const std::string& buttonTexts, int field);

// Index of the default button from flags bits 8-11.
int DefaultButtonIndex(uint32_t flags);

// An index taken modulo the button count (a negative index wraps from the end).
int WrapButtonIndex(int index, int count);

// Alt+character: a caption matches when its second character is the typed
// character or its upper-case form; slots are scanned from the last down and
// the lowest matching slot wins. -1 when none matches.
int MatchSysChar(const std::vector<std::string>& captions, char typed);

// A key press: only the letter keys A-Z select, by the character after the
// first '&' of a caption (its first character without '&'), letter case
// ignored; the highest matching slot wins. -1 when none matches.
int MatchLetterKey(const std::vector<std::string>& captions, unsigned keyCode);

// ---- sizes -----------------------------------------------------------------

struct Size {
  int width;
  int height;
  bool operator==(const Size& o) const { return width == o.width && height == o.height; }
};

struct Rect {
  int x, y, width, height;
  bool operator==(const Rect& o) const {
    return x == o.x && y == o.y && width == o.width && height == o.height;
  }
};

// Line height from the font's text metrics; "MS PGothic" needs one pixel more.
int MessageLineHeight(int fontHeight, int externalLeading, const std::string& faceName);

// The text area's measured size W x H (before the 10-pixel allowance): every
// CR LF-separated line but an empty last one is measured by lineWidth; a line
// wider than 600 pixels counts as several lines; W is at most 600. An empty
// text is measured as a single space.
Size MeasureMessageText(const std::string& text, int lineHeight,
                        const std::function<int(const std::string&)>& lineWidth);

// Widening for bold text: tries the widths W, W+10, ..., W+200 at height H;
// tryWidth sizes the text area and returns the size it then asks for. Returns
// the first width whose asked-for height is H or less, else the largest
// asked-for width plus 10.
int WidenForBold(Size measured, const std::function<Size(int width)>& tryWidth);

// The box's outer size for a text area of w x h.
Size MessageBoxSize(Size text, int cxFrame, int cyFrame, int cyCaption);

// The tallest text area whose box still fits a work area of that height; a
// taller text scrolls inside it.
int MaxTextAreaHeight(int workHeight, int cyFrame, int cyCaption);

// Where the text area goes in the shown box's client area cw x ch.
Rect TextAreaPlacement(Size client, Size text);

// Where the button of a slot stands among count buttons.
Rect ButtonPlacement(Size client, int slot, int count);
