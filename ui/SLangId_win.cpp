/*
 * Takes the system locale from the calling thread's locale.
 */
#include "ui/SLangId_win.h"

#include <windows.h>

#include "ui/SLangId.h"

void InitSystemLanguage() { SetSystemLocale(static_cast<uint32_t>(GetThreadLocale())); }
