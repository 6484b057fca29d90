/*
 * Checks the pure helpers behind the news window without creating a window. The helpers decide
 * which addresses count as web addresses to open, which font face the text gets, where the text,
 * button and dividing line fall for a client size, and how a requested size is clamped. Each test
 * calls a free function with fixed inputs and compares the result.
 */
#include "ui/InformWindow.h"

#include <gtest/gtest.h>

TEST(InformWindow, OnlyWebAddressesAreOpened) {
  // Only http or https, in either letter case and with a host, is expected to pass. Empty hosts,
  // other schemes, local and network paths, and addresses carrying blanks, quotes, backslashes or
  // control bytes must all be refused.
  struct Case {
    const char* address;
    bool web;
  } cases[] = {
      {"http://example.com/news", true},
      {"HTTPS://example.com", true},
      {"https://user@example.com:8443/a?b=1&c=%20#x", true},
      {"http://", false},
      {"http:///etc/passwd", false},
      {"file:///C:/Windows/notepad.exe", false},
      {"C:\\Windows\\notepad.exe", false},
      {"\\\\server\\share\\setup.exe", false},
      {"ftp://example.com", false},
      {"javascript:alert(1)", false},
      {"httpx://example.com", false},
      {"http://example.com/a b", false},
      {"http://example.com/\" --new-window file:///C:/", false},
      {"http://example.com\\..\\x", false},
      {"http://example.com/\x01", false},
      {"", false},
  };
  // The address is streamed with each failure so the failing row is named in the output.
  for (const Case& c : cases) EXPECT_EQ(IsWebAddress(c.address), c.web) << c.address;
}

TEST(InformWindow, TheNewsIsInVerdanaInPlaceOfTahoma) {
  // An empty face and exactly "Tahoma" both become "Verdana"; any other face passes through
  // unchanged.
  EXPECT_EQ(InformTextFace(""), "Verdana");
  EXPECT_EQ(InformTextFace("Tahoma"), "Verdana");
  EXPECT_EQ(InformTextFace("tahoma"), "tahoma");  // the comparison is exact
  EXPECT_EQ(InformTextFace("Arial"), "Arial");
}

TEST(InformWindow, LayoutWithAndWithoutTheButtonStrip) {
  const InformLayout plain = LayoutInformWindow({352, 326}, false);
  // Without the strip the text keeps a 3-pixel margin on each side (352 - 6 = 346 wide) and the
  // full height.
  EXPECT_EQ(plain.text, (Rect{3, 0, 349, 326}));
  const InformLayout strip = LayoutInformWindow({352, 326}, true);
  EXPECT_EQ(strip.text, (Rect{3, 0, 349, 283}));
  // The 160x25 button is centred, (352 - 160) / 2 = 96, and placed at 326 - 33 = 293; the text
  // ends at 283, where the line is drawn.
  EXPECT_EQ(strip.button, (Rect{96, 293, 160, 25}));
  EXPECT_EQ(strip.lineY, 283);
  // Odd widths halve toward zero; the button stays 33 above the bottom.
  EXPECT_EQ(LayoutInformWindow({501, 600}, true).button, (Rect{170, 567, 160, 25}));
  // A window shrunk to nothing gives no negative sizes.
  const InformLayout none = LayoutInformWindow({0, 0}, true);
  // For a zero size the margins would give 0 - 6 = -6, so the width and height must stop at zero.
  EXPECT_EQ(none.text.width, 0);
  EXPECT_EQ(none.text.height, 0);
}

TEST(InformWindow, SizeIsAtLeastTheButtonStripAndAtMostTheScreen) {
  const Size minimum{196, 112};
  const Size screen{1024, 768};
  // A request inside the range is kept, one below the minimum is raised, and one above the screen
  // is lowered.
  EXPECT_EQ(ClampInformSize({360, 360}, minimum, screen), (Size{360, 360}));
  EXPECT_EQ(ClampInformSize({0, -5}, minimum, screen), (Size{196, 112}));
  EXPECT_EQ(ClampInformSize({100000, 5000}, minimum, screen), (Size{1024, 768}));
  // When the screen is smaller than the minimum, the minimum wins and gives 196x112.
  EXPECT_EQ(ClampInformSize({300, 300}, minimum, {100, 100}), (Size{196, 112}));
  // The minimum client must fit the button's width and be taller than the strip.
  EXPECT_GE(InformMinimumClient().width, kInformButtonWidth);
  EXPECT_GT(InformMinimumClient().height, kInformStripHeight);
}
