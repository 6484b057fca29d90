/*
 * Carries out the vendor's signing steps: making a key pair into two new files, reading keys back
 * from those text files, signing an info file and checking a signed one. SignInfoFile reads the
 * private key file and checks that a given update package carries a public key. It writes each
 * given file's name, size and SHA-256 into the info file and refuses an offered file without a
 * valid hash. It then signs the SHA-256 of the final text and verifies that signature with the
 * public part before anything is written. Changed info text and the signature go through
 * WriteReplacing, so a failure leaves the earlier files whole. VerifyInfoFile checks the signature
 * with the public key only, then compares the pinned hash with the offered file when it lies
 * beside the info file.
 */
#include "tools/stubpack/InfoSigning.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "autoupdate/AgentRules.h"
#include "autoupdate/ReleaseProof.h"
#include "autoupdate/UpdateInstall.h"
#include "common/IniFile.h"
#include "common/Utils.h"
#include "package/GFileInfo.h"
#include "tools/stubpack/NewFile.h"
#include "tools/stubpack/PackageBuilder.h"

namespace fs = std::filesystem;

namespace {

// KeyFileValue skips these lines, since none of them starts with "private=" or "public=".
const char kPrivateHeader[] =
    "# Stub signing key for info files (ECDSA P-256), private. Keep it secret and\n"
    "# out of every package, share and repository: whoever holds it can sign\n"
    "# updates that every agent built with its public key installs.\n";
const char kPublicHeader[] =
    "# Stub public key for info files (ECDSA P-256, X||Y). Build agents with\n"
    "# stubpack --info-key and this file.\n";

// Writes a new file, or replaces one in one step (a temporary name beside
// it, then a rename), so that a failure never leaves half a file.
void WriteReplacing(const std::string& path, const std::string& data) {
  // The temporary name is the target plus ".new", in the same folder, so the final step is a
  // rename within one folder.
  const std::string temp = path + ".new";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    // Closing before the check makes a failed final flush show in the stream state, so a short
    // write is caught before the rename rather than after it.
    out.close();
    if (!out) {
      std::remove(temp.c_str());
      throw BuildError("cannot write " + path);
    }
  }
  std::error_code ec;
  // std::filesystem::rename replaces an existing target. On failure the temporary is removed and
  // the old file keeps its contents.
  fs::rename(temp, path, ec);
  if (ec) {
    std::remove(temp.c_str());
    throw BuildError("cannot write " + path + ": " + ec.message());
  }
}

// The value of a "name=value" line of a key file, "" when there is none.
std::string KeyFileValue(const std::string& text, const std::string& name) {
  // Scans line by line and trims each line; the first line that starts with name and '=' wins, and
  // later duplicates are ignored. For name "public", the line "public=AB" gives "AB", but "public
  // = AB" does not match, because the space comes before '='.
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = Trim(text.substr(at, end - at));
    // Moves past the newline; on the last line this passes text.size() and ends the loop.
    at = end + 1;
    if (line.compare(0, name.size() + 1, name + "=") == 0) return Trim(line.substr(name.size() + 1));
  }
  return std::string();
}

std::string FileName(const std::string& path) { return fs::path(path).filename().string(); }

// The size comes from the file system and the hash from a separate read of the file.
std::string DigestOfFile(const std::string& path, uint64_t& size) {
  std::error_code ec;
  size = fs::file_size(path, ec);
  if (ec) throw BuildError("cannot read " + path);
  Sha256Digest digest{};
  std::string error;
  if (!Sha256OfFile(path, digest, error)) throw BuildError(error);
  return HexText(digest);
}

