// Paths the system gives in UTF-16, named in the 8-bit code pages the
// program works in, so that the file layer's ANSI calls reach any folder a
// user can name: a folder called "セットアップ" on a Western system, or a
// temporary folder under such a user name.
//
// An existing path is taken in its long form; a folder or file name in it
// that the code page cannot hold is replaced by its short (8.3) name, which
// is plain ASCII and names the same file; names the code page holds stay
// long, so one file always gets the same text. Where the file system keeps
// no short names the text stays lossy ("?" for what the code page lacks) and
// the caller's fallback applies.
#pragma once

#include <string>

// The ANSI form of a path given in UTF-16 (existing or not; only an existing
// one has short names). fits, when given, tells whether the result names the
// path exactly.
std::string AnsiPathOf(const std::wstring& path, bool* fits = nullptr);
// The same for a path already in the ANSI code page, into the OEM code page
// that the command processor reads batch files in.
std::string OemPathOf(const std::string& ansiPath);
// The UTF-16 form of a path in the ANSI code page, for the wide calls.
std::wstring WidePathOf(const std::string& ansiPath);

// The process's command line in the ANSI code page with its program part
// named as OwnExePath names it and every quoted existing path in the ANSI
// form above; the system's own ANSI line when that is exact.
std::string ProcessCommandLine(const std::string& ownExePath);
