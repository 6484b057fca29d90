// The host's cryptography: OpenSSL's libcrypto (Debian's libssl-dev), for
// the builder, the tests and the fuzz targets. Keys are built from their
// raw forms through OSSL_PARAM; OpenSSL's own signatures (DER) are turned
// into r||s and back.
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "common/Crypto.h"

namespace {

// OpenSSL's name for P-256, used both to build keys from raw parts and to generate new ones.
const char kCurve[] = "prime256v1";

// Lets unique_ptr free each OpenSSL object with its own free function, so every early return below
// releases whatever was already made.
template <class T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
using Bignum = std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>>;
using PKey = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using PKeyContext = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using ParamBuild = std::unique_ptr<OSSL_PARAM_BLD, Deleter<OSSL_PARAM_BLD, OSSL_PARAM_BLD_free>>;
using Params = std::unique_ptr<OSSL_PARAM, Deleter<OSSL_PARAM, OSSL_PARAM_free>>;
using EcdsaSig = std::unique_ptr<ECDSA_SIG, Deleter<ECDSA_SIG, ECDSA_SIG_free>>;
using MdContext = std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX, EVP_MD_CTX_free>>;

// A P-256 key from its raw parts: the public point always, d when given.
PKey KeyOf(const P256PublicKey& publicKey, const P256PrivateKey* privateKey) {
  uint8_t point[1 + P256PublicKeySize];
  // The 0x04 prefix turns the 64-byte X||Y into the 65-byte uncompressed point that OpenSSL takes
  // as the public key.
  point[0] = 0x04;  // uncompressed
  std::copy(publicKey.begin(), publicKey.end(), point + 1);
  ParamBuild build(OSSL_PARAM_BLD_new());
  Bignum d;
  if (!build || !OSSL_PARAM_BLD_push_utf8_string(build.get(), OSSL_PKEY_PARAM_GROUP_NAME, kCurve, 0) ||
      !OSSL_PARAM_BLD_push_octet_string(build.get(), OSSL_PKEY_PARAM_PUB_KEY, point, sizeof point))
    return nullptr;
  // d stays owned here until the function returns, past the point where the builder turns it into
  // params.
  if (privateKey) {
    d.reset(BN_bin2bn(privateKey->data(), static_cast<int>(privateKey->size()), nullptr));
    if (!d || !OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_PRIV_KEY, d.get())) return nullptr;
  }
  Params params(OSSL_PARAM_BLD_to_param(build.get()));
  PKeyContext context(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
  EVP_PKEY* key = nullptr;
  // A private key asks for the key pair and a public one for the public part only; any failed step
  // returns null, which every caller here treats as failure.
  if (!params || !context || EVP_PKEY_fromdata_init(context.get()) <= 0 ||
      EVP_PKEY_fromdata(context.get(), &key, privateKey ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY, params.get()) <= 0)
    return nullptr;
  return PKey(key);
}

// Writes the number left-padded with zeros to exactly size bytes, so a d with a leading zero byte
// still fills all 32; a value longer than size makes BN_bn2binpad return -1, which gives false.
bool BignumParam(const EVP_PKEY* key, const char* name, uint8_t* out, int size) {
  BIGNUM* raw = nullptr;
  if (!EVP_PKEY_get_bn_param(key, name, &raw)) return false;
  const Bignum value(raw);
  return BN_bn2binpad(value.get(), out, size) == size;
}

}  // namespace

struct TSha256::State {
  MdContext context{EVP_MD_CTX_new()};
  // ok is false when the context cannot be made or set up for SHA-256; Update then does nothing
  // and Finish returns false.
  bool ok = context && EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) == 1;
};

TSha256::TSha256() : state_(new State) {}
TSha256::~TSha256() = default;

void TSha256::Update(const void* data, size_t size) {
  // Once a step fails, ok stays false, so Finish reports the failure instead of a partial digest;
  // empty pieces skip the call.
  if (state_->ok && size > 0) state_->ok = EVP_DigestUpdate(state_->context.get(), data, size) == 1;
}

bool TSha256::Finish(Sha256Digest& digest) {
  unsigned int length = 0;
  // The length check makes sure all 32 bytes of the digest were filled.
  return state_->ok && EVP_DigestFinal_ex(state_->context.get(), digest.data(), &length) == 1 &&
         length == digest.size();
}

