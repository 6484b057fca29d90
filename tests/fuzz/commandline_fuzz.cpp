// Fuzz target over the command-line reading: the input is the running
// file's path, a switch name, a flag (each ended by a byte 0), then the raw
// command line.
// Properties held: a switch value never holds a double quote and is trimmed
// (or is the default); the parameters are trimmed; removing a switch never
// lengthens a line and leaves a line without it as it is.
#include <cstdint>
#include <string>

#include "common/Utils.h"
#include "stub/CommandLine.h"
#include "tests/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  const std::string exe = in.Text(), name = in.Text(), flag = in.Text();
  const std::string raw = in.Rest();
  SetProcessCommandLine(raw, exe);

  const std::string params = GetParams();
  if (params != Trim(params)) fuzz::Fail("parameters not trimmed");
  HasFlag(flag);
  const std::string value = GetSwitch(name, "\x01" "default");
  if (value != "\x01" "default" && (value.find('"') != std::string::npos || value != Trim(value)))
    fuzz::Fail("switch value with a quote or blanks around it: " + value);
  GetIntSwitch(name, -1);
  const std::string removed = RemoveSwitch(raw, name);
  if (removed.size() > raw.size()) fuzz::Fail("RemoveSwitch lengthened the line");
  if (!name.empty() && raw.find(name) == std::string::npos && removed != raw)
    fuzz::Fail("RemoveSwitch changed a line without the switch");
  GetParamsOf(raw, exe);
  SetProcessCommandLine("", "");
  return 0;
}
