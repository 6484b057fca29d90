// Crypto: SHA-256 digests and ECDSA P-256 signatures, the proof that a setup
// file, an info file, an update package or a news file is the one its
// vendor built and not one that someone on the way put in its place.
//
// The system's cryptography does the work: CNG (bcrypt.dll, loaded from the
// system folder when first needed, so a launcher that checks nothing never
// loads it) in the Windows build (Crypto_win.cpp), OpenSSL's libcrypto on
// the host (Crypto_openssl.cpp), where the builder and the tests run. This
// header and Crypto.cpp are the portable part: the forms in which digests,
// keys and signatures travel.
//
// Forms:
//  - a SHA-256 digest: 32 bytes; in text 64 hex digits (either letter case
//    is read; written in lower case, as sha256sum prints it);
//  - a public key: the P-256 point X||Y, 32 bytes each, big-endian (the
//    uncompressed point without its leading 04); in text 128 hex digits;
//  - a signature: r||s, 32 bytes each, big-endian, over the SHA-256 of the
//    signed bytes exactly as they are; a signature file holds these 64 bytes
//    and nothing else;
//  - a private key: the scalar d, 32 bytes big-endian (the builder's only).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

constexpr size_t Sha256Size = 32;
constexpr size_t P256PublicKeySize = 64;
constexpr size_t P256SignatureSize = 64;
constexpr size_t P256PrivateKeySize = 32;

using Sha256Digest = std::array<uint8_t, Sha256Size>;
using P256PublicKey = std::array<uint8_t, P256PublicKeySize>;
using P256Signature = std::array<uint8_t, P256SignatureSize>;
using P256PrivateKey = std::array<uint8_t, P256PrivateKeySize>;

// --- text forms (portable) ----------------------------------------------------------

// Lower-case hex digits, two per byte.
std::string HexText(const uint8_t* data, size_t size);
template <size_t N>
std::string HexText(const std::array<uint8_t, N>& bytes) {
  return HexText(bytes.data(), N);
}
// Exactly 2 * size hex digits of either case and nothing else (no blanks, no
// prefix, no line end) into out; false otherwise, out then undefined.
bool ParseHex(const std::string& text, uint8_t* out, size_t size);
template <size_t N>
bool ParseHex(const std::string& text, std::array<uint8_t, N>& out) {
  return ParseHex(text, out.data(), N);
}
// A signature file's content: exactly 64 bytes.
bool ParseSignatureFile(const std::string& data, P256Signature& signature);

// --- the system's part ----------------------------------------------------------------

// SHA-256 over data given in pieces.
class TSha256 {
 public:
  TSha256();
  ~TSha256();
  TSha256(const TSha256&) = delete;
  TSha256& operator=(const TSha256&) = delete;

  void Update(const void* data, size_t size);
  // false when the system could not hash (its library missing, say).
  bool Finish(Sha256Digest& digest);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

bool Sha256Of(const std::string& data, Sha256Digest& digest);
// The digest of a whole file, read in pieces; pump (when given) runs between
// them, so that a window stays answering while a large file is read. error
// says why it failed.
bool Sha256OfFile(const std::string& path, Sha256Digest& digest, std::string& error,
                  const std::function<void()>& pump = nullptr);

// True only when signature is key's ECDSA P-256 signature of digest. A key
// that is no point of the curve verifies nothing.
bool VerifyP256(const P256PublicKey& key, const Sha256Digest& digest, const P256Signature& signature);

// The signing side, for the builder and the tests.
bool MakeP256Key(P256PrivateKey& privateKey, P256PublicKey& publicKey);
bool SignP256(const P256PrivateKey& privateKey, const P256PublicKey& publicKey, const Sha256Digest& digest,
              P256Signature& signature);
