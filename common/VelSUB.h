// Field lists: a text whose first character is its separator and which ends
// with it ("|a|b|" holds a and b). The package's text blocks, button-caption
// lists, the switch lookup and many small tables are field lists; class SUB
// holds the operations on them. It has no state: every operation is a
// class-level function of its arguments.
#pragma once

#include <cstdint>
#include <string>

class SUB {
 public:
  SUB() = delete;

  // Number of fields of a well-formed list (first and last character equal),
  // else 0. A character 0 ends the list.
  static int FieldCount(const std::string& list);

  // Field number index (from 0), or def when it is missing or empty.
  static std::string GetField(const std::string& list, int index, const std::string& def);

  // The field read as a decimal integer; def when it is empty or no number.
  static int GetIntField(const std::string& list, int index, int def);

  // The value of the first entry key=value (key's letter case ignored):
  // emptyValue when the entry is there with nothing after "=", def when the
  // entry is absent or the list is not well formed.
  static std::string GetValue(const std::string& list, const std::string& key, const std::string& emptyValue,
                              const std::string& def);

  // The list with field number index replaced (or appended, with empty fields
  // in between). When value holds the separator, the list gets another one.
  static std::string SetField(const std::string& list, int index, const std::string& value);

  // t's separators are character 0: gives t the first separator of
  // | * ^ ! ~ @ # $ & and character 255 that does not occur in it.
  static std::string ChangeSeparator(const std::string& t);
};
