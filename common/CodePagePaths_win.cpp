// Paths named in the ANSI and OEM code pages, through short names where the
// code page lacks a character. See CodePagePaths_win.h.
#include "common/CodePagePaths_win.h"

#include <windows.h>

#include <vector>

namespace {

UINT Resolve(UINT codePage) {
  if (codePage == CP_ACP) return GetACP();
  if (codePage == CP_OEMCP) return GetOEMCP();
  return codePage;
}

std::wstring Widen(const std::string& text, UINT codePage) {
  if (text.empty()) return std::wstring();
  const int size = static_cast<int>(text.size());
  const int n = MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
  if (n <= 0) return std::wstring();
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(codePage, 0, text.data(), size, &wide[0], n);
  return wide;
}

// The text in the code page, no character replaced by a look-alike (which
// could name another file); fits tells whether it converts back exactly.
std::string Narrow(const std::wstring& text, UINT codePage, bool& fits) {
  fits = true;
  if (text.empty()) return std::string();
  codePage = Resolve(codePage);
  const DWORD flags = codePage == CP_UTF8 || codePage == CP_UTF7 ? 0 : WC_NO_BEST_FIT_CHARS;
  const int size = static_cast<int>(text.size());
  const int n = WideCharToMultiByte(codePage, flags, text.data(), size, nullptr, 0, nullptr, nullptr);
  if (n <= 0) {
    fits = false;
    return std::string();
  }
  std::string narrow(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(codePage, flags, text.data(), size, &narrow[0], n, nullptr, nullptr);
  fits = Widen(narrow, codePage) == text;
  return narrow;
}

// GetLongPathNameW or GetShortPathNameW; the path itself when it fails.
std::wstring PathForm(DWORD(WINAPI* form)(LPCWSTR, LPWSTR, DWORD), const std::wstring& path) {
  std::vector<wchar_t> buffer(MAX_PATH + 1);
  for (;;) {
    const DWORD n = form(path.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return path;
    if (n < buffer.size()) return std::wstring(buffer.data(), n);
    buffer.resize(n + 1);
  }
}

std::vector<std::wstring> Components(const std::wstring& path) {
  std::vector<std::wstring> parts(1);
  for (wchar_t c : path) {
    if (c == L'\\' || c == L'/') parts.emplace_back();
    else parts.back() += c;
  }
  return parts;
}

std::string PathInCodePage(const std::wstring& path, UINT codePage, bool* fits) {
  // The long form first, so that one file always gets one text whichever
  // form it was given in (a program started through its short name, a
  // temporary path the system gives in short form).
  const std::wstring longForm = PathForm(&GetLongPathNameW, path);
  bool exact = false;
  std::string whole = Narrow(longForm, codePage, exact);
  if (!exact) {
    // Name by name: the long one where the code page holds it, else the short one.
    const std::vector<std::wstring> longParts = Components(longForm);
    const std::vector<std::wstring> shortParts = Components(PathForm(&GetShortPathNameW, longForm));
    if (longParts.size() == shortParts.size()) {
      std::string joined;
      exact = true;
      for (size_t i = 0; i < longParts.size(); ++i) {
        bool partFits = false;
        std::string part = Narrow(longParts[i], codePage, partFits);
        if (!partFits) part = Narrow(shortParts[i], codePage, partFits);
        exact = exact && partFits;
        joined += (i ? "\\" : "") + part;
      }
      if (exact) whole = joined;
    }
  }
  if (fits) *fits = exact;
  return whole;
}

}  // namespace

std::string AnsiPathOf(const std::wstring& path, bool* fits) { return PathInCodePage(path, CP_ACP, fits); }

std::wstring WidePathOf(const std::string& ansiPath) { return Widen(ansiPath, CP_ACP); }

std::string OemPathOf(const std::string& ansiPath) {
  return PathInCodePage(Widen(ansiPath, Resolve(CP_ACP)), CP_OEMCP, nullptr);
}

std::string ProcessCommandLine(const std::string& ownExePath) {
  const std::wstring line = GetCommandLineW();
  bool fits = false;
  const std::string exact = Narrow(line, CP_ACP, fits);
  if (fits) return exact;
  // The program part, quoted or up to the first blank, is the running file.
  const bool quoted = !line.empty() && line[0] == L'"';
  size_t at = quoted ? line.find(L'"', 1) : line.find_first_of(L" \t");
  at = at == std::wstring::npos ? line.size() : at + (quoted ? 1 : 0);
  std::string out = quoted || ownExePath.find(' ') != std::string::npos ? "\"" + ownExePath + "\"" : ownExePath;
  // The rest piece by piece; a quoted text naming an existing file or folder
  // is a path and gets its exact form.
  while (at < line.size()) {
    const size_t open = line.find(L'"', at);
    const size_t close = open == std::wstring::npos ? std::wstring::npos : line.find(L'"', open + 1);
    if (close == std::wstring::npos) {
      out += Narrow(line.substr(at), CP_ACP, fits);
      break;
    }
    out += Narrow(line.substr(at, open + 1 - at), CP_ACP, fits);
    const std::wstring inside = line.substr(open + 1, close - open - 1);
    std::string text = Narrow(inside, CP_ACP, fits);
    if (!fits && GetFileAttributesW(inside.c_str()) != INVALID_FILE_ATTRIBUTES) text = AnsiPathOf(inside);
    out += text + "\"";
    at = close + 1;
  }
  return out;
}
