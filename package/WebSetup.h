// The web launcher: a launcher whose package carries no setup files of its
// own fetches the real setup file over HTTP (or takes the one beside it),
// proves that it belongs to the same build (the secret token in both
// web-setup blocks), runs it as the setup run runs a package, and deletes
// what it downloaded.
//
// The rules (texts, the agent copy's cut, which file is the setup file) and
// the run's steps are portable: the steps reach the user, the network and
// the files through a TWebSetupHost, so the whole run is tested natively
// against a fake. WebSetup_win.cpp is the Win32 host and the web branch of
// the launcher's first tick.
#pragma once

#include <cstdint>
#include <string>

#include "common/Crypto.h"

class TGFileInfo;

// Language keys of the web setup with their built-in English texts.
namespace WebSetupText {
constexpr const char* DownloadingKey = "s10";
constexpr const char* Downloading = "Downloading File...";
constexpr const char* QuestionKey = "s11";
constexpr const char* Question =
    "<b>INTERNET DOWNLOAD</b><p><p>Torvix will download the Setup File from the Internet...<p>Please make sure "
    "your Internet connection is properly set.<p><p>Continue with Setup?<p><P>Size: <SIZE> MB<P>";
constexpr const char* NoConnectionKey = "s12";
constexpr const char* NoConnection = "No valid Internet Connection.<p>Can not Download File!";
constexpr const char* BadSecretToken = "Bad Secret Token!";
// The setup file is not the one whose SHA-256 the launcher carries.
constexpr const char* BadHash = "Bad SHA-256!";
}  // namespace WebSetupText

// True only when both web-setup tokens decode cleanly to the same value: a
// damaged token equals nothing, not even another damaged one.
bool SameSecretToken(const TGFileInfo& a, const TGFileInfo& b);

// The agent copy of a launcher file's image: cut at its recorded size
// whenever that is above 0 and inside the image (whatever was appended after
// the build, an Authenticode signature as well, goes, and the header's
// pointer to that signature with it: package/PeSignature.h), and the
// trailer's agent byte, five bytes before the end, set to 1.
std::string AgentCopyImage(const std::string& image);

// The question before a download: every "<SIZE>" replaced by the megabytes
// of setupSize (a byte count in decimal, 0 when it is no number).
std::string DownloadQuestionText(const std::string& question, const std::string& setupSize);
// The no-connection text, with "<P><P>" and the system's reason when there is one.
std::string NoConnectionText(const std::string& text, const std::string& reason);

// The name the setup file has on disk: the last element of the web-setup
// file name; "" when that is no plain file name (a name must never lead the
// file out of its folder).
std::string SetupFileDiskName(const std::string& setupFileName);
// The download address: the web base, "/", the setup file name.
std::string SetupDownloadUrl(const std::string& webBase, const std::string& setupFileName);
// Whether the web base is a local folder (a drive path "X:\..." or a share
// "\\server\..."): only then is a file beside it looked for. A relative
// name would be looked up in whatever the current folder happens to be.
bool IsLocalFolder(const std::string& webBase);

// How a web setup ended.
enum class TWebOutcome {
  Ran,             // the setup run took the file; its own exit code stands
  Declined,        // the user answered No to the download question
  NoConnection,    // no internet connection
  DownloadFailed,  // the download failed or the server could not be reached
  Aborted,         // the window was closed during the download
  NotFound,        // the server has no such file (status 404, length 0, an HTML page)
  BadToken,        // a file of another build, or no package at all
  FileInUse,       // the setup file could not be held (another program writes it)
  FolderFailed,    // the folder for the download could not be made
  BadName,         // the web-setup file name is no plain file name
  BadHash,         // not the setup file whose SHA-256 the launcher carries (or it carries none that is valid)
};
// "Ran", "Declined", ...
const char* WebOutcomeName(TWebOutcome outcome);
// The exit code a web setup ends with when the setup run never took the
// file (see package/SetupRun.h); Ran gives 0, the setup run's code standing.
int ExitCodeOf(TWebOutcome outcome);

// What the web setup needs from its surroundings.
class TWebSetupHost {
 public:
  virtual ~TWebSetupHost() = default;

  // A text of the running launcher's language block.
  virtual std::string Text(const char* key, const char* def) = 0;
  // The user: the status line, the question (true for Yes), the error box.
  virtual void ShowStatus(const std::string& text) = 0;
  virtual bool AskYesNo(const std::string& text) = 0;
  virtual void ShowError(const std::string& text) = 0;

  // The network: the connection check (reason: why not), and the download
  // of url to target with the progress bar, the abort flag cleared first
  // and the main window as its owner (none when silent); its error text.
  virtual bool IsInternetConnected(std::string& reason) = 0;
  virtual std::string Download(const std::string& url, const std::string& target, bool silent) = 0;
  // The pause after a download, the bars set back in its middle.
  virtual void SettleAfterDownload() = 0;

  // Files. A folder made for this run only ("" and error set when none could
  // be made), removed with its contents.
  virtual bool FileExists(const std::string& path) = 0;
  virtual std::string ClaimDownloadFolder(std::string& error) = 0;
  virtual void RemoveFolder(const std::string& folder) = 0;
  virtual void RemoveFile(const std::string& path) = 0;
  // Opens the file so that nobody can write, replace or delete it until
  // ReleaseFile, while readers that share reading still can; false (reason
  // set) when it cannot be held.
  virtual bool HoldFile(const std::string& path, std::string& reason) = 0;
  virtual void ReleaseFile() = 0;
  // The file's token against the running launcher's (SameSecretToken).
  virtual bool SameSecretToken(const std::string& setupFile) = 0;
  // The file is a web server's HTML page (net/ServerErrorPage.h).
  virtual bool IsServerErrorPage(const std::string& file) = 0;
  // The file's SHA-256, the window answering while it is read; false and
  // reason set when it cannot be read.
  virtual bool Sha256OfFile(const std::string& file, Sha256Digest& digest, std::string& reason) = 0;

  // The setup run of the file (ExtractAndRunEngine): no agent copy of its
  // own, the launcher's parameters handed on.
  virtual void RunSetup(const std::string& tempDir, const std::string& setupFile, bool foreground) = 0;
};

struct TWebSetupOptions {
  bool silent = false;           // "/hide" or the package's hide-setup field
  bool confirmDownload = false;  // trailer byte ConfirmDownload
  std::string setupSize;         // web-setup field 4
  // Web-setup field 5: the setup file's SHA-256 in 64 hex digits. Empty in
  // launchers built without it: any file with the token runs, as always.
  std::string setupHash;
};

// Runs the web setup with the setup file named setupFileName under webBase:
// the file beside the launcher when webBase is a local folder that holds
// it, else a download into a folder made for this run. The file is held
// from the token check until the setup run is over; with a pinned SHA-256
// only the very file the launcher was built for runs. A downloaded file and
// its folder are removed on every path. Every failure but a declined
// question ends with its message.
TWebOutcome RunWebSetup(TWebSetupHost& host, const TWebSetupOptions& options, const std::string& tempDir,
                        const std::string& webBase, const std::string& setupFileName);
