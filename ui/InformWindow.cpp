// InformWindow, portable part: the address check, the text face and the
// layout. See InformWindow.h.
#include "ui/InformWindow.h"

#include <algorithm>

#include "common/Utils.h"

bool IsWebAddress(const std::string& address) {
  size_t at = 0;
  if (StartsWith("http://", address, true)) at = 7;
  else if (StartsWith("https://", address, true)) at = 8;
  else return false;
  for (const char ch : address) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c <= ' ' || c == 0x7F || c == '"' || c == '\\') return false;
  }
  // A host must follow.
  return at < address.size() && address[at] != '/' && address[at] != '?' && address[at] != '#';
}

std::string InformTextFace(const std::string& faceName) {
  return faceName.empty() || faceName == "Tahoma" ? std::string("Verdana") : faceName;
}

InformLayout LayoutInformWindow(Size client, bool withButton) {
  InformLayout l;
  const int cw = client.width;
  const int ch = client.height;
  // The text area starts at x 3 and, with a button, ends at the strip's line; std::max keeps a
  // tiny client from giving negative sizes.
  l.text = {3, 0, std::max(cw - 3, 0), std::max(withButton ? ch - kInformStripHeight : ch, 0)};
  if (withButton) {
    // Centred, with its top 33 pixels above the bottom inside the 43-pixel strip: a 400-wide
    // client puts it at x 120.
    l.button = {(cw - kInformButtonWidth) / 2, ch - 33, kInformButtonWidth, kInformButtonHeight};
    l.lineY = ch - kInformStripHeight;
  } else {
    l.button = {0, 0, 0, 0};
  }
  return l;
}

Size InformMinimumClient() { return {kInformButtonWidth + 20, kInformStripHeight + 2 * kInformTextHeight}; }

Size ClampInformSize(Size asked, Size minimum, Size maximum) {
  const auto clamp = [](int v, int low, int high) { return std::max(low, std::min(v, std::max(low, high))); };
  return {clamp(asked.width, minimum.width, maximum.width), clamp(asked.height, minimum.height, maximum.height)};
}