// Names the file in the info file (keeping a name it already gives, which
// must be the file's), with its size and SHA-256.
std::string NameFile(std::string info, const std::string& file, const char* section, const char* nameKey,
                     const char* sizeKey, const char* hashKey, uint64_t maxSize) {
  // The info text is a local copy, so any throw below leaves the caller's text unchanged.
  uint64_t size = 0;
  const std::string digest = DigestOfFile(file, size);
  const std::string given = IniLookup(info, section, nameKey, "");
  const std::string name = FileName(file);
  // The agent takes a plain file name only: sign nothing it would refuse.
  if (!IsAcceptableServerFileName(given.empty() ? name : given, {}))
    throw BuildError(std::string("an agent takes no ") + nameKey + " \"" + (given.empty() ? name : given) +
                     "\": a plain file name only (no folder, drive, wildcard or device)");
  // A name already given must match the file's own name, ignoring case: NameOfUpdateFile=SETUP.EXE
  // accepts setup.exe. A different name throws rather than sign a hash for another file under that
  // name.
  if (given.empty())
    info = IniUpdate(info, section, nameKey, name);
  else if (UpperCase(given) != UpperCase(name))
    throw BuildError(std::string("the info file names ") + given + " as " + nameKey + ", not " + name);
  if (size > maxSize)
    throw BuildError(file + " holds " + std::to_string(size) + " bytes, more than an agent takes (" +
                     std::to_string(maxSize) + ")");
  // Size and hash are always written anew, replacing values left from an earlier signing.
  info = IniUpdate(info, section, sizeKey, std::to_string(size));
  return IniUpdate(info, section, hashKey, digest);
}

// The file the info file offers and the key its hash is under, or none.
struct Offered {
  std::string name;
  const char* hashKey = nullptr;
  const char* section = nullptr;
};
// AutoInform=1 in [General] selects the news file. Any other value, or none, selects the update
// file. An empty name means nothing is offered.
Offered OfferedFile(const std::string& info) {
  if (TextToInt64Def(IniLookup(info, "General", "AutoInform", "0"), 0) == 1)
    return {IniLookup(info, "AutoInform", "NameOfInformFile", ""), "SHA256OfInformFile", "AutoInform"};
  return {IniLookup(info, "NewSetup", "NameOfUpdateFile", ""), "SHA256OfUpdateFile", "NewSetup"};
}

// An update package installs the agent it carries: without the key, that
// agent would take unsigned info files from then on.
void CheckUpdateCarriesAKey(const std::string& updateFile, const P256PublicKey& signingKey,
                            std::vector<std::string>& notes) {
  // A missing or invalid carried key stops the signing; a valid but different key only adds a note
  // for the vendor.
  const TGFileInfo package(updateFile);
  if (package.Trailer.Magic != StubMagic) throw BuildError(updateFile + " is no package of this launcher");
  const TInfoKey carried = ReadInfoKey(package.GetInfoKey());
  if (carried.state != TInfoKey::Valid)
    throw BuildError(updateFile + " carries no public key (build it with --info-key): the agent it installs would "
                                  "take unsigned info files");
  if (carried.key != signingKey)
    notes.push_back(updateFile + " carries another public key: agents that install it will take only info files "
                                 "signed with that key's private part");
}

}  // namespace

// Both names are checked before anything is made, so neither file appears when one exists;
// WriteNewFile refuses an existing name again as it creates. The private file comes first,
// owner-only. If the public file then fails, the private file is removed, so no half pair stays.
P256PublicKey MakeKeyFiles(const std::string& keyFile) {
  const std::string publicFile = keyFile + ".pub";
  std::error_code ec;
  for (const std::string& p : {keyFile, publicFile})
    if (fs::exists(p, ec)) throw BuildError("will not overwrite an existing key file: " + p);
  TKeyPair pair;
  if (!MakeP256Key(pair.secret, pair.key)) throw BuildError("the system could not make a P-256 key");
  WriteNewFile(keyFile,
               std::string(kPrivateHeader) + "private=" + HexText(pair.secret) + "\npublic=" + HexText(pair.key) + "\n",
               true);
  try {
    WriteNewFile(publicFile, std::string(kPublicHeader) + "public=" + HexText(pair.key) + "\n", false);
  } catch (...) {
    std::remove(keyFile.c_str());
    throw;
  }
  return pair.key;
}

// Works on either key file, since both carry a public= line.
P256PublicKey ReadPublicKeyFile(const std::string& path) {
  P256PublicKey key{};
  if (!ParseHex(KeyFileValue(ReadWholeFile(path, "key file"), "public"), key))
    throw BuildError("no public key (a line public=<128 hex digits>) in " + path);
  return key;
}

// Whether the two parts belong together is not checked here; SignInfoFile finds that out by
// verifying its own signature.
TKeyPair ReadPrivateKeyFile(const std::string& path) {
  const std::string text = ReadWholeFile(path, "key file");
  TKeyPair pair;
  if (!ParseHex(KeyFileValue(text, "private"), pair.secret))
    throw BuildError("no private key (a line private=<64 hex digits>) in " + path + "; sign with the private key file");
  if (!ParseHex(KeyFileValue(text, "public"), pair.key))
    throw BuildError("no public key (a line public=<128 hex digits>) in " + path);
  return pair;
}

