// Fuzz target over the message markup: the input is a message text.
// Properties held: the parser gives exactly the text and bold runs of the
// rule done the plain way (one search and shift per tag); every run lies
// inside the text.
#include <cstdint>
#include <string>

#include "tests/fuzz/FuzzInput.h"
#include "tests/unit/MarkupReference.h"
#include "ui/Markup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const MarkupText got = ParseMarkup(text);
  for (const BoldRun& r : got.bold)
    if (r.start >= r.end || r.end > got.text.size()) fuzz::Fail("a bold run outside the text");
  // The plain way costs n squared: compared on texts of moderate size.
  if (size <= 8192) {
    const MarkupText want = reference::Parse(text);
    if (got.text != want.text) fuzz::Fail("text differs from the plain rule's");
    if (!(got.bold == want.bold)) fuzz::Fail("bold runs differ from the plain rule's");
  }
  return 0;
}
