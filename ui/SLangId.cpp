/*
 * Maps a primary language id to its name by scanning the field list kLanguageTable, and keeps the
 * system locale set at start-up. UserLanguageName chains the two: SystemLanguageId masks the
 * stored locale, then LanguageName searches the table for it.
 */
#include "ui/SLangId.h"

#include <atomic>

#include "common/Utils.h"
#include "common/VelSUB.h"

const char kLanguageTable[] =
    "|AFRIKAANS    = 54|ALBANIAN     = 28|ARABIC       = 01|BASQUE       = 45|BELARUSIAN   = 35"
    "|BULGARIAN    = 02|CATALAN      = 03|CHINESE      = 04|CROATIAN     = 26|CZECH        = 05"
    "|DANISH       = 06|DUTCH        = 19|ENGLISH      = 09|ESTONIAN     = 37|FAEROESE     = 56"
    "|FARSI        = 41|FINNISH      = 11|FRENCH       = 12|GERMAN       = 07|GREEK        = 08"
    "|HEBREW       = 13|HUNGARIAN    = 14|ICELANDIC    = 15|INDONESIAN   = 33|ITALIAN      = 16"
    "|JAPANESE     = 17|KOREAN       = 18|LATVIAN      = 38|LITHUANIAN   = 39|NORWEGIAN    = 20"
    "|POLISH       = 21|PORTUGUESE   = 22|ROMANIAN     = 24|RUSSIAN      = 25|SERBIAN      = 26"
    "|SLOVAK       = 27|SLOVENIAN    = 36|SPANISH      = 10|SWEDISH      = 29|THAI         = 30"
    "|TURKISH      = 31|UKRAINIAN    = 34|VIETNAMESE   = 42"
    "|CHINESE(SIMPLIFIED)   = 2052|CHINESE(TRADITIONAL)  = 1028|DUTCH(FLEMISH)        = 2067"
    "|DUTCH(STANDARD)       = 1043|PORTUGUESE(PORTUGAL)  = 2070|PORTUGUESE(BRAZIL)    = 1046"
    "|SERBIAN(LATIN)        = 2074|SERBIAN(CYRILIC)      = 3098|";

namespace {

// Written once by the start-up, read afterwards; atomic only so that a test
// setting it never races a reader.
std::atomic<uint32_t> g_systemLocale{0};

}  // namespace

std::string LanguageName(int languageId) {
  std::string k = std::to_string(languageId);
  // Pads to two digits, so 9 becomes "09" and finds ENGLISH; unpadded, "9" would first hit DUTCH =
  // 19.
  if (k.size() < 2) k.insert(0, 2 - k.size(), '0');
  const int count = SUB::FieldCount(kLanguageTable);
  for (int i = 0; i < count; ++i) {
    const std::string entry = SUB::GetField(kLanguageTable, i, "");
    const size_t eq = entry.find('=');
    // Fields without '=', or starting with it, are skipped; the name is the trimmed text before
    // '='.
    if (entry.find(k) != std::string::npos && eq != 0 && eq != std::string::npos) return Trim(entry.substr(0, eq));
  }
  return std::string();
}

void SetSystemLocale(uint32_t localeId) { g_systemLocale = localeId; }

int SystemLanguageId() {
  const uint32_t locale = g_systemLocale;
  // Locale 0x0413 keeps 0x13 = 19, which gives DUTCH.
  return locale == 0 ? 9 : static_cast<int>(locale & 0x3FF);
}

std::string UserLanguageName() { return LanguageName(SystemLanguageId()); }
