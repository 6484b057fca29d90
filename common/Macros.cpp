/*
 * Expands angle-bracket macros in a text in a fixed order: the first <Date=X>, then user, machine
 * and fixed values, and, when folders are on, the install, system and shell folders, each folder
 * joined to the text after it by ReplaceFolderMacro's suffix rule. The machine's answers come from
 * a MacroSystem that one process-wide MacroState holds together with the three install folders.
 * SetMacroSystem and SetInstallDirs change that state, and every later expansion reads it. Each
 * value is fetched only when its macro is in the text. The result can then have relative parts
 * made into full paths, field by field for a "," or "|" field list.
 */
#include "common/Macros.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "common/VelSUB.h"

#ifndef _WIN32
// No machine here: every value is empty until a test puts its own in.
MacroSystem SystemMacroSystem() { return MacroSystem(); }
#endif

namespace {

// Shared by every call: system starts as the machine's own answers (an empty MacroSystem when not
// on Windows), and the three folders start empty.
struct MacroState {
  MacroSystem system = SystemMacroSystem();
  std::string mainDir, sharedDir, auxDir;
};

// A function-local static, so the state is built on first use by an expansion or a setter, not
// during static initialisation.
MacroState& State() {
  static MacroState state;
  return state;
}

// Empty when the installed system has no value function, as with an empty MacroSystem.
std::string Value(MacroSource source) {
  const MacroSystem& s = State().system;
  return s.value ? s.value(source) : std::string();
}

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The value is asked for only when the macro is in the text, so a folder the
// shell would create on request is not created for nothing.
void Plain(std::string& t, const char* macro, const std::function<std::string()>& value) {
  if (PosText(macro, t) > 0) t = ReplaceTextNoCase(t, macro, value());
}

void Plain(std::string& t, const char* macro, MacroSource source) {
  Plain(t, macro, [source] { return Value(source); });
}

// Folder macros go through ReplaceFolderMacro so the suffix rule applies; as with Plain, the value
// is fetched only when the macro is found.
void Folder(std::string& t, const char* macro, const std::function<std::string()>& value, const std::string& suffix) {
  if (PosText(macro, t) > 0) t = ReplaceFolderMacro(t, macro, value(), suffix);
}

void Folder(std::string& t, const char* macro, MacroSource source, const std::string& suffix) {
  Folder(t, macro, [source] { return Value(source); }, suffix);
}

// Two digits from the last two of v, with the sign dropped: year 2024 gives "24", 7 gives "07", -5
// gives "05".
std::string Two(int v) {
  char b[16];
  std::snprintf(b, sizeof b, "%02d", v % 100 < 0 ? -(v % 100) : v % 100);
  return b;
}

// At least four digits, zero-padded and never cut: 987 gives "0987", 12345 stays "12345".
std::string Four(int v) {
  char b[16];
  std::snprintf(b, sizeof b, "%04d", v);
  return b;
}

}  // namespace

// Only value, now and fullPath decide whether a system was given. One that carries just separators
// or month names is replaced by the machine's own, and those functions are dropped.
void SetMacroSystem(MacroSystem system) {
  State().system = system.value || system.now || system.fullPath ? std::move(system) : SystemMacroSystem();
}

void SetInstallDirs(const std::string& mainDir, const std::string& sharedDir, const std::string& auxDir) {
  State().mainDir = mainDir;
  State().sharedDir = sharedDir;
  State().auxDir = auxDir;
}

std::string ReplaceFolderMacro(const std::string& text, const std::string& macro, const std::string& value,
                               const std::string& suffix) {
  // PosText's result is used as a one-based position with 0 for absent, so at - 1 is an index and
  // after is the index just past the first occurrence.
  const int at = PosText(macro, text);
  if (at == 0 || macro.empty()) return text;
  const size_t after = static_cast<size_t>(at - 1) + macro.size();
  bool drop = after >= text.size() || value.empty();  // an empty folder must not become a root or network path
  if (!drop) {
    const char c = text[after];
    // The suffix choice is taken at the first occurrence and used for the whole replacement. A
    // following character that equals both the first and the last character of the text, and is
    // neither a letter nor "<", counts as a field separator. So ",<TempDir>,x," keeps C:\Temp
    // bare, while "<TempDir>x.log" with suffix "\" gives C:\Temp\x.log.
    drop = c == ' ' || (c == text.front() && c == text.back() && c != '<' && !IsAsciiLetter(c));
  }
  return ReplaceTextNoCase(text, macro, drop ? value : value + suffix);
}

