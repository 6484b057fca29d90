// VelMsgBox: the launcher's own modal message box, and its front end.
//
// The box shows a marked-up text (see ui/Markup.h) in a read-only rich-edit
// area beside a coloured band with an icon, offers up to three buttons whose
// captions come from a button-caption list, and returns the code of the
// button chosen (IDOK ... IDNO, 0 when closed without one). It runs its own
// message loop with the owner disabled; one box at a time.
//
// The front end (ShowError, ShowAttention, AskYesNo, AskOkCancel,
// ShowMessageBox) is what every other module calls. Its mode: 0 = owner is
// the active window and the text gets a bold title header, 1 = no header,
// 2 = like 1 and the close command is greyed, any larger value is the owner
// window handle itself.
//
// Win32 only (implemented in VelMsgBox_win.cpp and MessageFront_win.cpp);
// the header stays free of windows.h.
#pragma once

#include <cstdint>
#include <string>

#include "ui/Markup.h"

struct HWND__;

// Font of the boxes opened from now on; a point size of 0 keeps the size.
// Defaults: "Tahoma", 8 points, DEFAULT_CHARSET.
void SetMessageBoxFont(const std::string& faceName, int pointSize, int charset);

// Shows the box modally and returns the result code. buttons is the
// button-caption list, flags the system message box's type word (plus
// MsgBoxNoClose), timeoutMs 0 or less for none. While a box is open a
// second one is refused with 0. When the box or its rich-edit area cannot be
// made, the system's message box shows the plain text instead.
int MarkupMessageBox(HWND__* owner, const std::string& text, const std::string& caption, const std::string& buttons,
                     uint32_t flags, int timeoutMs);

// The front end.
int ShowMessageBox(uintptr_t mode, const std::string& text, const std::string& caption, const std::string& buttons,
                   int charset, uint32_t flags, int timeoutMs);
void ShowError(uintptr_t mode, const std::string& text, const std::string& caption, const std::string& buttons,
               int charset);
void ShowAttention(uintptr_t mode, const std::string& text, const std::string& caption, const std::string& buttons,
                   int charset, int timeoutMs);
bool AskYesNo(uintptr_t mode, const std::string& text, const std::string& caption, const std::string& buttons,
              int charset, int timeoutMs);
bool AskOkCancel(uintptr_t mode, const std::string& text, const std::string& caption, const std::string& buttons,
                 int charset);

// For tests: makes the rich-edit area fail to be created, as on a system
// without the rich-edit library, so that the fallback can be seen.
void SimulateMissingRichEdit(bool missing);
