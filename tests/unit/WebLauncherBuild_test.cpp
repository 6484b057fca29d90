// The builder's one-command web launcher: everything the launcher must agree
// on with its setup package is read from that package, and a package it
// cannot agree with is refused with nothing written.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "common/Crypto.h"
#include "common/VelSUB.h"
#include "package/GFileInfo.h"
#include "package/WebSetup.h"
#include "tests/unit/TestPackages.h"
#include "ui/LangStrings.h"

namespace fs = std::filesystem;

namespace {

class WebLauncherBuild : public ::testing::Test {
 protected:
  // A web-ready setup package: version 3 with its token, an agent and a language block.
  fs::path SetupPackage(const std::function<void(PackageOptions&)>& change = nullptr) {
    // Every package is written to the fixture's folder; the change hook runs after the web-ready
    // defaults, so a case can undo any of them before BuildPackage.
    PackageOptions o = folder_.Options("Setup.exe");
    o.version = 3;
    o.setupToken = "Product-7.1-build-42";
    o.agentExeName = "ProductAgent.exe";
    o.updateUrl = "http://updates.example.com/product";
    o.writeAgentCopy = 1;
    o.flags = AgentLog | ShowActivityBar;
    testpackages::WriteAll(folder_.Dir() / "Setup.txt", "[English]\ns10=Fetching...\n");
    o.languageFile = (folder_.Dir() / "Setup.txt").string();
    if (change) change(o);
    BuildPackage(o);
    return o.outPath;
  }

  // Launcher-only options; each test passes them through TakeWebSetupFrom, which fills in what
  // comes from the setup package, before BuildPackage.
  PackageOptions LauncherOptions() const {
    PackageOptions o;
    o.stubPath = (folder_.Dir() / "Stub.exe").string();
    o.outPath = (folder_.Dir() / "WebSetup.exe").string();
    o.setupUrl = "http://downloads.example.com/product/";
    o.seed = 9;
    return o;
  }

