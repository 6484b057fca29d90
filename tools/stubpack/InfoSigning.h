// The vendor's side of signed updates: the key pair, and the info file
// signed in one step.
//
// Key files are text, one "name=value" line per part, "#" lines ignored:
//   KEY      private=<64 hex digits: the scalar d>
//            public=<128 hex digits: the point X||Y>
//   KEY.pub  public=<128 hex digits>
// The private file is made readable by its owner only; keep it off every
// package, share and repository. Agents are built with the public key
// (configuration field 5); the builder takes it from either file.
//
// Signing an info file: with an update package (and/or a news file) given,
// its name (when the info file names none), its size and its SHA-256 are
// written into the info file first (NameOfUpdateFile, SizeOfUpdateFile,
// SHA256OfUpdateFile in [NewSetup]; NameOfInformFile, SizeOfInformFile,
// SHA256OfInformFile in [AutoInform]); the signature (64 bytes r||s, ECDSA
// P-256 over the SHA-256 of the info file's final bytes) goes to the info
// file's name plus ".sig". An info file that offers a file without a valid
// SHA-256 of it is not signed: an agent with a key would refuse it. Nor is
// one for an update package that carries no public key: the agent it
// installs would take unsigned info files.
#pragma once

#include <string>
#include <vector>

#include "common/Crypto.h"

struct TKeyPair {
  P256PrivateKey secret{};
  P256PublicKey key{};
};

// Makes a fresh key pair and writes keyFile and keyFile + ".pub"; refuses
// (BuildError) when either exists. Returns the public key.
P256PublicKey MakeKeyFiles(const std::string& keyFile);
// The public key of a key file (private or public).
P256PublicKey ReadPublicKeyFile(const std::string& path);
// Both parts from a private key file; they must belong together.
TKeyPair ReadPrivateKeyFile(const std::string& path);

struct SignInfoOptions {
  std::string infoFile;
  std::string keyFile;     // the private key file
  std::string updateFile;  // the update package the info file offers (optional)
  std::string newsFile;    // the news file (optional)
};
struct SignInfoResult {
  std::string signatureFile;
  std::string infoHash;            // SHA-256 of the info file as signed
  std::vector<std::string> notes;  // what the vendor should know (an update with another key)
};
SignInfoResult SignInfoFile(const SignInfoOptions& options);

// Checks the info file and its ".sig" against the key file's public key, and
// the hashes it names against the files beside it when they are there;
// throws BuildError with the reason.
void VerifyInfoFile(const std::string& infoFile, const std::string& keyFile);
