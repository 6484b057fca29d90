// The vendor's side of signed updates: key files, the configuration field
// that carries the public key, and the info file signed in one step so that
// the agent's rules (autoupdate/ReleaseProof.h) accept it.
#include "tools/stubpack/InfoSigning.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "autoupdate/ReleaseProof.h"
#include "common/IniFile.h"
#include "common/VelSUB.h"
#include "package/GFileInfo.h"
#include "tests/unit/TestPackages.h"

namespace fs = std::filesystem;
using testpackages::ReadAll;
using testpackages::WriteAll;

namespace {

// Each test gets a temp folder holding a fresh key pair, an update package whose configuration
// carries the public key as hex (written as Update.exe), and a news file.
class InfoSigning : public ::testing::Test {
 protected:
  void SetUp() override {
    // Writes Product.key and Product.key.pub and returns the public key.
    key = MakeKeyFiles(Path("Product.key"));
    update = Package(HexText(key));
    WriteAll(Path("Update.exe"), update);
    WriteAll(Path("news.txt"), "N|token|x|y|Version 2 is out.");
  }
  // An update package of the product that carries infoKey (none when empty).
  std::string Package(const std::string& infoKey, uint64_t seed = 42) {
    PackageOptions o = packages_.Options();
    o.updateToken = "PRODUCT-TOKEN";
    o.infoKey = infoKey;
    // A different seed gives a different build of the same product, with different bytes.
    o.seed = seed;
    BuildPackage(o);
    return ReadAll(o.outPath);
  }
  std::string Path(const std::string& name) const { return (temp_.Path() / name).string(); }
  // Hex SHA-256, the form the info file records.
  static std::string Hash(const std::string& bytes) {
    Sha256Digest d{};
    EXPECT_TRUE(Sha256Of(bytes, d));
    return HexText(d);
  }
  // The agent's verdict on the info file and its signature as they lie.
  std::string AgentsVerdict() const {
    // An empty verdict means the agent accepts the file and its signature.
    return InfoSignatureFault(key, ReadAll(Path("Product.info")), ReadAll(Path("Product.info.sig")));
  }

  TestTempDir temp_{"stub_signing"};
  testpackages::PackageFolder packages_;
  P256PublicKey key{};
  std::string update;
};

}  // namespace

TEST_F(InfoSigning, KeyFilesHoldTheirPartsAndAreNeverOverwritten) {
  EXPECT_EQ(ReadPublicKeyFile(Path("Product.key.pub")), key);
  EXPECT_EQ(ReadPublicKeyFile(Path("Product.key")), key);
  const TKeyPair pair = ReadPrivateKeyFile(Path("Product.key"));
  EXPECT_EQ(pair.key, key);
  // Only the private key file holds a private part; reading one from the .pub file throws.
  EXPECT_THROW(ReadPrivateKeyFile(Path("Product.key.pub")), BuildError);
  const std::string before = ReadAll(Path("Product.key"));
  // An existing key file is never replaced, and its content stays byte for byte.
  EXPECT_THROW(MakeKeyFiles(Path("Product.key")), BuildError);
  EXPECT_EQ(ReadAll(Path("Product.key")), before);
  WriteAll(Path("Other.key.pub"), "taken");
  // When the .pub name is taken, neither file is written.
  EXPECT_THROW(MakeKeyFiles(Path("Other.key")), BuildError);
  EXPECT_FALSE(fs::exists(Path("Other.key"))) << "no half pair";
  // (Windows keeps no such bits: there the key file takes its folder's rights.)
  if (fs::path::preferred_separator == '/') {
    const fs::perms perms = fs::status(Path("Product.key")).permissions();
    // Group and others must have no access at all to the private key file.
    EXPECT_EQ(perms & (fs::perms::group_all | fs::perms::others_all), fs::perms::none)
        << "the private key is its owner's only";
    // A link planted under the key's name, even one to nothing yet, is not
    // written through.
    fs::create_symlink(Path("elsewhere.key"), Path("Linked.key"));
    // A symlink at the key's name, even a dangling one, makes MakeKeyFiles refuse instead of
    // creating the link's target.
    EXPECT_THROW(MakeKeyFiles(Path("Linked.key")), BuildError);
    EXPECT_FALSE(fs::exists(Path("elsewhere.key")));
  }
}

