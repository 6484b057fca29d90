// Message markup and the portable rules of the message box.
#include "ui/Markup.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "tests/unit/MarkupReference.h"

namespace {

// One ParseMarkup case: a name for failure messages, the raw markup, and the expected text and
// bold runs, where a run's start is inclusive and its end exclusive, both offsets into the parsed
// text.
struct MarkupCase {
  const char* name;
  std::string in;
  std::string text;
  std::vector<BoldRun> bold;
};

// The tags match in any case. Escapes are a doubled backslash followed by a lower-case n or t.
// Runs are recorded as offsets into the parsed text.
TEST(Markup, ParsesEscapesBreaksTabsAndBoldRuns) {
  const MarkupCase cases[] = {
      {"plain", "hello", "hello", {}},
      {"empty", "", "", {}},
      {"breaks in any case", "a<P>b<p>c", "a\r\nb\r\nc", {}},
      {"tabs in any case", "a<T>b<t>c", "a\tb\tc", {}},
      {"escapes", "a\\\\nb\\\\tc", "a\r\nb\tc", {}},
      {"escapes are lower case only", "a\\\\Nb\\\\Tc", "a\\\\Nb\\\\Tc", {}},
      {"single backslash is no escape", "a\\nb", "a\\nb", {}},
      {"other tags stay literal", "<DRIVE> <I>x</I>", "<DRIVE> <I>x</I>", {}},
      {"bold in the middle", "a<b>b</B>c", "abc", {{1, 2}}},
      {"two runs", "<B>x</B>y<B>z</B>", "xyz", {{0, 1}, {2, 3}}},
      {"closing before opening", "</B><B>x</B>", "x", {}},
      {"opening without closing", "<B>x", "x", {}},
      {"empty run", "a<B></B>b", "ab", {}},
      {"offsets count CR LF as two", "a<P><B>b</B>", "a\r\nb", {{3, 4}}},
      {"escape before a run", "\\\\n<b>x</b>", "\r\nx", {{2, 3}}},
      // The first run keeps the offsets it had when it was recorded.
      {"nested", "<B>a<B>b</B>c</B>", "abc", {{0, 3}, {1, 3}}},
      {"header form", "<<b>ERROR</b><P><P>text<P>", "ERROR\r\n\r\ntext\r\n", {{0, 5}}},
      {"header form upper case tag stays", "<<B>x</B>", "<x", {{1, 2}}},
      {"left angle kept elsewhere", "a<<b>x</b>", "a<x", {{2, 3}}},
  };
  // The name streamed after each check shows which case failed.
  for (const MarkupCase& c : cases) {
    const MarkupText m = ParseMarkup(c.in);
    EXPECT_EQ(m.text, c.text) << c.name;
    EXPECT_EQ(m.bold, c.bold) << c.name;
  }
}

TEST(Markup, RunsNeverReachPastTheText) {
  // These texts have unpaired or nested tags; every run left must be non-empty and end within the
  // text, as reference::Parse ensures by clipping ends and dropping empty runs.
  for (const std::string in : {"<b><b>a</b></b>", "<b>x<b>y</b></b></b>z", "<B><B><B></B></B></B>"}) {
    const MarkupText m = ParseMarkup(in);
    for (const BoldRun& r : m.bold) {
      EXPECT_LT(r.start, r.end) << in;
      EXPECT_LE(r.end, m.text.size()) << in;
    }
  }
}

TEST(Markup, BoldRunsAgreeWithThePlainRuleOnTextsFullOfTagsAndTheirPieces) {
  // Tags that taking out other tags joins together included.
  std::mt19937 rng(17);
  const char alphabet[] = {'<', '>', '/', 'B', 'b', 'x'};
  for (int round = 0; round < 20000; ++round) {
    std::string text(rng() % 40, ' ');
    for (char& c : text) c = alphabet[rng() % sizeof alphabet];
    const MarkupText want = reference::Parse(text);
    const MarkupText got = ParseMarkup(text);
    // ASSERT stops at the first disagreement and prints the text that caused it.
    ASSERT_EQ(got.text, want.text) << text;
    ASSERT_EQ(got.bold, want.bold) << text;
  }
}

TEST(Markup, AMillionOpeningTagsAreParsedInOnePass) {
  // The plain rule shifts the whole text for every tag: hours for this one.
  std::string text;
  // Alternating case checks that matching ignores case. The first opening pairs with the only
  // closing; its end, counted before the other openings are taken out, is clipped to the
  // one-character text, giving {0, 1}.
  for (int i = 0; i < 1000000; ++i) text += i % 2 ? "<b>" : "<B>";
  text += "x</B>";
  const MarkupText m = ParseMarkup(text);
  EXPECT_EQ(m.text, "x");
  EXPECT_EQ(m.bold, (std::vector<BoldRun>{{0, 1}}));
}

// An empty caption becomes the kind's name and empty buttons become kDefaultButtonTexts; given
// values are kept.
TEST(MessageFrontEnd, FillsDefaultsPerKind) {
  const struct {
    MessageKind kind;
    std::string caption, buttons, wantCaption, wantButtons;
  } cases[] = {
      {MessageKind::Error, "", "", "Error", kDefaultButtonTexts},
      {MessageKind::Attention, "", "", "Attention", kDefaultButtonTexts},
      {MessageKind::Confirm, "", "|&Si|", "Confirm", "|&Si|"},
      {MessageKind::Confirm, "Mine", "", "Mine", kDefaultButtonTexts},
  };
  // Each case is taken by value because FillMessageDefaults changes its arguments.
  for (auto c : cases) {
    FillMessageDefaults(c.kind, c.caption, c.buttons);
    EXPECT_EQ(c.caption, c.wantCaption);
    EXPECT_EQ(c.buttons, c.wantButtons);
  }
}

// The caption is upper-cased only when it occurs, case-sensitively, inside the list of default
// titles.
TEST(MessageFrontEnd, HeaderUpperCasesOnlyTheDefaultTitles) {
  EXPECT_EQ(WithTitleHeader("text", "Error"), "<<b>ERROR</b><P><P>text<P>");
  EXPECT_EQ(WithTitleHeader("t", "Confirm"), "<<b>CONFIRM</b><P><P>t<P>");
  EXPECT_EQ(WithTitleHeader("t", "Setup"), "<<b>Setup</b><P><P>t<P>");
  EXPECT_EQ(WithTitleHeader("t", "error"), "<<b>error</b><P><P>t<P>");  // occurrence is case-sensitive
  EXPECT_EQ(WithTitleHeader("t", "Attent"), "<<b>ATTENT</b><P><P>t<P>");  // anywhere inside the list
  // Parsing the header form drops the leading "<" and leaves the title as the first bold run.
  const MarkupText m = ParseMarkup(WithTitleHeader("Disk full", "Error"));
  EXPECT_EQ(m.text, "ERROR\r\n\r\nDisk full\r\n");
  EXPECT_EQ(m.bold, (std::vector<BoldRun>{{0, 5}}));
}

// Mode 1 with charset 177 or 178 adds right alignment and right-to-left reading; mode 2 adds
// MsgBoxNoClose, and mode 3 adds nothing.
TEST(MessageFrontEnd, ComposesFlagsFromModeAndCharset) {
  const struct {
    uintptr_t mode;
    int charset;
    uint32_t in, out;
  } cases[] = {
      {0, 0, 0x24, 0x24},
      {1, 177, 0x24, 0x24 | kMbRight | kMbRtlReading},
      {1, 178, 0, kMbRight | kMbRtlReading},
      {1, 179, 0, 0},
      {1, 177 + 256, 0, kMbRight | kMbRtlReading},  // the charset is one byte
      {2, 0, 0x10, 0x10 | MsgBoxNoClose},
      {3, 0, 0x10, 0x10},
  };
  for (auto c : cases) EXPECT_EQ(ComposeMessageFlags(c.mode, c.charset, c.in), c.out) << c.mode << " " << c.charset;
}

// Modes 0 to 2 give no owner; any larger mode is returned whole as the owner.
TEST(MessageFrontEnd, ModeAboveTwoIsTheOwnerWithAllItsBits) {
  EXPECT_EQ(OwnerFromMode(0), 0u);
  EXPECT_EQ(OwnerFromMode(2), 0u);
  EXPECT_EQ(OwnerFromMode(3), 3u);
  // Only on 64-bit builds can the value carry bits above 32, and this checks they are kept.
  if (sizeof(uintptr_t) == 8) {
    const uintptr_t high = static_cast<uintptr_t>(0x12345678ull << 20);
    EXPECT_EQ(OwnerFromMode(high | 0x10), high | 0x10);
  }
}

// OR-ing in 0x120 shows that bits above the low four do not change the set; sets 6 to 15 have no
// buttons. captionField is the index of the button's text in the button list.
TEST(MessageButtons, ButtonSetTable) {
  const std::map<uint32_t, std::vector<std::pair<int, int>>> table = {
      {0, {{0, kIdOk}}},
      {1, {{0, kIdOk}, {1, kIdCancel}}},
      {2, {{4, kIdAbort}, {5, kIdRetry}, {6, kIdIgnore}}},
      {3, {{2, kIdYes}, {3, kIdNo}, {1, kIdCancel}}},
      {4, {{2, kIdYes}, {3, kIdNo}}},
      {5, {{5, kIdRetry}, {1, kIdCancel}}},
  };
  for (uint32_t set = 0; set < 16; ++set) {
    std::vector<std::pair<int, int>> got;
    // Each slot is reduced to its caption field and result code so it can be compared with the
    // table.
    for (const ButtonSlot& s : ButtonSetSlots(set | 0x120)) got.push_back({s.captionField, s.code});
    const auto want = table.count(set) ? table.at(set) : std::vector<std::pair<int, int>>{};
    EXPECT_EQ(got, want) << set;
  }
}

// The field index counts the "|"-separated fields, and an index past the last field gives an empty
// caption.
TEST(MessageButtons, CaptionsOfMissingFieldsAreEmpty) {
  EXPECT_EQ(ButtonCaption(kDefaultButtonTexts, 2), "&Yes");
  EXPECT_EQ(ButtonCaption(kDefaultButtonTexts, 6), "&Ignore");
  EXPECT_EQ(ButtonCaption("|&Ja|&Nein|", 1), "&Nein");
  EXPECT_EQ(ButtonCaption("|&Ja|&Nein|", 2), "");
  EXPECT_EQ(ButtonCaption("", 0), "");
}

// 0x200 selects the third button as default; WrapButtonIndex brings -1 and the count itself back
// into range, and a count of 0 gives 0.
TEST(MessageButtons, DefaultIndexAndWrapping) {
  EXPECT_EQ(DefaultButtonIndex(0x200 | 0x3), 2);
  EXPECT_EQ(DefaultButtonIndex(0x24), 0);
  EXPECT_EQ(WrapButtonIndex(2, 3), 2);  // Yes/No/Cancel: Cancel
  EXPECT_EQ(WrapButtonIndex(2, 2), 0);  // Yes/No: Yes
  EXPECT_EQ(WrapButtonIndex(-1, 3), 2);
  EXPECT_EQ(WrapButtonIndex(3, 3), 0);
  EXPECT_EQ(WrapButtonIndex(-1, 1), 0);
  EXPECT_EQ(WrapButtonIndex(5, 0), 0);
}

// The key is compared, in any case, with the caption's second character, and the first slot that
// matches wins.
TEST(MessageButtons, AltCharacterMatchesTheSecondCharacterLowestSlotWins) {
  const std::vector<std::string> yesNoCancel = {"&Yes", "&No", "&Cancel"};
  EXPECT_EQ(MatchSysChar(yesNoCancel, 'y'), 0);
  EXPECT_EQ(MatchSysChar(yesNoCancel, 'N'), 1);
  EXPECT_EQ(MatchSysChar(yesNoCancel, 'x'), -1);
  EXPECT_EQ(MatchSysChar({"&Same", "&Same"}, 's'), 0);
  EXPECT_EQ(MatchSysChar({"S", "&Sx"}, 's'), 1);  // a one-character caption never matches
}

// The letter after '&' is compared, or the first character when there is no '&', and the last
// matching slot wins.
TEST(MessageButtons, LetterKeysSelectByTheAmpersandLetterHighestSlotWins) {
  const std::vector<std::string> captions = {"&Sim", "&Nao", "Can&celar"};
  EXPECT_EQ(MatchLetterKey(captions, 'S'), 0);
  EXPECT_EQ(MatchLetterKey(captions, 'N'), 1);
  EXPECT_EQ(MatchLetterKey(captions, 'C'), 2);
  EXPECT_EQ(MatchLetterKey(captions, 'A'), -1);
  EXPECT_EQ(MatchLetterKey({"OK", "Ok"}, 'O'), 1);      // no '&': the first character
  EXPECT_EQ(MatchLetterKey({"&Same", "&same"}, 'S'), 1);
  EXPECT_EQ(MatchLetterKey({"", "x&"}, 'X'), -1);
  EXPECT_EQ(MatchLetterKey({"&a", "&n"}, 'A'), 0);
  // The keypad and function keys 0x61-0x7A are no letters.
  for (unsigned key : {0x61u, 0x6Eu, 0x73u, 0x7Au}) EXPECT_EQ(MatchLetterKey({"&a", "&n", "&s", "&z"}, key), -1) << key;
}

// The fake measure gives every character 10 pixels, so the widths below are easy to work out.
int WidthOf(const std::string& s) { return static_cast<int>(s.size()) * 10; }

// An empty text is measured as one space. Each width includes 10 pixels of padding, each line is
// 13 high, and widths are capped at 600: 130 characters are 1300 pixels, which wrap to three
// lines.
TEST(MessageSizes, MeasuresLinesWithWrapAndCap) {
  const struct {
    const char* name;
    std::string text;
    Size want;
  } cases[] = {
      {"empty is one space", "", {20, 13}},
      {"one line", "abc", {40, 13}},
      {"final CR LF adds no line", "abc\r\n", {40, 13}},
      {"empty lines inside count", "a\r\n\r\nbc", {30, 39}},
      {"lone CR LF", "\r\n", {10, 13}},
      {"1300 pixels is three lines, width capped", std::string(130, 'x'), {600, 39}},
      {"680 pixels is two lines", std::string(68, 'x'), {600, 26}},
  };
  for (const auto& c : cases) EXPECT_EQ(MeasureMessageText(c.text, 13, WidthOf), c.want) << c.name;
}

// With the second argument 1 and this face name, in lower case with blanks around it, 13 becomes
// 15.
TEST(MessageSizes, LineHeightAddsOneForMsPGothic) {
  EXPECT_EQ(MessageLineHeight(13, 0, "Tahoma"), 13);
  EXPECT_EQ(MessageLineHeight(13, 1, " ms pgothic "), 15);
}

// Widths are tried from 100 in steps of 10 until the measured height is back to the original 26.
TEST(MessageSizes, WideningStopsAtTheFirstWidthThatFits) {
  std::vector<int> tried;
  const int w = WidenForBold({100, 26}, [&](int width) {
    tried.push_back(width);
    return Size{width + 3, width >= 120 ? 26 : 39};
  });
  EXPECT_EQ(w, 120);
  EXPECT_EQ(tried, (std::vector<int>{100, 110, 120}));
  // Never fits: 21 tries, then the widest asked-for width plus 10.
  tried.clear();
  // The 400 returned at 150 is the widest result, so the answer is 410.
  EXPECT_EQ(WidenForBold({100, 26}, [&](int width) {
              tried.push_back(width);
              return Size{width == 150 ? 400 : width, 52};
            }),
            410);
  EXPECT_EQ(tried.size(), 21u);
  EXPECT_EQ(tried.back(), 300);
}

// Buttons are 70 wide and right-aligned: with three, slot 0 starts at 180 and slot 2 at 320, and a
// lone button takes the rightmost place.
TEST(MessageSizes, BoxSizeMarginsAndPlacement) {
  // An empty text: one line of a small font gives the 360-pixel minimum and the 45-pixel margin.
  EXPECT_EQ(MessageBoxSize({30, 13}, 3, 3, 19), (Size{360, 13 + 36 + 90 + 6 + 19}));
  EXPECT_EQ(MessageBoxSize({199, 39}, 0, 0, 0), (Size{381, 39 + 36 + 64}));
  EXPECT_EQ(MessageBoxSize({200, 38}, 0, 0, 0), (Size{360, 38 + 36 + 90}));
  EXPECT_EQ(MessageBoxSize({610, 100}, 4, 4, 20), (Size{610 + 54 + 64 + 8, 100 + 36 + 64 + 8 + 20}));
  EXPECT_EQ(TextAreaPlacement({400, 200}, {101, 51}), (Rect{54 + 122, 56, 101, 105}));
  EXPECT_EQ(TextAreaPlacement({360, 100}, {400, 10}), (Rect{54 + (360 - 54 - 400) / 2, 27, 400, 34}));
  EXPECT_EQ(ButtonPlacement({400, 200}, 2, 3), (Rect{320, 171, 70, 23}));
  EXPECT_EQ(ButtonPlacement({400, 200}, 0, 3), (Rect{180, 171, 70, 23}));
  EXPECT_EQ(ButtonPlacement({400, 200}, 0, 1), (Rect{320, 171, 70, 23}));
  // The tallest text area makes a box exactly as tall as the work area.
  const int tallest = MaxTextAreaHeight(738, 4, 20);
  EXPECT_EQ(MessageBoxSize({500, tallest}, 4, 4, 20).height, 738);
  EXPECT_EQ(MaxTextAreaHeight(100, 4, 20), 39);
}

}  // namespace
