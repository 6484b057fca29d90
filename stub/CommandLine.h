// Reading the process's command line: the parameters after the program part,
// bare flags such as "/hide", switches with values ("/SleepX=5", a value
// running to the next " /" and losing its double quotes), and removing a
// switch from a command line that is handed on. The raw command line and the
// executable's full path are set once by the program's start (tests set
// their own); switch names come from stub/Switches.h. Portable.
#pragma once

#include <cstdint>
#include <string>

// The raw command line exactly as the system gives it (program part
// included) and the full path of the running executable.
void SetProcessCommandLine(const std::string& raw, const std::string& exePath);
const std::string& RawCommandLine();
const std::string& RunningExePath();

// The parameters of the raw command line, without the program part, trimmed.
std::string GetParams();
// The same for any command line and executable path.
std::string GetParamsOf(const std::string& raw, const std::string& exePath);

// True when the bare flag is among the parameters (letter case ignored; text
// glued to its front is allowed, a longer word starting with it is not).
bool HasFlag(const std::string& flag);

// The value of a switch ("/Name=" or "-Name=", with or without the "="),
// trimmed; def when the switch is absent, "" when it is there with no value.
std::string GetSwitch(const std::string& name, const std::string& def);
// GetSwitch read as a decimal 64-bit integer; def when empty or no number.
int64_t GetIntSwitch(const std::string& name, int64_t def);

// commandLine without the first occurrence of name (letter case significant)
// and its value: everything up to the next "/" goes, that "/" stays.
std::string RemoveSwitch(const std::string& commandLine, const std::string& name);
