// Language strings: lookups in a package's language block.
//
// The block is a field list with separator character 2 holding one entry per
// language; an entry is a field list with separator character 1: the language
// name, then key=value texts. The first lookup of the process picks one entry
// (the system's language, else English, else "*" for none) and every later
// lookup, on whichever package, reads that same entry. TGFileInfo's lookup
// methods delegate here with their own block.
#pragma once

#include <string>

// The entry of the block whose name equals name (trimmed, ASCII letter case
// ignored); a block with a single entry gives it whatever its name; "*" when
// there is none.
std::string FindLanguageEntry(const std::string& block, const std::string& name);

// The text for key in the chosen entry, or def when the key is missing or no
// entry was chosen. The first call of the process chooses the entry from block.
std::string GetLangStr(const std::string& block, const std::string& key, const std::string& def);

int GetCharset(const std::string& block);          // "Charset", 0 when no number
int GetFontSize(const std::string& block);         // "FontSize", 8 when no number
std::string GetFontName(const std::string& block);  // "FontName", "Tahoma"

// Hebrew (177) and Arabic (178) read right to left: the boxes and the main
// window's status line turn round for them.
bool IsRightToLeftCharset(int charset);

// The process-wide chosen entry: empty until the first lookup, "*" for none.
std::string ChosenLanguageEntry();
// Forgets the choice, so that tests can start over.
void ResetLanguageChoice();