std::string FormatDateMacro(char format, const DateTimeParts& now, const std::string& dateSeparator,
                            const std::string& timeSeparator, const std::string& monthName) {
  const std::string dd = Two(now.day), mm = Two(now.month), yy = Two(now.year), yyyy = Four(now.year);
  switch (format) {
    // Day, month name and four-digit year, e.g. 05/March/2024 with "/" as the separator.
    case '#':
      return dd + dateSeparator + monthName + dateSeparator + yyyy;
    case '0': {
      // Whole days between 1 January 2000 and now, either way round.
      const int64_t seconds = (DaysFromCivil(now.year, now.month, now.day) - DaysFromCivil(2000, 1, 1)) * 86400 +
                              now.hour * 3600 + now.minute * 60 + now.second;
      // Counting in seconds makes the division cut toward zero both ways: 2 January 2000 12:00
      // gives 129600 s, so 1, and 31 December 1999 12:00 gives -43200 s, so 0.
      return std::to_string((seconds < 0 ? -seconds : seconds) / 86400);
    }
    case '1': return dd + "-" + mm + "-" + yy;
    case '2': return mm + "-" + dd + "-" + yy;
    case '3': return yy + "-" + mm + "-" + dd;
    case '4': return dd + "-" + mm + "-" + yyyy;
    case '5': return mm + "-" + dd + "-" + yyyy;
    case '6': return yyyy + "-" + mm + "-" + dd;
    case '7':
      return yyyy + "-" + mm + "-" + dd + " " + Two(now.hour) + timeSeparator + Two(now.minute) + timeSeparator +
             Two(now.second);
    // Any other format gives an empty text; ReplaceDateMacro never passes one.
    default: return std::string();
  }
}

std::string ReplaceDateMacro(const std::string& text) {
  const int at = PosText("<Date=", text);
  if (at == 0) return text;
  // x is the index of the format character, six past the "<". In "log<Date=6>.txt", at is 4, x is
  // 9 and ">" sits at 10.
  const size_t x = static_cast<size_t>(at - 1) + 6;
  // The format is one character and the macro ends right after it.
  if (x + 1 >= text.size() || text[x + 1] != '>') return text;
  const char format = text[x];
  // Only the first "<Date=" is examined. When it is malformed, the text comes back unchanged even
  // if a later one is well formed.
  if (format != '#' && (format < '0' || format > '7')) return text;
  const MacroSystem& s = State().system;
  // Without a clock, a default-built DateTimeParts is formatted. The separators fall back to "/"
  // and ":", and the month name is asked for only in format #.
  const DateTimeParts now = s.now ? s.now() : DateTimeParts();
  const std::string formatted =
      FormatDateMacro(format, now, s.dateSeparator ? s.dateSeparator() : "/", s.timeSeparator ? s.timeSeparator() : ":",
                      format == '#' && s.monthName ? s.monthName(now.month) : std::string());
  // Everything from "<" through ">" is replaced, so "log<Date=6>.txt" becomes, say,
  // log2024-03-05.txt.
  return text.substr(0, static_cast<size_t>(at - 1)) + formatted + text.substr(x + 2);
}