  testpackages::PackageFolder folder_;
};

TEST_F(WebLauncherBuild, TakesTokenSizeNameAndBlocksFromTheSetupPackage) {
  const fs::path setup = SetupPackage();
  PackageOptions o = LauncherOptions();
  o.confirmDownload = 1;
  // The assertions below show the token, size, file name, language block and configuration block
  // taken from the package, and confirmDownload kept as given.
  TakeWebSetupFrom(setup.string(), o);
  BuildPackage(o);

  const TGFileInfo package(setup.string());
  const TGFileInfo launcher(o.outPath);
  EXPECT_EQ(launcher.Trailer.Version, 3);
  EXPECT_EQ(launcher.WebSetup(), 1);
  EXPECT_EQ(launcher.ConfirmDownload(), 1);
  EXPECT_EQ(launcher.Trailer.FilesCount, 0u) << "no payload";
  EXPECT_EQ(launcher.GetSetupUrl(), "http://downloads.example.com/product") << "no trailing slash";
  EXPECT_EQ(launcher.GetSetupFileName(), "Setup.exe");
  EXPECT_FALSE(launcher.GetAlwaysDownload());
  EXPECT_EQ(launcher.GetSetupSize(), std::to_string(fs::file_size(setup)));
  EXPECT_TRUE(SameSecretToken(launcher, package));
  // The secret values compare equal while the stored token text differs, so the launcher holds the
  // same value under fresh filler.
  EXPECT_NE(launcher.GetSetupToken(false), package.GetSetupToken(false)) << "scrambled anew, not copied";
  EXPECT_EQ(launcher.LanguageBlock, package.LanguageBlock);
  ResetLanguageChoice();  // the entry is chosen once per process
  EXPECT_EQ(launcher.GetLangStr("s10", ""), "Fetching...");
  EXPECT_EQ(launcher.ConfigBlock, package.ConfigBlock);
  EXPECT_EQ(launcher.GetAgentExeName(), "ProductAgent.exe");
  EXPECT_EQ(launcher.WriteAgentCopy(), 1);
  EXPECT_TRUE(launcher.AgentLog());
  EXPECT_FALSE(launcher.ShowActivityBar()) << "only the agent's flag is the package's";
  // No payload: the image, the three blocks and the trailer, nothing more.
  EXPECT_EQ(fs::file_size(o.outPath), launcher.Trailer.BlocksOffset + 12 + launcher.LanguageBlock.size() +
                                          launcher.ConfigBlock.size() + launcher.WebSetupBlock.size() + 74);
}

TEST_F(WebLauncherBuild, CarriesTheSetupFilesSha256UnlessToldNot) {
  // A 128-byte info key in the setup package lets the test see it reach the launcher's
  // configuration.
  const fs::path setup = SetupPackage([](PackageOptions& o) { o.infoKey = std::string(128, 'a'); });
  PackageOptions o = LauncherOptions();
  TakeWebSetupFrom(setup.string(), o);
  BuildPackage(o);
  Sha256Digest digest{};
  ASSERT_TRUE(Sha256Of(testpackages::ReadAll(setup), digest));
  const TGFileInfo launcher(o.outPath);
  // The pinned value is the hex form of the SHA-256 over the whole setup file as it lies on disk.
  EXPECT_EQ(launcher.GetSetupHash(), HexText(digest));
  EXPECT_EQ(launcher.GetSetupSize(), std::to_string(fs::file_size(setup))) << "the fields before stay where they were";
  EXPECT_EQ(launcher.GetInfoKey(), std::string(128, 'a')) << "the agent's key travels with the configuration";

  PackageOptions unpinned = LauncherOptions();
  // With pinning off the hash field reads empty and the web-setup block holds five fields.
  unpinned.pinSetupHash = false;
  TakeWebSetupFrom(setup.string(), unpinned);
  BuildPackage(unpinned);
  EXPECT_EQ(TGFileInfo(unpinned.outPath).GetSetupHash(), "");
  EXPECT_EQ(SUB::FieldCount(TGFileInfo(unpinned.outPath).WebSetupBlock), 5) << "five fields, as before";
}

TEST_F(WebLauncherBuild, AnotherFileNameAndLanguageFileAreTakenAsGiven) {
  const fs::path setup = SetupPackage();
  const fs::path languages = folder_.Dir() / "Languages.txt";
  testpackages::WriteAll(languages, "[English]\ns11=Get it? <SIZE> MB\n");
  PackageOptions o = LauncherOptions();
  // A file name and language file set before TakeWebSetupFrom are kept instead of being replaced
  // by the package's own.
  o.setupFileName = "Product-7.1.exe";
  o.languageFile = languages.string();
  o.alwaysDownload = true;
  TakeWebSetupFrom(setup.string(), o);
  BuildPackage(o);
  const TGFileInfo launcher(o.outPath);
  EXPECT_EQ(launcher.GetSetupFileName(), "Product-7.1.exe");
  EXPECT_TRUE(launcher.GetAlwaysDownload());
  ResetLanguageChoice();
  EXPECT_EQ(launcher.GetLangStr("s11", ""), "Get it? <SIZE> MB");
}

TEST_F(WebLauncherBuild, RefusesWhatCouldNeverPassTheTokenCheckOrRunAndWritesNothing) {
  struct Case {
    const char* what;
    std::function<fs::path()> make;
    const char* message;
  } cases[] = {
      {"a missing file", [&] { return folder_.Dir() / "Missing.exe"; }, "not found"},
      {"a file that is no package",
       [&] {
         // Five thousand p bytes: a file with no package structure at all.
         testpackages::WriteAll(folder_.Dir() / "Plain.exe", std::string(5000, 'p'));
         return folder_.Dir() / "Plain.exe";
       },
       "not a setup package"},
      {"a package without a setup token", [&] { return SetupPackage([](PackageOptions& o) { o.setupToken.clear(); }); },
       "no setup token"},
      {"a version 2 package", [&] { return SetupPackage([](PackageOptions& o) { o.version = 2; }); },
       "no setup token"},
      {"a damaged token",
       [&] {
         return SetupPackage([](PackageOptions& o) {
           // Stored as is rather than scrambled, so it does not read as a valid token and is
           // reported like a missing one.
           o.setupToken = "cbbbbbbbbbbbbbbbbbbbbb";
           o.setupTokenRaw = true;
         });
       },
       "no setup token"},
      {"a web launcher",
       [&] {
         return SetupPackage([](PackageOptions& o) {
           o.webSetup = 1;
           o.payload = false;
         });
       },
       "itself a web launcher"},
      {"a package without payload", [&] { return SetupPackage([](PackageOptions& o) { o.payload = false; }); },
       "no payload"},
      {"the first of several volumes",
       [&] { return SetupPackage([](PackageOptions& o) {
                              o.stored = true;
                              // A volume limit just over the stub size splits the stored package,
                              // so the file handed over is only the first volume.
                              o.volumeSize = testpackages::kStubSize + 700;
                            }); },
       "set of volumes"},
  };
  // Each case must fail with a BuildError whose text contains its message, and no launcher may
  // exist afterwards, whichever of the two calls threw.
  for (const Case& c : cases) {
    const fs::path setup = c.make();
    PackageOptions o = LauncherOptions();
    try {
      TakeWebSetupFrom(setup.string(), o);
      BuildPackage(o);
      ADD_FAILURE() << c.what << ": built";
    } catch (const BuildError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
    }
    EXPECT_FALSE(fs::exists(o.outPath)) << c.what;
  }

  const fs::path setup = SetupPackage();
  PackageOptions noUrl = LauncherOptions();
  // A URL that is only a slash and a file name of .. are both refused by TakeWebSetupFrom itself.
  noUrl.setupUrl = "/";
  EXPECT_THROW(TakeWebSetupFrom(setup.string(), noUrl), BuildError);
  PackageOptions badName = LauncherOptions();
  badName.setupFileName = "..";
  EXPECT_THROW(TakeWebSetupFrom(setup.string(), badName), BuildError);
}

}  // namespace
