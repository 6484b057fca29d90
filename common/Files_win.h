// Win32-only helpers of the file routines, for the hosts that hold files.
#pragma once

#include <string>

#include "common/WinHandle_win.h"

// Opens path for reading and lets others only read it too: opens that allow
// writers (the extraction's own) still succeed, while nobody can write,
// replace, rename or delete the file until the handle is closed. No handle
// when the file cannot be opened so (the last error says why).
UniqueHandle HoldFileForReading(const std::string& path);
