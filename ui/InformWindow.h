// InformWindow: the news window of the update agent. A resizable top-level
// window of class "VelRichEditBox" whose client area is a read-only rich-edit
// control showing the news as plain text; with a web address, a strip at the
// bottom holds one centred button that opens the address in the user's
// browser. With no text but an address, no window is shown and the address
// is opened at once.
//
// Only http and https addresses are ever opened: the agent runs elevated and
// the address comes from a server, so a "file:" address, a program path or
// an address that could break out of the browser's command line is refused
// (the window then shows no button).
//
// The layout and the address check are portable (InformWindow.cpp); the
// window is Win32 (InformWindow_win.cpp).
#pragma once

#include <string>

#include "ui/Markup.h"

struct HWND__;

constexpr int kInformButtonWidth = 160;
constexpr int kInformButtonHeight = 25;
constexpr int kInformStripHeight = 43;  // from the line above the strip to the bottom
constexpr int kInformTextHeight = 15;   // cell height of the news text in pixels

// http:// or https:// (any letter case) followed by a host, with no blank,
// control character, double quote or backslash anywhere.
bool IsWebAddress(const std::string& address);

// The face of the news text: "Verdana" in place of an empty face or "Tahoma".
std::string InformTextFace(const std::string& faceName);

struct InformLayout {
  Rect text;
  Rect button;       // only with a button
  int lineY = 0;     // the line above the strip (only with a button)
};
// Where the text area and the button go in a client area of cw x ch.
InformLayout LayoutInformWindow(Size client, bool withButton);

// The smallest client area: the button strip and a little text above it.
Size InformMinimumClient();
// The outer size asked for, at least minimum and at most maximum (the screen).
Size ClampInformSize(Size asked, Size minimum, Size maximum);

// Win32. Shows the news window modally (its own message loop over all the
// thread's messages, the owner staying enabled) and returns after it has
// been closed: true when it was shown, or when for an empty text the address
// was opened; false when both are empty, the address is refused with an
// empty text, the window cannot be made, or another news window is open.
// A WM_QUIT or a stop request (common/StopRequest.h) closes it.
bool ShowInformWindow(HWND__* owner, const std::string& title, const std::string& buttonCaption,
                      const std::string& text, const std::string& address, int width, int height,
                      const std::string& faceName, int pointSize, int charset);
