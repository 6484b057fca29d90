// UpdateInstall: the work after the decision. DownloadFileAU fetches one file
// of the cycle (the info file, the update package or the news file) from a
// folder or over HTTP; PerformAutoUpdate offers the download, fetches the
// package, checks that it is whole and carries the product's update token,
// offers the installation, shuts the product's program down, runs the
// package through the setup run, records the new version, tells the user and
// starts the program again; PerformAutoInform fetches a news file, checks
// its token and shows it in the news window.
//
// The agent trusts its own package and nothing the server sends: file names
// from the info file are taken only when they are plain names of files that
// are not the agent's own, every file read from a server has a size cap, an
// info file replaces the last one only when it arrived whole, and a package
// is checked before the product is shut down. A failed update leaves the
// product as it was and starts again what the agent stopped.
//
// Portable, over a TAgentHost.
#pragma once

#include <cstdint>
#include <string>

#include "autoupdate/AgentHost.h"

enum class FileKind { Info = 1, Update = 2, News = 3 };

// The most an info file and a news file may hold.
constexpr int64_t InfoFileCap = 1048576;
constexpr int64_t NewsFileCap = 4 * 1048576;

// What the decision saw of the release on offer; kept, since the update
// package may bring a new info file.
struct Release {
  int32_t versionNew = 0;
  int32_t stamp = 0;
};

enum class UpdateOutcome {
  Installed,  // the package ran and its engine reported success
  Declined,   // the user said No to an offer
  Failed,     // nothing to fetch, a refused name or file, a fetch, shut-down or engine failure
};

// Fetches location + "\" + name (a folder) or location + "/" + name (the
// web) for the file's name part. The info file is checked for a server's
// error page and then replaces the one in the agent folder; an update or
// news file goes to the agent folder under its name and must carry the
// product's token (an update package must also be whole). error holds why
// a fetch failed (empty when a check failed: its box has been shown).
bool DownloadFileAU(TAgentHost& host, const std::string& location, const std::string& file, FileKind kind,
                    std::string& error);
// The file carries the agent's own update token: an update package of this
// product, or a news file whose token field holds it.
bool HasSameUpdateToken(TAgentHost& host, const std::string& file, FileKind kind);
// The status line while a file of that kind downloads.
void ShowDownloadCaption(TAgentHost& host, FileKind kind);

UpdateOutcome PerformAutoUpdate(TAgentHost& host, const Release& release);
// true when the news window was shown (or, for news without text, the
// address opened); the version is then recorded.
bool PerformAutoInform(TAgentHost& host, const Release& release);
