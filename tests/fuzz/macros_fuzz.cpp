// Fuzz target over macro expansion of stored paths: the input is the three
// install folders, a value every machine macro stands for, a date (8 bytes
// each for year, month, day, hour, minute, second) and the text to expand.
// Properties held: none beyond the sanitizers' (no crash, no overflow, no
// endless loop): expansion, the folder rule, the date formats and the
// relative-path clean-up on any text and any values.
#include <cstdint>
#include <string>

#include "common/Macros.h"
#include "tests/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  // Values and text of a few KiB cover every rule; longer ones only make
  // each expansion (some dozens of macros) slower and larger.
  const std::string main = in.Text().substr(0, 512), shared = in.Text().substr(0, 512);
  const std::string aux = in.Text().substr(0, 512), value = in.Text().substr(0, 512);
  DateTimeParts when;
  when.year = static_cast<int>(in.Int() % 10000);
  when.month = static_cast<int>(in.Int() % 14);
  when.day = static_cast<int>(in.Int() % 33);
  when.hour = static_cast<int>(in.Int() % 25);
  when.minute = static_cast<int>(in.Int() % 61);
  when.second = static_cast<int>(in.Int() % 61);
  const uint8_t options = in.Byte();
  const std::string text = in.Rest().substr(0, 8192);

  MacroSystem system;
  system.value = [&value](MacroSource source) { return value + std::to_string(static_cast<int>(source)); };
  system.now = [&when] { return when; };
  system.dateSeparator = [] { return std::string("/"); };
  system.timeSeparator = [] { return std::string(":"); };
  system.monthName = [](int month) { return "Month" + std::to_string(month); };
  system.fullPath = [](const std::string& path) { return "C:\\Full\\" + path; };
  SetMacroSystem(system);
  SetInstallDirs(main, shared, aux);

  ExpandMacros(text, (options & 1) ? "\\" : "", (options & 2) != 0, (options & 4) != 0);
  ReplaceFolderMacro(text, "<InstallDir>", main, "\\");
  ReplaceDateMacro(text);
  for (char format : {'#', '0', '1', '2', '3', '4', '5', '6', '7', 'x'}) FormatDateMacro(format, when, "-", ".", "May");
  NormalizeRelativePaths(text);

  SetMacroSystem(MacroSystem());
  SetInstallDirs("", "", "");
  return 0;
}
