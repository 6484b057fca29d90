// No C++ exception may unwind through the window system's dispatch: every
// window procedure runs its body through GuardWindowProc, which reports an
// escaping exception on the debug channel and answers the message with
// `failed` (0 unless the caller says otherwise).
//
//   LRESULT CALLBACK MainWindowProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
//     return GuardWindowProc("MainWindowProc", [&] { return MainWindowBody(w, m, wp, lp); });
//   }
#pragma once

#include <windows.h>

#include "common/VelDebug.h"

template <class Body>
LRESULT GuardWindowProc(const char* name, Body&& body, LRESULT failed = 0) noexcept {
  try {
    return body();
  } catch (...) {
    try {
      ReportCurrentException(name);
    } catch (...) {
    }
    return failed;
  }
}
