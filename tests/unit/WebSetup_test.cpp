// The web launcher's rules and its run against a fake host that records
// every step: which file runs, what the user is asked and told, what is
// held, checked, deleted and removed, on the good path and on every failure.
#include "package/WebSetup.h"

#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <string>
#include <vector>

#include "net/InetHTTP.h"
#include "net/ServerErrorPage.h"
#include "package/GFileInfo.h"
#include "package/SetupRun.h"
#include "package/Token.h"

namespace {

// --- the rules --------------------------------------------------------------------------

TGFileInfo WithSetupToken(const std::string& stored) {
  // A bare version 3 file info whose web-setup block carries the stored token as its fourth field,
  // after the URL, the file name and a 0, and before the size.
  TGFileInfo info;
  info.Trailer.Version = 3;
  info.WebSetupBlock = "|http://h/f|Setup.exe|0|" + stored + "|5242880|";
  return info;
}

TEST(WebSetup, SameSecretTokenNeedsTwoCleanTokensOfTheSameValue) {
  // A fixed seed keeps the filler repeatable from run to run; the two calls still differ because
  // the generator advances between them.
  std::mt19937_64 rng(5);
  const std::string a1 = ScrambleToken("Product-2024", rng);
  const std::string a2 = ScrambleToken("Product-2024", rng);
  ASSERT_NE(a1, a2) << "fresh filler in each file";
  struct Case {
    const char* what;
    std::string left, right;
    bool same;
  } cases[] = {
      {"same value, different filler", a1, a2, true},
      {"another build", a1, ScrambleToken("Product-2025", rng), false},
      {"letter case counts", ScrambleToken("abc", rng), ScrambleToken("ABC", rng), false},
      {"a damaged token equals nothing, not even itself", "cbbbbbbbbbbbbbbbbbbbbb", "cbbbbbbbbbbbbbbbbbbbbb", false},
      {"no token on either side", "", "", false},
      {"a token against none", a1, "", false},
  };
  // Every pair is checked both ways round, so the comparison must be symmetric, and an empty or
  // unreadable token matches nothing.
  for (const Case& c : cases) {
    EXPECT_EQ(SameSecretToken(WithSetupToken(c.left), WithSetupToken(c.right)), c.same) << c.what;
    EXPECT_EQ(SameSecretToken(WithSetupToken(c.right), WithSetupToken(c.left)), c.same) << c.what;
  }
  // A file that is no package has no web-setup block at all.
  EXPECT_FALSE(SameSecretToken(TGFileInfo(), WithSetupToken(a1)));
}

// A launcher image of size bytes whose recorded size is recorded, with a
// marker at the trailer's agent byte.
std::string Image(size_t size, uint64_t recorded) {
  // MZ at 0 and PE at 0x100; the recorded size goes in as two 32-bit little-endian halves, the
  // high half at 0xF8 and the low half at 0xFC.
  std::string image(size, 'x');
  image[0] = 'M', image[1] = 'Z', image[0x100] = 'P', image[0x101] = 'E';
  for (int i = 0; i < 4; ++i) {
    image[0xF8 + i] = static_cast<char>((recorded >> 32) >> (8 * i));
    image[0xFC + i] = static_cast<char>(recorded >> (8 * i));
  }
  return image;
}

TEST(WebSetup, AgentCopyIsCutAtTheRecordedSizeWhateverFollowsItAndMarkedAsAgent) {
  const size_t built = 5000;
  struct Case {
    const char* what;
    size_t fileSize;
    uint64_t recorded;
    size_t copySize;
  } cases[] = {
      {"nothing appended", built, built, built},
      {"3,000 bytes appended", built + 3000, built, built},
      {"20,000 bytes appended (a signature)", built + 20000, built, built},
      {"no recorded size: the whole file", built + 3000, 0, built + 3000},
      {"a recorded size past the end: the whole file", built, built + 1, built},
  };
  // The copy is the image cut to the recorded size, or the whole file when that size is zero or
  // past the end.
  for (const Case& c : cases) {
    const std::string image = Image(c.fileSize, c.recorded);
    const std::string copy = AgentCopyImage(image);
    ASSERT_EQ(copy.size(), c.copySize) << c.what;
    // The agent byte is five from the end of the copy, e.g. index 4995 when 5000 bytes are kept,
    // whatever was appended after them.
    EXPECT_EQ(copy[c.copySize - 5], 1) << c.what;
    std::string expected = image.substr(0, c.copySize);
    expected[c.copySize - 5] = 1;
    EXPECT_EQ(copy, expected) << c.what << ": only the agent byte changes";
  }
  EXPECT_EQ(AgentCopyImage("MZ123"), "MZ123") << "five bytes or fewer stay as they are";
}

TEST(WebSetup, DownloadQuestionShowsTheSizeInMegabytes) {
  const std::string text = DownloadQuestionText(WebSetupText::Question, "5242880");
  // 5242880 / 1048576 = 5, shown as 5.00 MB.
  EXPECT_NE(text.find("<P>Size: 5.00 MB<P>"), std::string::npos) << text;
  EXPECT_EQ(text.find("<SIZE>"), std::string::npos);
  const std::pair<const char*, const char*> sizes[] = {
      {"", "0.000"}, {"abc", "0.000"}, {"-5", "0.000"}, {"524288", "0.500"}, {"3221225472", "3072.0"},
  };
  // Precision falls as the size grows, three decimals at 0.5 MB and one at 3072 MB; an empty,
  // non-numeric or negative field shows 0.000, and only the upper-case <SIZE> is replaced, at
  // every occurrence.
  for (const auto& [field, shown] : sizes)
    EXPECT_EQ(DownloadQuestionText("<SIZE> and <SIZE>, not <size>", field),
              std::string(shown) + " and " + shown + ", not <size>")
        << field;
}

TEST(WebSetup, NoConnectionTextAddsTheReasonWhenThereIsOne) {
  EXPECT_EQ(NoConnectionText(WebSetupText::NoConnection, ""), WebSetupText::NoConnection);
  // A non-empty reason is appended after two <P> breaks.
  EXPECT_EQ(NoConnectionText("s12", "offline"), "s12<P><P>offline");
}

TEST(WebSetup, SetupFileNamesAndLocalFolders) {
  const std::pair<const char*, const char*> names[] = {
      {"Setup.exe", "Setup.exe"},        {"v2/Setup.exe", "Setup.exe"}, {"..\\..\\Windows\\x.exe", "x.exe"},
      {"", ""},                          {"sub/", ""},                 {"..", ""},
      {"C:Setup.exe", ""},               {"NUL", ""},                  {"a\tb.exe", ""},
  };
  for (const auto& [field, disk] : names) EXPECT_EQ(SetupFileDiskName(field), disk) << field;

  EXPECT_EQ(SetupDownloadUrl("http://example.com/files", "Setup.exe"), "http://example.com/files/Setup.exe");
  // A local folder is a drive letter with a backslash path or a UNC share; a bare C:, relative
  // names, URLs and three leading backslashes are not.
  for (const char* local : {"C:\\Downloads", "d:\\", "\\\\server\\share"}) EXPECT_TRUE(IsLocalFolder(local)) << local;
  for (const char* remote : {"http://example.com/files", "example.com/files", "Downloads", "C:", "\\\\\\x", ""})
    EXPECT_FALSE(IsLocalFolder(remote)) << remote;
}

TEST(WebSetup, ExitCodesOfTheOutcomes) {
  EXPECT_EQ(ExitCodeOf(TWebOutcome::Ran), 0);
  EXPECT_EQ(ExitCodeOf(TWebOutcome::Declined), ExitCode::Cancelled);
  EXPECT_EQ(ExitCodeOf(TWebOutcome::Aborted), ExitCode::Cancelled);
  // No connection, a failed download, a missing file and a file in use share one code; declining
  // and aborting map to Cancelled, a bad token, name or hash to DamagedPackage.
  for (TWebOutcome o : {TWebOutcome::NoConnection, TWebOutcome::DownloadFailed, TWebOutcome::NotFound,
                        TWebOutcome::FileInUse})
    EXPECT_EQ(ExitCodeOf(o), 1612) << WebOutcomeName(o);
  EXPECT_EQ(ExitCodeOf(TWebOutcome::BadToken), ExitCode::DamagedPackage);
  EXPECT_EQ(ExitCodeOf(TWebOutcome::BadName), ExitCode::DamagedPackage);
  EXPECT_EQ(ExitCodeOf(TWebOutcome::BadHash), ExitCode::DamagedPackage);
  EXPECT_EQ(ExitCodeOf(TWebOutcome::FolderFailed), ExitCode::SaveFailed);
}

// --- the run ------------------------------------------------------------------------------

constexpr char kTemp[] = "C:\\T\\SETUP_1";
// kTemp is the temp folder handed to the setup run, kFolder the folder the fake hands out from its
// claim, kTarget the download within it, and kBeside a setup file beside a launcher in C:\Dl.
constexpr char kBase[] = "http://example.com/files";
constexpr char kUrl[] = "http://example.com/files/Setup.exe";
constexpr char kFolder[] = "C:\\T\\SETUP_1_2";
constexpr char kTarget[] = "C:\\T\\SETUP_1_2\\Setup.exe";
constexpr char kBeside[] = "C:\\Dl\\Setup.exe";

// Answers as configured and writes one line per step.
class FakeWebHost : public TWebSetupHost {
 public:
  // Every host call is appended in order, so each test compares the exact sequence of steps.
  std::vector<std::string> steps;
  // kBeside exists from the start, so a run whose base is C:\Dl finds the setup file without
  // downloading.
  std::vector<std::string> existing = {kBeside};  // files that exist
  // Each switch steers one answer: yes the question, connected the network check, folder the claim
  // (empty means failure), downloadError the download, holds the hold, sameToken and errorPage the
  // file checks, readable and content the hash.
  bool yes = true;
  bool connected = true;
  std::string offlineReason = "no network";
  std::string folder = kFolder;
  std::string downloadError;
  bool holds = true;
  bool sameToken = true;
  bool errorPage = false;
  std::string content = "the genuine setup file";  // what the setup file holds
  bool readable = true;

