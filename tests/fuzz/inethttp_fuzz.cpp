// Fuzz target over everything the download reads from a server: the
// error-page check, the Content-Length text, the url rules and the download
// itself against a fake server whose answer, body, pieces and failures come
// from the input.
//
// Input: byte 0 flags (bit 0: into memory; bit 1: a read fails; bits 2-4:
// the temporary file cannot be made / written / moved; bit 5: abort after
// the first read), bytes 1-2 the status, byte 3 the length of the
// Content-Length text that follows, then three bytes of piece sizes, the
// rest being the body.
//
// Properties held: on success the target (or the text) is exactly the body
// and the body is exactly the announced length; on failure the target keeps
// its old contents, the text is empty and the error is one of the known
// forms; nothing is written but the target and its temporary file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "net/BytesRate.h"
#include "net/InetHTTP.h"
#include "net/ServerErrorPage.h"
#include "tests/unit/FakeInetHost.h"
#include "ui/VelProgBar.h"

namespace {

const std::string kTarget = "C:\\dl\\Setup.exe";
const std::string kOld = "old contents";

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "property broken: %s\n", why.c_str());
  std::abort();
}

void CheckRules(const std::string& text) {
  // The error-page check looks at 1,000 characters and ignores letter case.
  if (IsServerErrorPageText(text) != IsServerErrorPageText(text.substr(0, ErrorPageLookAhead)))
    Fail("error page beyond 1,000 characters");
  if (IsServerErrorPageText(text) != IsServerErrorPageText(UpperCase(text))) Fail("error page depends on case");
  const int64_t length = ParseContentLength(text);
  if (length >= 0) {
    const std::string digits = Trim(text);
    const size_t first = digits.find_first_not_of('0');
    if (std::to_string(length) != (first == std::string::npos ? "0" : digits.substr(first)))
      Fail("content length misread");
  }
  const std::string full = UrlWithScheme(text);
  if (!HasUrlScheme(full) || UrlWithScheme(full) != full) Fail("scheme rule not stable");
  if (IsDownloadLeftover("Setup.exe", text) && UpperCase(text.substr(0, 10)) != "SETUP.EXE.") Fail("leftover rule");
}

bool KnownError(const std::string& error, const std::string& url) {
  return error == DownloadAbortedError || error == FileNotFoundError(url) ||
         error.rfind(DownloadError("Setup.exe", ""), 0) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  CheckRules(input);
  if (size < 7) return 0;

  const uint8_t flags = data[0];
  const bool memory = flags & 1;
  const size_t textLength = std::min<size_t>(data[3], size - 7);
  FakeHost host;
  FakeServer& s = host.server;
  s.status = (data[1] << 8 | data[2]) % 600;
  s.lengthHeader = input.substr(4, textLength);
  s.pieces = {static_cast<uint32_t>(data[4 + textLength] + 1), static_cast<uint32_t>(data[5 + textLength] * 64 + 1),
              static_cast<uint32_t>(data[6 + textLength] * 4096 + 1)};
  s.body = input.substr(7 + textLength);
  if (s.body.empty()) s.bodySize = 0;
  if (flags & 2) s.failReadAt = static_cast<int64_t>(s.body.size() / 2);
  host.failCreate = flags & 4;
  host.failWriteAt = (flags & 8) ? static_cast<int64_t>(s.body.size() / 3) : -1;
  host.failMove = flags & 16;
  if (flags & 32) s.afterRead = [](int64_t) { SetDownloadAbort(true); };
  if (!memory) host.files[kTarget].bytes = kOld, host.files[kTarget].size = static_cast<int64_t>(kOld.size());

  int64_t maximum = 0, position = 0;
  TProgBar bar([&](int kind, int64_t, int64_t high, int64_t pos, int64_t step, const std::string&) {
    if (kind == 0) maximum = high, position = pos;
    else position += step > 1 ? step : 1;
    if (position > maximum) Fail("bar past its maximum");
  });
  const std::string url = "http://h/Setup.exe";
  std::string text, error;
  SetDownloadAbort(false);
  HTTP_DownloadFile_Incremental(host, nullptr, url, memory ? std::string() : kTarget, text, &bar, error);

  const int64_t length = ParseContentLength(s.lengthHeader);
  if (error.empty()) {
    if (length != static_cast<int64_t>(s.body.size())) Fail("a body not of the announced length passed");
    if (memory ? text != s.body : host.Content(kTarget) != s.body) Fail("the result is not the body");
    if (position != maximum) Fail("the bar did not end full");
  } else {
    if (!text.empty()) Fail("a failed download left text");
    if (!memory && host.Content(kTarget) != kOld) Fail("a failed download touched the target");
    if (!KnownError(error, url) && error.rfind("Unable to", 0) != 0) Fail("unknown error: " + error);
  }
  for (const auto& f : host.files)
    if (f.first != kTarget && f.first != DownloadTempName(kTarget, length, 0)) Fail("stray file " + f.first);
  return 0;
}
