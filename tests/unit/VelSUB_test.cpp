/*
 * Tests the SUB helpers for delimited lists, in which the list's first character is the separator
 * and a well-formed list also ends with it. The tables show how fields are counted, read, read as
 * integers or as key=value entries, and written back, with the list moved to a new separator when
 * a value contains the old one. A zero character cuts a list short wherever it stands.
 */
#include "common/VelSUB.h"

#include <gtest/gtest.h>

#include <string>

using namespace std::string_literals;

TEST(VelSUB, FieldCount) {
  const struct {
    std::string list;
    int count;
  } cases[] = {
      {"", 0},          {"|", 0},       {"||", 1},         {"|a|b|", 2},   {"|a||b|", 3},
      {"|a|b", 0},      {"a|b|", 0},    {"\x01x\x01y\x01", 2},
      {"|a|\0b|"s, 1},  // a character 0 ends the list
      {"\0"s, 0},
  };
  // A list with n + 1 separators holds n fields, so an empty field between two separators counts;
  // a list whose last character differs from its first gives zero.
  for (const auto& c : cases) EXPECT_EQ(SUB::FieldCount(c.list), c.count) << c.list;
}

TEST(VelSUB, GetField) {
  const struct {
    std::string list;
    int index;
    std::string expected;
  } cases[] = {
      {"|a|b|", 0, "a"},   {"|a|b|", 1, "b"},  {"|a|b|", 2, "d"},   {"|a|b|", -1, "d"},
      {"|a||c|", 1, "d"},  {"|a||c|", 2, "c"}, {"|a||c|", 3, "d"},  {"|a|b", 0, "a"},
      {"|a|b", 1, "d"},    {"a|b|", 0, "d"},   {"a|b|", 1, "d"},    {"", 0, "d"},
      {"\0"s, 0, "d"},     {"|a|\0b|"s, 1, "d"}, {"*x|y*z*", 0, "x|y"}, {"| a b |", 0, " a b "},
  };
  // Indices out of range and empty fields give the default d, yet an unterminated list still
  // yields its earlier fields: |a|b gives a for 0 but d for 1.
  for (const auto& c : cases) EXPECT_EQ(SUB::GetField(c.list, c.index, "d"), c.expected) << c.list << " " << c.index;
}

TEST(VelSUB, GetIntField) {
  const struct {
    std::string field;
    int expected;
  } cases[] = {
      {"12", 12}, {"-7", -7}, {"+3", 3},  {"0", 0},          {"12x", 99},         {"", 99},
      {"x", 99},  {"-", 99},  {" 5", 99}, {"2147483647", 2147483647}, {"2147483648", 99}, {"-2147483648", -2147483647 - 1},
  };
  // Only a whole decimal with an optional sign that fits in an int is taken; trailing text, a
  // leading blank, a bare sign and 2147483648 all give the default 99.
  for (const auto& c : cases) EXPECT_EQ(SUB::GetIntField("|" + c.field + "|", 0, 99), c.expected) << c.field;
}

TEST(VelSUB, GetValue) {
  const struct {
    std::string list;
    std::string key;
    std::string expected;
  } cases[] = {
      {"|Charset=0|FontSize=8|", "fontsize", "8"},
      {"|Charset=0|FontSize=8|", "FontSize=", "8"},
      {"|Charset=0|FontSize=8|", "Font", "9"},
      {"| FontSize =8|", "fontsize", "8"},
      {"|  FontSize=8|", "fontsize", "9"},  // only one blank goes after the separator
      {"|FontSize=|", "FontSize", "E"},
      {"|s10=ten|s1=one|", "s1", "one"},
      {"|s10=ten|", "s1", "9"},
      {"|a=x=y|", "a", "x=y"},
      {"|a=with blanks inside|", "A", "with blanks inside"},
      {"|a=1", "a", "9"},    // first and last character differ
      {"||", "a", "9"},      // two characters or fewer
      {"", "a", "9"},
      {"|xa=1|a=2|", "a", "2"},  // a key matches only at the start of an entry
  };
  // Keys match without regard to case and only at an entry's start, a trailing = on the key is
  // accepted, and a key with an empty value returns the third argument E rather than the default
  // 9.
  for (const auto& c : cases) EXPECT_EQ(SUB::GetValue(c.list, c.key, "E", "9"), c.expected) << c.list << " " << c.key;
}

TEST(VelSUB, SetField) {
  const struct {
    std::string list;
    int index;
    std::string value;
    std::string expected;
  } cases[] = {
      {"|a|b|", 3, "x", "|a|b||x|"},
      {"|a|b|", 0, "c|d", "*c|d*b*"},
      {"", 1, "x", "||x|"},
      {"|a|b|", 1, "y", "|a|y|"},
      {"|a|b|", 1, "", "|a||"},
      {"|a|b|c", 1, "x", "|a|x|"},  // not well formed: only fields 0 ... index survive
      {"a|b|", 1, "x", "aaxa"},     // its separator is the letter a
      {"\x01k=v\x01", 1, "n", "\x01k=v\x01n\x01"},
      {"|a|b|", 0, "|*^!~@#$&", "\xFF|*^!~@#$&\xFF" "b\xFF"},
  };
  // When the value contains the current separator, the list is rewritten with the first of | * ^ !
  // ~ @ # $ & and \xFF that occurs in neither list nor value; an index past the end pads with
  // empty fields.
  for (const auto& c : cases) EXPECT_EQ(SUB::SetField(c.list, c.index, c.value), c.expected) << c.list;
}

TEST(VelSUB, SetFieldRefusesValuesThatLeaveNoSeparator) {
  const std::string all = "|*^!~@#$&\xFF";
  // Every candidate separator occurs in the value, so the list comes back unchanged rather than
  // being corrupted.
  EXPECT_EQ(SUB::SetField("|a|b|", 0, all), "|a|b|");
}

TEST(VelSUB, ChangeSeparator) {
  EXPECT_EQ(SUB::ChangeSeparator(""), "");
  // \0a|*^\0 already uses |, * and ^, so ! is the first free candidate; when no candidate is free
  // the list is returned as it was.
  EXPECT_EQ(SUB::ChangeSeparator("\0a\0b\0"s), "|a|b|");
  EXPECT_EQ(SUB::ChangeSeparator("\0a|*^\0"s), "!a|*^!");
  const std::string all = "\0|*^!~@#$&\xFF\0"s;
  EXPECT_EQ(SUB::ChangeSeparator(all), all);
}

TEST(VelSUB, SetFieldThenGetFieldGivesTheValueBack) {
  for (const std::string& value : {"plain"s, "a|b"s, "x*y|z"s}) {
    std::string list = "|one|two|three|";
    list = SUB::SetField(list, 1, value);
    EXPECT_EQ(SUB::GetField(list, 0, ""), "one");
    EXPECT_EQ(SUB::GetField(list, 1, ""), value);
    EXPECT_EQ(SUB::GetField(list, 2, ""), "three");
    // A value holding | or * moves the list to another separator, yet the neighbouring fields and
    // the count of three survive.
    EXPECT_EQ(SUB::FieldCount(list), 3);
  }
}
