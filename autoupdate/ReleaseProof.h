// ReleaseProof: what a vendor's key proves about a release, as rules of
// their inputs. An agent whose package carries a public key (configuration
// field 5) takes an info file only with a detached signature beside it (its
// name plus ".sig": 64 bytes r||s, ECDSA P-256 over the SHA-256 of the info
// file's exact bytes), and then takes the update package and the news file
// only when their SHA-256 is the one the signed info file names
// (SHA256OfUpdateFile, SHA256OfInformFile: 64 hex digits). An agent without
// a key takes info files as they come and reads none of these keys, as
// agents always did.
//
// Portable; the cryptography is the system's (common/Crypto.h). The agent's
// installation (UpdateInstall.cpp) applies these rules.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/Crypto.h"

// The signature file's name beside the info file.
std::string SignatureFileName(const std::string& infoFileName);
// A signature file is never larger than this when fetched; anything but
// exactly 64 bytes is refused anyway.
constexpr int64_t SignatureFileCap = 4096;

// The agent's key as its package carries it.
struct TInfoKey {
  enum State {
    None,     // no key: the agent takes info files as they come
    Valid,    // info files must be signed with `key`
    Invalid,  // a field that holds no P-256 key: nothing verifies, every info file is refused
  } state = None;
  P256PublicKey key{};
};
TInfoKey ReadInfoKey(const std::string& field);

// Why the info file's signature does not hold, for the log line; "" when
// signatureFile is key's signature of exactly these bytes.
std::string InfoSignatureFault(const P256PublicKey& key, const std::string& info, const std::string& signatureFile);

// The SHA-256 a signed info file names under hashKey for the file `name`:
// none for an agent without a key (nothing is checked, as always); for an
// agent with one, the digest, or, when the value is not 64 hex digits, the
// refusal in `fault`.
struct TPinnedHash {
  bool required = false;  // the agent has a key
  Sha256Digest digest{};
  std::string fault;      // required, but the info file names no valid digest
};
TPinnedHash ReadPinnedHash(const TInfoKey& key, const std::string& name, const char* hashKey,
                           const std::string& value);

// The refusal of a fetched file whose SHA-256 is not the one the signed info
// file names (the box's text); "" when it is.
std::string HashMismatchText(const std::string& name, const Sha256Digest& pinned, const Sha256Digest& actual);