TEST_F(InfoSigning, SigningNamesTheUpdateAndSignsTheFinalBytes) {
  const std::string original = "[NewSetup]\r\nDownloadURL_UPDATE=http://x\r\nVersionNew=2\r\nStamp=7\r\n";
  WriteAll(Path("Product.info"), original);
  // The request fields are the info file, key file, update file and news file; an empty path means
  // none.
  const SignInfoResult r = SignInfoFile({Path("Product.info"), Path("Product.key"), Path("Update.exe"), ""});
  EXPECT_EQ(r.signatureFile, Path("Product.info.sig"));
  const std::string info = ReadAll(Path("Product.info"));
  // Signing only appends lines; the vendor's text stays a prefix of the result.
  EXPECT_EQ(info.compare(0, original.size(), original), 0) << "the vendor's lines stay as they are";
  EXPECT_EQ(IniLookup(info, "NewSetup", "NameOfUpdateFile", ""), "Update.exe");
  EXPECT_EQ(IniLookup(info, "NewSetup", "SizeOfUpdateFile", ""), std::to_string(update.size()));
  EXPECT_EQ(IniLookup(info, "NewSetup", "SHA256OfUpdateFile", ""), Hash(update));
  EXPECT_TRUE(r.notes.empty());
  EXPECT_EQ(ReadAll(Path("Product.info.sig")).size(), 64u);
  // infoHash is the hash of the final file with the added lines, the bytes that are signed.
  EXPECT_EQ(r.infoHash, Hash(info));
  EXPECT_EQ(AgentsVerdict(), "");
  // Verification also accepts the public-only key file.
  EXPECT_NO_THROW(VerifyInfoFile(Path("Product.info"), Path("Product.key.pub")));

  // Signed again after a change: the new bytes verify, the old signature does not.
  const std::string oldSignature = ReadAll(Path("Product.info.sig"));
  WriteAll(Path("Product.info"), info + "ValidVersions=1\r\n");
  // Re-signing without an update file keeps the lines already added and signs the new bytes.
  SignInfoFile({Path("Product.info"), Path("Product.key"), "", ""});
  EXPECT_EQ(AgentsVerdict(), "");
  EXPECT_NE(ReadAll(Path("Product.info.sig")), oldSignature);
}

TEST_F(InfoSigning, NewsIsNamedInItsSection) {
  // AutoInform=1 under [General] is enough for the news entries to be written into an [AutoInform]
  // section that the file lacks.
  WriteAll(Path("Product.info"), "[General]\r\nAutoInform=1\r\n[NewSetup]\r\nVersionNew=2\r\n");
  SignInfoFile({Path("Product.info"), Path("Product.key"), "", Path("news.txt")});
  const std::string info = ReadAll(Path("Product.info"));
  EXPECT_EQ(IniLookup(info, "AutoInform", "NameOfInformFile", ""), "news.txt");
  EXPECT_EQ(IniLookup(info, "AutoInform", "SHA256OfInformFile", ""), Hash("N|token|x|y|Version 2 is out."));
  EXPECT_EQ(AgentsVerdict(), "");
}

TEST_F(InfoSigning, WhatAnAgentWouldRefuseIsNotSigned) {
  // Cases an agent would refuse: a name without a valid hash, an update file other than the one
  // named, names with folder parts, and a public-only key file.
  const struct {
    const char* what;
    std::string info;
    std::string updateFile;
    std::string keyFile;
  } cases[] = {
      {"an update without its hash", "[NewSetup]\r\nNameOfUpdateFile=Update.exe\r\n", "", "Product.key"},
      {"a hash that is no hash", "[NewSetup]\r\nNameOfUpdateFile=Update.exe\r\nSHA256OfUpdateFile=abc\r\n", "",
       "Product.key"},
      {"news without its hash", "[General]\r\nAutoInform=1\r\n[AutoInform]\r\nNameOfInformFile=news.txt\r\n", "",
       "Product.key"},
      {"another file than the one named", "[NewSetup]\r\nNameOfUpdateFile=Other.exe\r\n", "Update.exe",
       "Product.key"},
      {"a name with a folder", "[NewSetup]\r\nNameOfUpdateFile=sub/Update.exe\r\n", "Update.exe", "Product.key"},
      {"a name out of the folder", "[NewSetup]\r\nNameOfUpdateFile=..\\Update.exe\r\n", "Update.exe",
       "Product.key"},
      {"the public key file", "[NewSetup]\r\nVersionNew=2\r\n", "", "Product.key.pub"},
  };
  for (const auto& c : cases) {
    WriteAll(Path("Product.info"), c.info);
    EXPECT_THROW(SignInfoFile({Path("Product.info"), Path(c.keyFile), c.updateFile.empty() ? "" : Path(c.updateFile),
                               ""}),
                 BuildError)
        << c.what;
    EXPECT_FALSE(fs::exists(Path("Product.info.sig"))) << c.what;
    // Every refusal throws before writing: no signature appears and the info file is unchanged.
    EXPECT_EQ(ReadAll(Path("Product.info")), c.info) << c.what << ": left as it was";
  }
  // An update whose agent would carry no key.
  WriteAll(Path("Keyless.exe"), Package(""));
  WriteAll(Path("Product.info"), "[NewSetup]\r\nVersionNew=2\r\n");
  EXPECT_THROW(SignInfoFile({Path("Product.info"), Path("Product.key"), Path("Keyless.exe"), ""}), BuildError);
  WriteAll(Path("NoPackage.exe"), "MZ no package");
  EXPECT_THROW(SignInfoFile({Path("Product.info"), Path("Product.key"), Path("NoPackage.exe"), ""}), BuildError);
  // News longer than an agent reads.
  WriteAll(Path("Long.txt"), std::string(4 * 1048576 + 1, 'n'));
  // News one byte past 4 MiB is refused, and no signature is written.
  EXPECT_THROW(SignInfoFile({Path("Product.info"), Path("Product.key"), "", Path("Long.txt")}), BuildError);
  EXPECT_FALSE(fs::exists(Path("Product.info.sig")));
  // One that carries another key (the vendor moves to a new key): signed, with a note.
  P256PrivateKey nextSecret{};
  P256PublicKey nextKey{};
  ASSERT_TRUE(MakeP256Key(nextSecret, nextKey));
  WriteAll(Path("Next.exe"), Package(HexText(nextKey)));
  // A package with another key is signed, and exactly one note mentions the other public key.
  const SignInfoResult moved = SignInfoFile({Path("Product.info"), Path("Product.key"), Path("Next.exe"), ""});
  ASSERT_EQ(moved.notes.size(), 1u);
  EXPECT_NE(moved.notes[0].find("another public key"), std::string::npos);
  // Removes the signature this accepted signing wrote.
  fs::remove(Path("Product.info.sig"));

  // A key file whose parts do not belong together.
  P256PrivateKey otherSecret{};
  P256PublicKey otherKey{};
  ASSERT_TRUE(MakeP256Key(otherSecret, otherKey));
  // The private part of one pair with the public part of another; signing refuses the mismatch.
  WriteAll(Path("Mixed.key"), "private=" + HexText(otherSecret) + "\npublic=" + HexText(key) + "\n");
  WriteAll(Path("Product.info"), "[NewSetup]\r\nVersionNew=2\r\n");
  EXPECT_THROW(SignInfoFile({Path("Product.info"), Path("Mixed.key"), "", ""}), BuildError);
}