bool VerifyP256(const P256PublicKey& key, const Sha256Digest& digest, const P256Signature& signature) {
  const PKey pkey = KeyOf(key, nullptr);
  if (!pkey) return false;
  EcdsaSig sig(ECDSA_SIG_new());
  // The signature's two 32-byte halves are read as big-endian r and s.
  Bignum r(BN_bin2bn(signature.data(), 32, nullptr));
  Bignum s(BN_bin2bn(signature.data() + 32, 32, nullptr));
  // ECDSA_SIG_set0 takes r and s over only when it succeeds, so they are released only after it;
  // on failure the Bignums still free them.
  if (!sig || !r || !s || !ECDSA_SIG_set0(sig.get(), r.get(), s.get())) return false;
  r.release();  // now the signature's
  s.release();
  unsigned char* der = nullptr;
  // OpenSSL verifies DER signatures, so r||s is encoded here; i2d_ECDSA_SIG allocates der, which
  // derOwner frees with OPENSSL_free.
  const int derLength = i2d_ECDSA_SIG(sig.get(), &der);
  if (derLength <= 0) return false;
  const std::unique_ptr<unsigned char, void (*)(unsigned char*)> derOwner(der, [](unsigned char* p) { OPENSSL_free(p); });
  PKeyContext context(EVP_PKEY_CTX_new(pkey.get(), nullptr));
  // The digest is passed as already hashed; EVP_PKEY_verify returns 1 only for a valid signature,
  // and both 0 (mismatch) and negative values (errors) give false.
  return context && EVP_PKEY_verify_init(context.get()) > 0 &&
         EVP_PKEY_CTX_set_signature_md(context.get(), EVP_sha256()) > 0 &&
         EVP_PKEY_verify(context.get(), der, static_cast<size_t>(derLength), digest.data(), digest.size()) == 1;
}

bool MakeP256Key(P256PrivateKey& privateKey, P256PublicKey& publicKey) {
  const PKey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", kCurve));
  // Each scalar and coordinate is padded to 32 bytes, giving d and X||Y in the raw forms the
  // header describes.
  return key && BignumParam(key.get(), OSSL_PKEY_PARAM_PRIV_KEY, privateKey.data(), 32) &&
         BignumParam(key.get(), OSSL_PKEY_PARAM_EC_PUB_X, publicKey.data(), 32) &&
         BignumParam(key.get(), OSSL_PKEY_PARAM_EC_PUB_Y, publicKey.data() + 32, 32);
}

bool SignP256(const P256PrivateKey& privateKey, const P256PublicKey& publicKey, const Sha256Digest& digest,
              P256Signature& signature) {
  const PKey key = KeyOf(publicKey, &privateKey);
  if (!key) return false;
  PKeyContext context(EVP_PKEY_CTX_new(key.get(), nullptr));
  size_t derLength = 0;
  // The first EVP_PKEY_sign call with a null buffer only asks for the largest DER length.
  if (!context || EVP_PKEY_sign_init(context.get()) <= 0 ||
      EVP_PKEY_CTX_set_signature_md(context.get(), EVP_sha256()) <= 0 ||
      EVP_PKEY_sign(context.get(), nullptr, &derLength, digest.data(), digest.size()) <= 0)
    return false;
  std::vector<unsigned char> der(derLength);
  // The real call may write fewer bytes than that estimate; derLength is updated, and only that
  // many bytes are parsed below.
  if (EVP_PKEY_sign(context.get(), der.data(), &derLength, digest.data(), digest.size()) <= 0) return false;
  const unsigned char* p = der.data();
  const EcdsaSig sig(d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(derLength)));
  if (!sig) return false;
  const BIGNUM* r = nullptr;
  const BIGNUM* s = nullptr;
  ECDSA_SIG_get0(sig.get(), &r, &s);
  // r or s can be shorter than 32 bytes when it has leading zero bytes; the padding puts each back
  // into a fixed 32-byte half.
  return BN_bn2binpad(r, signature.data(), 32) == 32 && BN_bn2binpad(s, signature.data() + 32, 32) == 32;
}