  // Returns key:default, so expected texts such as the s12 line can be built from the same key and
  // default.
  std::string Text(const char* key, const char* def) override { return std::string(key) + ":" + def; }
  void ShowStatus(const std::string& text) override { steps.push_back("status " + text); }
  bool AskYesNo(const std::string& text) override {
    steps.push_back("ask " + text);
    return yes;
  }
  void ShowError(const std::string& text) override { steps.push_back("error " + text); }
  bool IsInternetConnected(std::string& reason) override {
    steps.push_back("connected?");
    if (!connected) reason = offlineReason;
    return connected;
  }
  // The silent or owned suffix shows how silent mode reached the host.
  std::string Download(const std::string& url, const std::string& target, bool silent) override {
    steps.push_back("download " + url + " " + target + (silent ? " silent" : " owned"));
    // A failed download may still leave a file of that name behind.
    existing.push_back(target);
    return downloadError;
  }
  void SettleAfterDownload() override { steps.push_back("settle"); }
  bool FileExists(const std::string& path) override {
    for (const std::string& e : existing)
      if (e == path) return true;
    return false;
  }
  // An empty folder with the error set is how the fake signals a failed claim.
  std::string ClaimDownloadFolder(std::string& error) override {
    steps.push_back("claim");
    if (folder.empty()) error = "cannot make a folder";
    return folder;
  }
  void RemoveFolder(const std::string& f) override { steps.push_back("remove folder " + f); }
  void RemoveFile(const std::string& path) override { steps.push_back("remove " + path); }
  bool HoldFile(const std::string& path, std::string& reason) override {
    steps.push_back("hold " + path);
    if (!holds) reason = "in use";
    return holds;
  }
  void ReleaseFile() override { steps.push_back("release"); }
  bool SameSecretToken(const std::string& setupFile) override {
    steps.push_back("token " + setupFile);
    return sameToken;
  }
  bool IsServerErrorPage(const std::string& file) override {
    steps.push_back("error page? " + file);
    return errorPage;
  }
  // Hashes content rather than a file, so a test can change one byte of what the run sees without
  // touching disk.
  bool Sha256OfFile(const std::string& file, Sha256Digest& digest, std::string& reason) override {
    steps.push_back("sha256 " + file);
    if (!readable) reason = "cannot read";
    return readable && Sha256Of(content, digest);
  }
  void RunSetup(const std::string& tempDir, const std::string& setupFile, bool foreground) override {
    steps.push_back("run " + tempDir + " " + setupFile + (foreground ? " foreground" : " silent"));
  }
};

// Runs that download begin with this status line, built by the fake's Text from key s10 and its
// default.
const std::string kStatus = "status s10:Downloading File...";

std::vector<std::string> Steps(std::initializer_list<std::string> steps) { return steps; }

// Uses the fixed temp folder and file name; tests that vary the name call RunWebSetup directly.
TWebOutcome RunFake(FakeWebHost& host, const TWebSetupOptions& options = {}, const std::string& base = kBase) {
  return RunWebSetup(host, options, kTemp, base, "Setup.exe");
}

TEST(WebSetupRun, DownloadsIntoItsOwnFolderHoldsChecksRunsAndRemovesTheFile) {
  FakeWebHost host;
  EXPECT_EQ(RunFake(host), TWebOutcome::Ran);
  // Good path: status, connection check, claim, download, settle, then hold, token check and a
  // foreground run; release comes before both removes, file first and folder last.
  EXPECT_EQ(host.steps, Steps({kStatus, "connected?", "claim", std::string("download ") + kUrl + " " + kTarget + " owned",
                               "settle", std::string("hold ") + kTarget, std::string("token ") + kTarget,
                               std::string("run ") + kTemp + " " + kTarget + " foreground", "release",
                               std::string("remove ") + kTarget, std::string("remove folder ") + kFolder}));
}

TEST(WebSetupRun, TheConfirmationShowsTheSizeAndNoEndsTheRunSilently) {
  TWebSetupOptions options;
  options.confirmDownload = true;
  options.setupSize = "5242880";
  // The question is the fake's s11 text passed through DownloadQuestionText, so it carries 5242880
  // bytes as 5.00 MB.
  const std::string ask = "ask " + DownloadQuestionText("s11:" + std::string(WebSetupText::Question), "5242880");
  ASSERT_NE(ask.find("Size: 5.00 MB"), std::string::npos);

  FakeWebHost yes;
  EXPECT_EQ(RunFake(yes, options), TWebOutcome::Ran);
  ASSERT_GE(yes.steps.size(), 3u);
  EXPECT_EQ(yes.steps[1], ask);
  EXPECT_EQ(yes.steps[2], "connected?");

  // No: no connection check, no download, no message; not even when the
  // connection would have failed.
  for (bool connected : {true, false}) {
    FakeWebHost no;
    no.yes = false;
    no.connected = connected;
    EXPECT_EQ(RunFake(no, options), TWebOutcome::Declined);
    // A no still ends with settle, the same step that follows a download or a failed connection
    // check.
    EXPECT_EQ(no.steps, Steps({kStatus, ask, "settle"})) << "connected " << connected;
  }
}

TEST(WebSetupRun, SilentModeAsksNothingAndDownloadsWithoutOwner) {
  TWebSetupOptions options;
  options.confirmDownload = true;
  options.silent = true;
  FakeWebHost host;
  EXPECT_EQ(RunFake(host, options), TWebOutcome::Ran);
  EXPECT_EQ(host.steps[1], "connected?");
  // Without the question the order is status, connected?, claim, download, settle, hold, token,
  // run, so steps 3 and 7 are the download and the run, both silent.
  EXPECT_EQ(host.steps[3], std::string("download ") + kUrl + " " + kTarget + " silent");
  EXPECT_EQ(host.steps[7], std::string("run ") + kTemp + " " + kTarget + " silent");
}

TEST(WebSetupRun, AFileBesideTheLauncherRunsInPlaceWithoutAnyRequestAndStays) {
  TWebSetupOptions options;
  options.confirmDownload = true;
  FakeWebHost host;
  // Finding kBeside in the local base skips the status, question, connection check, claim and
  // download; the file is released and never removed.
  EXPECT_EQ(RunFake(host, options, "C:\\Dl"), TWebOutcome::Ran);
  EXPECT_EQ(host.steps, Steps({std::string("hold ") + kBeside, std::string("token ") + kBeside,
                               std::string("run ") + kTemp + " " + kBeside + " foreground", "release"}));

  // Of another build: refused, and not deleted (it is not ours).
  FakeWebHost other;
  other.sameToken = false;
  EXPECT_EQ(RunFake(other, options, "C:\\Dl"), TWebOutcome::BadToken);
  // On a token mismatch the run also asks whether the file is a server error page, then releases
  // it before reporting.
  EXPECT_EQ(other.steps, Steps({std::string("hold ") + kBeside, std::string("token ") + kBeside,
                                std::string("error page? ") + kBeside, "release", "error Bad Secret Token!"}));

  // A web base that is not a local folder is never looked for on disk, even
  // where a file of that name happens to lie.
  FakeWebHost relative;
  relative.existing.push_back("example.com\\Setup.exe");
  // example.com is no local folder, so the run starts with the status line and downloads.
  EXPECT_EQ(RunFake(relative, {}, "example.com"), TWebOutcome::Ran);
  EXPECT_EQ(relative.steps[0], kStatus);
}

// One failure: arrange sets the fake's switches, and the test expects the outcome, the steps after
// the status line and finally one error step with the message.
struct FailureCase {
  const char* what;
  void (*arrange)(FakeWebHost&);
  TWebOutcome outcome;
  std::string message;
  std::vector<std::string> steps;  // after the status line
};

std::vector<FailureCase> FailureCases() {
  const std::string download = std::string("download ") + kUrl + " " + kTarget + " owned";
  const std::string removeFolder = std::string("remove folder ") + kFolder;
  const std::string hold = std::string("hold ") + kTarget;
  const std::string token = std::string("token ") + kTarget;
  const std::string removeFile = std::string("remove ") + kTarget;
  // The not-found text covers both a missing file on the server and an HTML page in its place.
  const std::string notFound = ServerErrorPageMessage(kUrl);
  // The fake's s12 text, two breaks and the fake's offline reason, the same shape NoConnectionText
  // builds.
  const std::string noConnection = "s12:" + std::string(WebSetupText::NoConnection) + "<P><P>no network";
  // Expected cleanup: failures before the claim remove nothing, download failures remove only the
  // folder, and failures from the hold on remove the file, then the folder.
  return {
      {"no connection", [](FakeWebHost& h) { h.connected = false; }, TWebOutcome::NoConnection, noConnection,
       {"connected?", "settle"}},
      {"no folder for the download", [](FakeWebHost& h) { h.folder.clear(); }, TWebOutcome::FolderFailed,
       "cannot make a folder", {"connected?", "claim", "settle"}},
      // A failed download leaves the file it may have left unchecked and unrun.
      {"a failed download",
       [](FakeWebHost& h) { h.downloadError = "Setup.exe --- Error downloading file (reset)"; },
       TWebOutcome::DownloadFailed, "Setup.exe --- Error downloading file (reset)",
       {"connected?", "claim", download, "settle", removeFolder}},
      {"the window closed", [](FakeWebHost& h) { h.downloadError = DownloadAbortedError; }, TWebOutcome::Aborted,
       DownloadAbortedError, {"connected?", "claim", download, "settle", removeFolder}},
      {"no such file on the server", [](FakeWebHost& h) { h.downloadError = FileNotFoundError(kUrl); },
       TWebOutcome::NotFound, notFound, {"connected?", "claim", download, "settle", removeFolder}},
      {"an HTML page in place of the file",
       [](FakeWebHost& h) {
         // An error page also fails the token check, yet the outcome is NotFound rather than
         // BadToken.
         h.sameToken = false;
         h.errorPage = true;
       },
       TWebOutcome::NotFound, notFound,
       {"connected?", "claim", download, "settle", hold, token, std::string("error page? ") + kTarget, "release",
        removeFile, removeFolder}},
      {"a file of another build", [](FakeWebHost& h) { h.sameToken = false; }, TWebOutcome::BadToken,
       WebSetupText::BadSecretToken,
       {"connected?", "claim", download, "settle", hold, token, std::string("error page? ") + kTarget, "release",
        removeFile, removeFolder}},
      {"a file that cannot be held", [](FakeWebHost& h) { h.holds = false; }, TWebOutcome::FileInUse,
       std::string(kTarget) + "<P><P>in use", {"connected?", "claim", download, "settle", hold, removeFile, removeFolder}},
  };
}

TEST(WebSetupRun, EveryFailureEndsWithItsMessageNothingRunAndNothingLeft) {
  for (const FailureCase& c : FailureCases()) {
    FakeWebHost host;
    c.arrange(host);
    EXPECT_EQ(RunFake(host), c.outcome) << c.what;
    std::vector<std::string> expected = {kStatus};
    expected.insert(expected.end(), c.steps.begin(), c.steps.end());
    // The error step always comes last, after every cleanup step.
    expected.push_back("error " + c.message);
    EXPECT_EQ(host.steps, expected) << c.what;
  }
}

TEST(WebSetupRun, ASetupFileNameThatLeavesItsFolderIsRefused) {
  FakeWebHost host;
  // sub/.. is refused before the status line: a single error step, nothing fetched.
  EXPECT_EQ(RunWebSetup(host, {}, kTemp, kBase, "sub/.."), TWebOutcome::BadName);
  ASSERT_EQ(host.steps.size(), 1u);
  EXPECT_EQ(host.steps[0].rfind("error ", 0), 0u);

  // A name with a folder part downloads from that folder but is stored
  // under its own name only.
  FakeWebHost nested;
  EXPECT_EQ(RunWebSetup(nested, {}, kTemp, kBase, "v2/Setup.exe"), TWebOutcome::Ran);
  // The URL keeps the v2/ folder part, while the file is stored as kTarget under Setup.exe alone.
  EXPECT_EQ(nested.steps[3], std::string("download ") + kBase + "/v2/Setup.exe " + kTarget + " owned");
}


// A launcher built with the setup file's SHA-256 runs that very file only.
TEST(WebSetupRun, APinnedHashRunsOnlyTheFileItNames) {
  // The digest is taken over the same text the fake hashes by default, so the genuine run matches.
  Sha256Digest digest{};
  ASSERT_TRUE(Sha256Of("the genuine setup file", digest));
  TWebSetupOptions options;
  options.setupHash = HexText(digest);
  const std::string hold = std::string("hold ") + kTarget;
  const std::string token = std::string("token ") + kTarget;
  const std::string sha = std::string("sha256 ") + kTarget;
  const std::string download = std::string("download ") + kUrl + " " + kTarget + " owned";

  FakeWebHost genuine;
  EXPECT_EQ(RunFake(genuine, options), TWebOutcome::Ran);
  // With a pinned hash the sha256 step comes right after the token check and before the run.
  EXPECT_EQ(genuine.steps, Steps({kStatus, "connected?", "claim", download, "settle", hold, token, sha,
                                  std::string("run ") + kTemp + " " + kTarget + " foreground", "release",
                                  std::string("remove ") + kTarget, std::string("remove folder ") + kFolder}));
  // Upper-case digits are the same digest.
  FakeWebHost upper;
  TWebSetupOptions upperOptions = options;
  for (char& c : upperOptions.setupHash) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(RunFake(upper, upperOptions), TWebOutcome::Ran);

  // One byte changed: the token still matches, the hash does not.
  FakeWebHost tampered;
  tampered.content = "the genuine setup filf";
  // The tampered file is released, then file and folder are removed before the error, whose text
  // names the URL.
  EXPECT_EQ(RunFake(tampered, options), TWebOutcome::BadHash);
  EXPECT_EQ(tampered.steps,
            Steps({kStatus, "connected?", "claim", download, "settle", hold, token, sha, "release",
                   std::string("remove ") + kTarget, std::string("remove folder ") + kFolder,
                   std::string("error Bad SHA-256!<P><P>") + kUrl +
                       "<P><P>is not the setup file this launcher was built for: it was changed or replaced on its "
                       "way. It was not run."}));

  // Beside the launcher: refused, not deleted.
  FakeWebHost beside;
  beside.content = "another build with the same token";
  EXPECT_EQ(RunFake(beside, options, "C:\\Dl"), TWebOutcome::BadHash);
  // Both file and folder removal steps begin with remove, so this check covers both.
  for (const std::string& step : beside.steps) EXPECT_EQ(step.rfind("remove", 0), std::string::npos) << step;

  // A file that cannot be read through is not run either.
  FakeWebHost unreadable;
  unreadable.readable = false;
  // A hash that cannot be computed is reported as FileInUse, with the path and the fake's reason.
  EXPECT_EQ(RunFake(unreadable, options), TWebOutcome::FileInUse);
  EXPECT_EQ(unreadable.steps.back(), std::string("error ") + kTarget + "<P><P>cannot read");

  // Without the field nothing is hashed, as before.
  FakeWebHost old;
  EXPECT_EQ(RunFake(old), TWebOutcome::Ran);
  // With setupHash empty, no sha256 step appears anywhere.
  for (const std::string& step : old.steps) EXPECT_EQ(step.rfind("sha256", 0), std::string::npos);
}

TEST(WebSetupRun, AFieldThatIsNoDigestFetchesNothing) {
  // Lengths 63 and 65, a non-hex g and a single x each fail the 64-hex-digit shape check.
  for (const std::string& bad : {std::string(63, 'a'), std::string(65, 'a'), "g" + std::string(63, 'a'), std::string("x")}) {
    TWebSetupOptions options;
    options.confirmDownload = true;
    options.setupHash = bad;
    FakeWebHost host;
    EXPECT_EQ(RunFake(host, options), TWebOutcome::BadHash) << bad;
    // The shape is checked first: the only step is the error, with no status, question or
    // download, though confirmDownload is set.
    EXPECT_EQ(host.steps, Steps({"error Bad SHA-256!<P><P>This launcher carries no valid SHA-256 of its setup file (\"" +
                                 bad + "\" is not 64 hex digits)."}))
        << bad;
  }
}

}  // namespace
