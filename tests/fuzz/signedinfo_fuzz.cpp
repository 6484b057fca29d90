// Fuzz target over what an agent with a key reads from a server beside its
// info file: the signature file and the new hash keys. One whole probe runs
// on a made-up machine (real files in a folder of its own, a scripted web
// and user) with a key made at start.
//
// Input: byte 0 flags (bit 0: the server's signature file is the key's real
// signature of the info file, else the input's bytes; bit 1: a release
// section naming Update.exe with the genuine package's SHA-256 comes first;
// bit 2: the server holds another build of the same product as Update.exe;
// bit 3: no signature file on the server), then the info file, a NUL byte
// and the signature file.
//
// Properties held: the info file in the agent's folder changes only to the
// very bytes the server sent, and only when the signature file is the key's
// signature of them; an engine runs only on the genuine package, whose
// SHA-256 the accepted info file names.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>

#include "autoupdate/ReleaseProof.h"
#include "autoupdate/Settings.h"
#include "autoupdate/UpdateCycle.h"
#include "common/Crypto.h"
#include "common/IniFile.h"
#include "common/StopRequest.h"
#include "package/Token.h"
#include "tests/fuzz/FuzzInput.h"
#include "tests/unit/FakeAgentHost.h"
#include "tests/unit/PackageFixture.h"

namespace {

const std::string kWeb = "http://updates.example";
const std::string kOldInfo = "[NewSetup]\r\nVersionNew=1\r\n";
const std::string kOriginal = "[OriginalSetup]\r\nVersionOriginal=1\r\nStamp=6\r\nProbeSecondsInterval=0\r\n";

[[noreturn]] void Broken(const std::string& why) {
  std::fprintf(stderr, "property broken: %s\n", why.c_str());
  std::abort();
}

std::string PackageWithToken(const std::string& filler) {
  std::mt19937_64 rng(1);
  fixture::Package p;
  p.config = "|" + kWeb + "|Product.info|ProdAgent.exe|" + ScrambleToken("PRODUCT-TOKEN", rng) + "|0|";
  p.records = {fixture::Record("Engine.exe*", "MZ"), fixture::Record("data.txt", filler)};
  return p.Build();
}

struct World {
  std::string dir;
  P256PrivateKey secret{};
  P256PublicKey key{};
  std::string genuine = PackageWithToken("release 2");
  std::string swapped = PackageWithToken("another build");
  std::string genuineHash;

  World() {
    dir = (std::filesystem::temp_directory_path() / ("stub_signedinfo_" + std::to_string(::getpid()))).string() + "/";
    std::filesystem::create_directories(dir);
    if (!MakeP256Key(secret, key)) Broken("no key");
    Sha256Digest d{};
    Sha256Of(genuine, d);
    genuineHash = HexText(d);
  }
  ~World() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

World& TheWorld() {
  static World world;
  return world;
}

std::string Sign(const World& w, const std::string& text) {
  Sha256Digest d{};
  P256Signature sig{};
  if (!Sha256Of(text, d) || !SignP256(w.secret, w.key, d, sig)) Broken("cannot sign");
  return std::string(sig.begin(), sig.end());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World& w = TheWorld();
  fuzz::Input in(data, size);
  const uint8_t flags = in.Byte();
  std::string info = in.Text();
  const std::string fuzzedSignature = in.Rest();
  const std::string& served = (flags & 4) ? w.swapped : w.genuine;
  if (flags & 2)
    info = "[NewSetup]\r\nDownloadURL_UPDATE=" + kWeb + "\r\nNameOfUpdateFile=Update.exe\r\nSizeOfUpdateFile=" +
           std::to_string(served.size()) + "\r\nVersionNew=2\r\nStamp=7\r\nSHA256OfUpdateFile=" + w.genuineHash +
           "\r\n" + info;
  const std::string signature = (flags & 1) ? Sign(w, info) : fuzzedSignature;

  FakeAgentHost host;
  host.agentDir = w.dir;
  host.updateUrl = kWeb;
  host.infoKey = HexText(w.key);
  host.web[kWeb + "/Product.info"] = info;
  if (!(flags & 8)) host.web[kWeb + "/Product.info.sig"] = signature;
  host.web[kWeb + "/Update.exe"] = served;
  host.shutDown = {"C:\\P\\App.exe", false, ShutDownEnd::Ended};
  FakeAgentHost::WriteFile(w.dir + "Product.original", kOriginal);
  FakeAgentHost::WriteFile(w.dir + "Product.info", kOldInfo);
  std::error_code ec;
  std::filesystem::remove(w.dir + "Update.exe", ec);

  SetSettingsAccess(PortableSettingsAccess([&w] { return w.dir; }, [] { return std::string("Product.info"); },
                                           [] { return std::string("Product.original"); }));
  ResetAgentState();
  ClearStopRequest();
  TransientSettings().fill(255);
  std::string installed;  // the package as the engine found it
  host.duringEngine = [&] { installed = FakeAgentHost::ReadFile(w.dir + "Update.exe"); };
  PerformShot(host);

  const std::string now = FakeAgentHost::ReadFile(w.dir + "Product.info");
  if (now != kOldInfo) {
    if (now != info) Broken("the info file is not what the server sent");
    P256Signature sig{};
    Sha256Digest d{};
    if (!ParseSignatureFile(signature, sig) || !Sha256Of(info, d) || !VerifyP256(w.key, d, sig) || (flags & 8))
      Broken("an info file was taken without its signature");
  }
  if (!host.engines.empty()) {
    if (installed != w.genuine) Broken("a package that is not the named one ran");
    Sha256Digest named{};
    if (!ParseHex(IniLookup(now, "NewSetup", "SHA256OfUpdateFile", ""), named) || HexText(named) != w.genuineHash)
      Broken("ran without the info file naming its hash");
  }
  SetSettingsAccess(SettingsAccess());
  return 0;
}