std::string NormalizeRelativePaths(const std::string& text) {
  auto relative = [](const std::string& t) {
    return t.find("\\..") != std::string::npos || t.find("..\\") != std::string::npos;
  };
  // A text with neither "\.." nor "..\" comes back untouched, which also keeps text[0] below in
  // range.
  if (!relative(text)) return text;
  const MacroSystem& s = State().system;
  // Without a fullPath function, paths stay as they are.
  auto full = [&s](const std::string& t) { return s.fullPath ? s.fullPath(t) : t; };
  // A text starting with "," or "|" is a field list, and each relative field is made full on its
  // own so the separators survive. A count of 0 treats the whole text as one path.
  const int count = text[0] == ',' || text[0] == '|' ? SUB::FieldCount(text) : 0;
  if (count == 0) return full(text);
  std::string list = text;
  for (int i = 0; i < count; ++i) {
    const std::string field = SUB::GetField(list, i, "");
    if (relative(field)) list = SUB::SetField(list, i, full(field));
  }
  return list;
}

std::string ExpandMacros(const std::string& text, const std::string& suffix, bool normalize, bool foldersOn) {
  std::string result = text;
  // A text without "<" holds no macro and goes straight to the optional normalisation.
  if (text.find('<') != std::string::npos) {
    std::string t = text;
    if (PosText("<Date=", t) > 0) t = ReplaceDateMacro(t);
    Plain(t, "<LoggedUserName>", MacroSource::LoginUserName);
    Plain(t, "<UserName>", MacroSource::RegisteredOwner);
    Plain(t, "<CompanyName>", MacroSource::RegisteredOrganization);
    Plain(t, "<ComputerName>", MacroSource::MachineName);
    Plain(t, "<CurrentDomainName>", MacroSource::UserDomain);
    auto constant = [](const char* v) { return [v] { return std::string(v); }; };
    // Fixed answers: the exit code and the required disk space are always 0.
    Plain(t, "<LastExecutableExitCode>", constant("0"));
    Plain(t, "<ReqFreeDiskSpaceMB>", constant("0"));
    // The launcher holds no values for these.
    for (const char* unknown : {"<EnteredUserName>", "<EnteredCompanyName>", "<EnteredStartProgramMenu>",
                                "<VendorCompanyName>", "<ProjectName>", "<ProgramDescriptiveName>", "<ProgramVersion>",
                                "<SelectedLanguage>"})
      Plain(t, unknown, constant(""));
    // result keeps the text with only the non-folder macros replaced; the folder stage goes on in
    // t and is compared against it.
    result = t;

    if (foldersOn) {
      const MacroState& st = State();
      auto dir = [](const std::string& d) { return [d] { return d; }; };
      Plain(t, "<UnInstallExePath>", constant(""));
      // <RunTimeDir_1> to <RunTimeDir_8> are removed, and as folders with an empty value they get
      // no suffix. The eight searches run only when some "<RunTimeDir_" is present.
      if (PosText("<RunTimeDir_", t) > 0)
        for (int n = 1; n <= 8; ++n) Folder(t, ("<RunTimeDir_" + std::to_string(n) + ">").c_str(), constant(""), suffix);
      Folder(t, "<Application Folder>", dir(st.mainDir), suffix);
      Folder(t, "<Common Folder>", dir(st.sharedDir), suffix);
      Folder(t, "<Auxiliary Folder>", dir(st.auxDir), suffix);
      Folder(t, "<Windows Directory>", MacroSource::WindowsDir, suffix);
      Folder(t, "<System Directory>", MacroSource::SystemDir, suffix);
      Folder(t, "<System16 Directory>", MacroSource::System16Dir, suffix);
      // The comparison also counts a removed <UnInstallExePath> or <RunTimeDir_n>, so either of
      // those blanks the new-style install names too.
      if (t != result) {  // old-style names were used: the new ones are not
        Plain(t, "<InstallDir>", constant(""));
        Plain(t, "<InstallCommonDir>", constant(""));
        Plain(t, "<InstallAuxDir>", constant(""));
      }
      Plain(t, "<AbsoluteDir>", constant(""));
      Folder(t, "<InstallDir>", dir(st.mainDir), suffix);
      Folder(t, "<InstallCommonDir>", dir(st.sharedDir), suffix);
      Folder(t, "<InstallAuxDir>", dir(st.auxDir), suffix);
      // <AbsoluteDir> is removed again after the install folders go in, so one that arrives inside
      // a folder's value is removed as well.
      Plain(t, "<AbsoluteDir>", constant(""));
      Folder(t, "<WinDir>", MacroSource::WindowsDir, suffix);
      Folder(t, "<WinSysDir>", MacroSource::SystemDir, suffix);
      Folder(t, "<WinSys32Dir>", MacroSource::SystemDir, suffix);
      Folder(t, "<WinSys16Dir>", MacroSource::System16Dir, suffix);
      // The folder functions are wrapped, not called, so a drive or disk value is still fetched
      // only when its macro is present.
      auto head = [](std::function<std::string()> f, size_t n) { return [f, n] { return f().substr(0, n); }; };
      const std::function<std::string()> mainDir = dir(st.mainDir);
      const std::function<std::string()> windows = [] { return Value(MacroSource::WindowsDir); };
      const std::function<std::string()> system = [] { return Value(MacroSource::SystemDir); };
      const std::function<std::string()> origin = [] { return Value(MacroSource::OriginDir); };
      // The first three or two characters, with no suffix: a main folder of C:\Program Files\App
      // gives "C:\" for a drive and "C:" for a disk.
      Plain(t, "<InstallDrive>", head(mainDir, 3));
      Plain(t, "<WinDrive>", head(windows, 3));
      Plain(t, "<WinSysDrive>", head(system, 3));
      Plain(t, "<OriginDrive>", head(origin, 3));
      Plain(t, "<InstallDisk>", head(mainDir, 2));
      Plain(t, "<WinDisk>", head(windows, 2));
      Plain(t, "<WinSysDisk>", head(system, 2));
      Plain(t, "<OriginDisk>", head(origin, 2));
      // <SrcDir> and <ServiceDir> both take OwnExeDir.
      const std::pair<const char*, MacroSource> folders[] = {
          {"<StartMenuDir>", MacroSource::StartMenuDir},
          {"<ProgramFilesDir>", MacroSource::ProgramFilesDir},
          {"<CommonFilesDir>", MacroSource::CommonFilesDir},
          {"<FontDir>", MacroSource::FontDir},
          {"<SrcDir>", MacroSource::OwnExeDir},
          {"<OriginDir>", MacroSource::OriginDir},
          {"<TempDir>", MacroSource::TempDir},
          {"<ServiceDir>", MacroSource::OwnExeDir},
          {"<UserDir>", MacroSource::UserDir},
          {"<UserAppDataDir>", MacroSource::UserAppDataDir},
          {"<UserLocalAppDataDir>", MacroSource::UserLocalAppDataDir},
          {"<MyDocumentsDir>", MacroSource::MyDocumentsDir},
          {"<UserStartMenuDir>", MacroSource::UserStartMenuDir},
          {"<UserStartProgramMenuDir>", MacroSource::UserStartProgramMenuDir},
          {"<UserDesktopDir>", MacroSource::UserDesktopDir},
          {"<DocumentsAndSettingsDir>", MacroSource::DocumentsAndSettingsDir},
          {"<AllUsersDir>", MacroSource::AllUsersDir},
          {"<AllUsersAppDataDir>", MacroSource::AllUsersAppDataDir},
          {"<AllUsersDocumentsDir>", MacroSource::AllUsersDocumentsDir},
          {"<AllUsersStartMenuDir>", MacroSource::AllUsersStartMenuDir},
          {"<AllUsersStartProgramMenuDir>", MacroSource::AllUsersStartProgramMenuDir},
          {"<AllUsersDesktopDir>", MacroSource::AllUsersDesktopDir},
      };
      for (const auto& [macro, source] : folders) Folder(t, macro, source, suffix);
      // The folder-stage text becomes the result, through CollapseBackslashes, only when a folder
      // macro changed it; otherwise the non-folder result stands.
      if (t != result) result = CollapseBackslashes(t, false);
    }
  }
  // Normalisation runs whether or not any macro was found.
  return normalize ? NormalizeRelativePaths(result) : result;
}
