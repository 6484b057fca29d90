#include "stub/CommandLine.h"

#include "common/Utils.h"
#include "common/VelSUB.h"

namespace {

struct ProcessCommandLine {
  std::string raw;
  std::string exePath;
};

ProcessCommandLine& Process() {
  static ProcessCommandLine process;
  return process;
}

// What is left after the program part, which ends at `end`; a single
// character left over (a stray quote) counts as nothing.
std::string RestAfter(const std::string& raw, size_t end) {
  const std::string rest = Trim(raw.substr(end));
  return rest.size() == 1 ? std::string() : rest;
}

}  // namespace

void SetProcessCommandLine(const std::string& raw, const std::string& exePath) {
  Process().raw = raw;
  Process().exePath = exePath;
}

const std::string& RawCommandLine() { return Process().raw; }
const std::string& RunningExePath() { return Process().exePath; }

std::string GetParams() { return GetParamsOf(RawCommandLine(), RunningExePath()); }

std::string GetParamsOf(const std::string& raw, const std::string& exePath) {
  const std::string upper = UpperCase(raw);
  const std::string name = UpperCase(FileNamePart(exePath));
  if (!name.empty()) {
    // The name with its closing quote marks the end of a quoted program part.
    // Only a command line that starts with a quote has one: otherwise the
    // first "name\"" would be a quoted path among the parameters.
    const std::string lead = TrimLeft(raw);
    if (!lead.empty() && lead[0] == '"') {
      const size_t at = upper.find(name + '"');
      if (at != std::string::npos) return RestAfter(raw, at + name.size() + 1);
    }
    const size_t at = upper.find(name);
    if (at != std::string::npos) return RestAfter(raw, at + name.size());
  }
  if (!exePath.empty()) {
    const size_t at = upper.find(UpperCase(exePath));
    if (at != std::string::npos) return Trim(raw.substr(0, at) + raw.substr(at + exePath.size()));
  }
  return Trim(raw);
}

bool HasFlag(const std::string& flag) {
  const std::string f = Trim(flag);
  if (f.empty()) return false;
  return UpperCase(GetParams() + " ").find(UpperCase(f + " ")) != std::string::npos;
}

std::string GetSwitch(const std::string& name, const std::string& def) {
  std::string key = Trim(name);
  if (key.empty()) return def;
  const char switchChar = key[0] == '-' ? '-' : '/';
  key = ReplaceText(key, std::string(1, switchChar), "");

  // Each switch becomes one entry of a list separated by character 1.
  std::string list = ReplaceText(" " + GetParams(), "\"", "");
  list = ReplaceText(list, std::string(" ") + switchChar, "\x01");
  list = "\x01" + list + "\x01";
  return Trim(SUB::GetValue(list, key, "", def));
}

int64_t GetIntSwitch(const std::string& name, int64_t def) { return TextToInt64Def(GetSwitch(name, ""), def); }

std::string RemoveSwitch(const std::string& commandLine, const std::string& name) {
  if (name.empty()) return commandLine;
  const size_t at = commandLine.find(name);
  if (at == std::string::npos) return commandLine;
  std::string result = commandLine;
  do {
    result.erase(at, 1);
  } while (at < result.size() && result[at] != '/');
  return result;
}
