// The server-error-page check: whether a downloaded file or text is an HTML
// page a server sent instead of the file asked for, and the message the
// callers show for it. Only the first 1,000 characters are looked at.
// Portable (the file is read through InputFile).
#pragma once

#include <string>

constexpr size_t ErrorPageLookAhead = 1000;

// True when the text (the file's first 1,000 bytes when a file is given and
// exists, else content) has a title holding "404", or the head of an HTML
// page: "<HTML>", "<HEAD>", "<TITLE>", "</TITLE>" in this order. Letter case
// is ignored.
bool IsServerErrorPage(const std::string& file, const std::string& content);
// The same on a text alone.
bool IsServerErrorPageText(const std::string& content);

// "<B>404 File Not Found...</B><P><P>URL:  " + url + "." + "<P><P>Please make
// sure the file is available and access is allowed to this file."
std::string ServerErrorPageMessage(const std::string& url);

// error := ServerErrorPageMessage(url) for an error page, else defaultMessage.
void CheckServerErrorPage(const std::string& file, const std::string& content, const std::string& url,
                          const std::string& defaultMessage, std::string& error);