SignInfoResult SignInfoFile(const SignInfoOptions& o) {
  if (o.infoFile.empty()) throw BuildError("no info file given");
  const TKeyPair pair = ReadPrivateKeyFile(o.keyFile);
  const std::string before = ReadWholeFile(o.infoFile, "info file");
  std::string info = before;
  SignInfoResult result;
  // The key check runs before NameFile, and nothing is written to disk until the end, so a package
  // without a key changes no file.
  if (!o.updateFile.empty()) {
    CheckUpdateCarriesAKey(o.updateFile, pair.key, result.notes);
    info = NameFile(info, o.updateFile, "NewSetup", "NameOfUpdateFile", "SizeOfUpdateFile", "SHA256OfUpdateFile",
                    0x7FFFFFFF);  // what an info file's size can say
  }
  if (!o.newsFile.empty())
    info = NameFile(info, o.newsFile, "AutoInform", "NameOfInformFile", "SizeOfInformFile", "SHA256OfInformFile",
                    static_cast<uint64_t>(NewsFileCap));
  // The offered file is taken from the updated text, so a hash that NameFile just wrote counts
  // here.
  const Offered offered = OfferedFile(info);
  Sha256Digest pinned{};
  if (!offered.name.empty() && !ParseHex(IniLookup(info, offered.section, offered.hashKey, ""), pinned))
    throw BuildError("the info file offers " + offered.name + " but gives no valid " + offered.hashKey +
                     " (64 hex digits); name the file with " +
                     (offered.hashKey == std::string("SHA256OfUpdateFile") ? "--update-file" : "--news-file"));
  // The size cap applies to the final text, with the names, sizes and hashes already added.
  if (info.size() > static_cast<size_t>(InfoFileCap)) throw BuildError("the info file is larger than an agent takes (1 MiB)");

  Sha256Digest digest{};
  P256Signature signature{};
  if (!Sha256Of(info, digest) || !SignP256(pair.secret, pair.key, digest, signature))
    throw BuildError("the system could not sign with the key in " + o.keyFile);
  // A key file whose parts do not belong together signs what nobody verifies.
  if (!VerifyP256(pair.key, digest, signature))
    throw BuildError("the private and public parts of " + o.keyFile + " do not belong together");
  // The info file is rewritten only when its text changed. The signature covers exactly the bytes
  // in info, and it is written after them.
  if (info != before) WriteReplacing(o.infoFile, info);
  result.signatureFile = SignatureFileName(o.infoFile);
  WriteReplacing(result.signatureFile, std::string(signature.begin(), signature.end()));
  result.infoHash = HexText(digest);
  return result;
}

// InfoSignatureFault returns an empty text when the signature holds. After that, the pinned hash
// must parse. A file with the offered name is compared only when it exists in the info file's
// folder; a missing file is no error.
void VerifyInfoFile(const std::string& infoFile, const std::string& keyFile) {
  const P256PublicKey key = ReadPublicKeyFile(keyFile);
  const std::string info = ReadWholeFile(infoFile, "info file");
  const std::string signatureFile = SignatureFileName(infoFile);
  const std::string fault = InfoSignatureFault(key, info, ReadWholeFile(signatureFile, "signature file"));
  if (!fault.empty()) throw BuildError(FileName(infoFile) + ": " + fault);
  const Offered offered = OfferedFile(info);
  if (offered.name.empty()) return;
  Sha256Digest pinned{};
  if (!ParseHex(IniLookup(info, offered.section, offered.hashKey, ""), pinned))
    throw BuildError(FileName(infoFile) + " offers " + offered.name + " without a valid " + offered.hashKey);
  // '/' is first turned into '\\'. Only the part that FileNamePart returns is joined to the info
  // file's folder.
  const std::string beside = (fs::path(infoFile).parent_path() / FileNamePart(ReplaceChar(offered.name, '/', '\\'))).string();
  std::error_code ec;
  if (!fs::exists(beside, ec)) return;
  uint64_t size = 0;
  // Both sides are produced by HexText, so they can be compared as text.
  if (DigestOfFile(beside, size) != HexText(pinned))
    throw BuildError(beside + " is not the file " + FileName(infoFile) + " names: its SHA-256 differs");
}
