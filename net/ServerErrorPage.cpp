/*
 * Decides whether downloaded text is a server's HTML error page rather than the file asked for,
 * and sets the error message to match. Only the first ErrorPageLookAhead characters are searched,
 * read from the file when one is given and exists, else taken from content.
 */
#include "net/ServerErrorPage.h"

#include <initializer_list>

#include "common/FileIO.h"
#include "common/Utils.h"

namespace {

// Every needle present, each after the one before it.
bool InOrder(const std::string& text, std::initializer_list<const char*> needles) {
  // PosText gives 0 for absent, else a position from 1; each needle's first occurrence must start
  // after the previous one, e.g. "<TITLE>Error 404</TITLE>" gives 1, 14, 17.
  int last = 0;
  for (const char* needle : needles) {
    const int at = PosText(needle, text);
    if (at == 0 || at <= last) return false;
    last = at;
  }
  return true;
}

}  // namespace

bool IsServerErrorPageText(const std::string& content) {
  const std::string head = content.substr(0, ErrorPageLookAhead);
  return InOrder(head, {"<TITLE", "404", "</TITLE>"}) || InOrder(head, {"<HTML>", "<HEAD>", "<TITLE>", "</TITLE>"});
}

bool IsServerErrorPage(const std::string& file, const std::string& content) {
  if (!file.empty() && FileExistsPortable(file)) {
    InputFile in(file);
    std::string head(ErrorPageLookAhead, '\0');
    // A shorter file gives a shorter head: it is cut to the bytes actually read.
    head.resize(in.Read(&head[0], head.size()));
    return IsServerErrorPageText(head);
  }
  return IsServerErrorPageText(content);
}

std::string ServerErrorPageMessage(const std::string& url) {
  return "<B>404 File Not Found...</B><P><P>URL:  " + url + "." +
         "<P><P>Please make sure the file is available and access is allowed to this file.";
}

void CheckServerErrorPage(const std::string& file, const std::string& content, const std::string& url,
                          const std::string& defaultMessage, std::string& error) {
  error = IsServerErrorPage(file, content) ? ServerErrorPageMessage(url) : defaultMessage;
}
