// SLangId: the table that names a Windows language, and the system's language.
//
// The table has fifty-one entries NAME = number (primary language ids in two
// digits, then eight full locale ids). The system language is a process-wide
// value: the Win32 start-up sets it from the thread's locale
// (InitSystemLanguage in SLangId_win.h), native tests set any locale they like.
#pragma once

#include <cstdint>
#include <string>

// The table as the field list it is stored in ("|AFRIKAANS    = 54|...|").
extern const char kLanguageTable[];

// The name for a primary language id: the first table entry whose text holds
// the id in decimal (at least two digits) anywhere; "" when none does. So 43
// gives DUTCH(STANDARD) and 26 CROATIAN, never SERBIAN.
std::string LanguageName(int languageId);

// The system locale as the program started (0 until set).
void SetSystemLocale(uint32_t localeId);
// Its primary language: the low 10 bits, 9 (English) for locale 0.
int SystemLanguageId();
// LanguageName of the system language.
std::string UserLanguageName();
