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

#include <stdexcept>

#include "common/VelDebug.h"

// A message on which a window procedure's body fails on purpose, so that a
// test can prove the guard of a real window procedure: each body calls
// FailOnInjectedMessage first. 0, the program's setting, is no message.
inline UINT& InjectedFailureMessage() {
  static UINT message = 0;
  return message;
}
inline void FailOnInjectedMessage(UINT message) {
  if (message != 0 && message == InjectedFailureMessage()) throw std::runtime_error("injected failure");
}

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
