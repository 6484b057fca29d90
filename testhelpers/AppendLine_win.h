// Appends one line (CR LF) to a log file, written through at once and
// shared with readers, so that a test sees every line as soon as it is
// written, also from a program that is killed afterwards.
#pragma once

#include <windows.h>

#include <string>

inline void AppendLine(const std::string& file, const std::string& line) {
  const HANDLE f = CreateFileA(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
  if (f == INVALID_HANDLE_VALUE) return;
  const std::string text = line + "\r\n";
  DWORD written = 0;
  WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(f);
}