TEST_F(InfoSigning, CheckingTellsAChangedInfoFileAndASwappedPackage) {
  WriteAll(Path("Product.info"), "[NewSetup]\r\nVersionNew=2\r\n");
  SignInfoFile({Path("Product.info"), Path("Product.key"), Path("Update.exe"), ""});
  EXPECT_NO_THROW(VerifyInfoFile(Path("Product.info"), Path("Product.key")));
  // Seed 43 gives different bytes under the same name, so the recorded hash no longer matches.
  WriteAll(Path("Update.exe"), Package(HexText(key), 43));  // another build
  EXPECT_THROW(VerifyInfoFile(Path("Product.info"), Path("Product.key.pub")), BuildError);
  WriteAll(Path("Update.exe"), update);
  // A single added line break makes the signature fail.
  WriteAll(Path("Product.info"), ReadAll(Path("Product.info")) + "\r\n");
  EXPECT_THROW(VerifyInfoFile(Path("Product.info"), Path("Product.key.pub")), BuildError);
  MakeKeyFiles(Path("Other.key"));
  // Re-signed with another key, only that key's .pub verifies.
  SignInfoFile({Path("Product.info"), Path("Other.key"), "", ""});
  EXPECT_THROW(VerifyInfoFile(Path("Product.info"), Path("Product.key.pub")), BuildError) << "another key";
  EXPECT_NO_THROW(VerifyInfoFile(Path("Product.info"), Path("Other.key.pub")));
}

TEST_F(InfoSigning, ThePublicKeyIsTheSixthConfigurationFieldAndOnlyWhenGiven) {
  testpackages::PackageFolder folder;
  PackageOptions o = folder.Options();
  o.updateToken = "T";
  BuildPackage(o);
  const std::string plain = ReadAll(o.outPath);
  // A package without a key keeps five configuration fields.
  EXPECT_EQ(SUB::FieldCount(TGFileInfo(o.outPath).ConfigBlock), 5) << "packages without a key are as before";
  EXPECT_EQ(TGFileInfo(o.outPath).GetInfoKey(), "");

  o.infoKey = HexText(key);
  BuildPackage(o);
  const TGFileInfo keyed(o.outPath);
  // When a key is given, it reads back as the same hex, and the other fields keep their values.
  EXPECT_EQ(keyed.GetInfoKey(), HexText(key));
  EXPECT_EQ(keyed.GetHideSetup(), false);
  EXPECT_EQ(keyed.GetUpdateToken(true), "T");
  EXPECT_EQ(ReadInfoKey(keyed.GetInfoKey()).state, TInfoKey::Valid);

  // Hex one digit short, one digit long, or 128 non-hex characters: each is refused at build time.
  for (const std::string& bad : {HexText(key).substr(1), HexText(key) + "0", std::string(128, 'g')}) {
    o.infoKey = bad;
    EXPECT_THROW(BuildPackage(o), BuildError) << bad;
  }
  o.infoKey.clear();
  o.version = 3;
  o.setupHash = "abc";
  // Version 3 with a setup hash that is not a hash is refused as well.
  EXPECT_THROW(BuildPackage(o), BuildError);
}
