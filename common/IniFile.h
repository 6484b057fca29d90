// Portable reader and writer of Windows initialisation files.
//
// The reader answers exactly as the system's private-profile string function
// does for an 8-bit caller: section and key names match in any ASCII letter
// case and with blanks around them, values are trimmed of blanks and lose one
// pair of enclosing quotes, only the first of duplicate sections and keys
// counts, a key line without "=" has no value, lines may end in CR, LF or
// both (or not at all), and a file with a UTF-8 or UTF-16 byte-order mark is
// decoded first. Every call reads the file afresh; a file that cannot be
// opened reads as empty.
//
// The writer changes one line and keeps every other byte of the file.
#pragma once

#include <cstddef>
#include <string>

// What the system's function returns into a buffer of bufferSize bytes: the
// value when the key is there with an "=", else the default without its
// trailing blanks; either cut to bufferSize - 1 characters. An empty section
// or key name reads nothing and gives the default as it is.
std::string IniLookup(const std::string& content, const std::string& section, const std::string& key,
                      const std::string& def, size_t bufferSize = 10241);
std::string IniReadString(const std::string& file, const std::string& section, const std::string& key,
                          const std::string& def, size_t bufferSize = 10241);

// Sets key=value in the first matching section, adding the key at the end of
// the section or the section at the end of the file; creates the file.
std::string IniUpdate(const std::string& content, const std::string& section, const std::string& key,
                      const std::string& value);
bool IniWriteString(const std::string& file, const std::string& section, const std::string& key,
                    const std::string& value);
