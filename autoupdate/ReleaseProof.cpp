/*
 * Applies the release-proof rules as functions that return a key state, a pinned digest or a
 * refusal text, where an empty string means the check passed. They log, show and download nothing
 * themselves.
 */
#include "autoupdate/ReleaseProof.h"

std::string SignatureFileName(const std::string& infoFileName) { return infoFileName + ".sig"; }

TInfoKey ReadInfoKey(const std::string& field) {
  TInfoKey key;
  if (field.empty()) return key;
  // Any field ParseHex rejects gives Invalid rather than None, so a damaged key refuses every info
  // file instead of turning the checks off.
  key.state = ParseHex(field, key.key) ? TInfoKey::Valid : TInfoKey::Invalid;
  return key;
}

std::string InfoSignatureFault(const P256PublicKey& key, const std::string& info, const std::string& signatureFile) {
  P256Signature signature{};
  // The checks run in order (shape, digest, verification), and the first failure is the reason
  // returned.
  if (!ParseSignatureFile(signatureFile, signature))
    return "its signature file holds " + std::to_string(signatureFile.size()) + " bytes, not 64";
  Sha256Digest digest{};
  if (!Sha256Of(info, digest)) return "the system cannot compute SHA-256";
  if (!VerifyP256(key, digest, signature))
    return "its signature does not match (made with another key, or the file was changed)";
  return std::string();
}

TPinnedHash ReadPinnedHash(const TInfoKey& key, const std::string& name, const char* hashKey,
                           const std::string& value) {
  TPinnedHash pinned;
  if (key.state == TInfoKey::None) return pinned;
  // An Invalid key requires the digest too, since only None skips it.
  pinned.required = true;
  if (!ParseHex(value, pinned.digest))
    pinned.fault = name + ": the signed info file names no valid SHA-256 of it (" + hashKey +
                   " is not 64 hex digits).";
  return pinned;
}

std::string HashMismatchText(const std::string& name, const Sha256Digest& pinned, const Sha256Digest& actual) {
  if (pinned == actual) return std::string();
  return name + " is not the file the signed info file names: its SHA-256 differs.";
}
