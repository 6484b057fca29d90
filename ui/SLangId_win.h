// SLangId, Win32 side: takes the system language from the thread's locale.
#pragma once

// Called once by the program's start-up, before the first language lookup.
void InitSystemLanguage();
