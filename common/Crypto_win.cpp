// The system's cryptography on Windows: CNG. bcrypt.dll is loaded from the
// system folder by its full path the first time a digest or a signature is
// needed and its functions are bound by name, so nothing is imported at
// start-up and a bcrypt.dll planted beside a downloaded launcher is never
// the one that is used.
#include <windows.h>
#include <bcrypt.h>

#include <cstring>
#include <vector>

#include "common/Crypto.h"
#include "common/Utils.h"

namespace {

using OpenAlgorithmProvider = NTSTATUS(WINAPI*)(BCRYPT_ALG_HANDLE*, LPCWSTR, LPCWSTR, ULONG);
using CloseAlgorithmProvider = NTSTATUS(WINAPI*)(BCRYPT_ALG_HANDLE, ULONG);
using CreateHash = NTSTATUS(WINAPI*)(BCRYPT_ALG_HANDLE, BCRYPT_HASH_HANDLE*, PUCHAR, ULONG, PUCHAR, ULONG, ULONG);
using HashData = NTSTATUS(WINAPI*)(BCRYPT_HASH_HANDLE, PUCHAR, ULONG, ULONG);
using FinishHash = NTSTATUS(WINAPI*)(BCRYPT_HASH_HANDLE, PUCHAR, ULONG, ULONG);
using DestroyHash = NTSTATUS(WINAPI*)(BCRYPT_HASH_HANDLE);
using ImportKeyPair = NTSTATUS(WINAPI*)(BCRYPT_ALG_HANDLE, BCRYPT_KEY_HANDLE, LPCWSTR, BCRYPT_KEY_HANDLE*, PUCHAR,
                                        ULONG, ULONG);
using DestroyKey = NTSTATUS(WINAPI*)(BCRYPT_KEY_HANDLE);
using VerifySignature = NTSTATUS(WINAPI*)(BCRYPT_KEY_HANDLE, VOID*, PUCHAR, ULONG, PUCHAR, ULONG, ULONG);
using GenerateKeyPair = NTSTATUS(WINAPI*)(BCRYPT_ALG_HANDLE, BCRYPT_KEY_HANDLE*, ULONG, ULONG);
using FinalizeKeyPair = NTSTATUS(WINAPI*)(BCRYPT_KEY_HANDLE, ULONG);
using ExportKey = NTSTATUS(WINAPI*)(BCRYPT_KEY_HANDLE, BCRYPT_KEY_HANDLE, LPCWSTR, PUCHAR, ULONG, ULONG*, ULONG);
using SignHash = NTSTATUS(WINAPI*)(BCRYPT_KEY_HANDLE, VOID*, PUCHAR, ULONG, PUCHAR, ULONG, ULONG*, ULONG);

// The functions of bcrypt.dll this module uses; all null when the library
// or one of them is missing.
struct BCrypt {
  OpenAlgorithmProvider openAlgorithmProvider = nullptr;
  CloseAlgorithmProvider closeAlgorithmProvider = nullptr;
  CreateHash createHash = nullptr;
  HashData hashData = nullptr;
  FinishHash finishHash = nullptr;
  DestroyHash destroyHash = nullptr;
  ImportKeyPair importKeyPair = nullptr;
  DestroyKey destroyKey = nullptr;
  VerifySignature verifySignature = nullptr;
  GenerateKeyPair generateKeyPair = nullptr;
  FinalizeKeyPair finalizeKeyPair = nullptr;
  ExportKey exportKey = nullptr;
  SignHash signHash = nullptr;
  // Set only when the library loaded and all thirteen functions bound; Algorithm checks it before
  // opening a provider, and every other pointer is reached only through a handle that needed a
  // successful open.
  bool ok = false;
};

template <class Function>
bool Bind(HMODULE library, const char* name, Function& function) {
  // The cast goes through void* because GetProcAddress returns FARPROC, a function pointer type
  // unrelated to the typed pointers above.
  function = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, name)));
  return function != nullptr;
}

// Bound once, on first need; the library stays loaded for the process.
const BCrypt& System() {
  // A function-local static is initialised once, on the first call, and in C++11 that is
  // thread-safe; a failed load is also remembered, so later calls fail at once without trying
  // again.
  static const BCrypt bound = [] {
    BCrypt b;
    const std::string path = SystemDir(true) + "bcrypt.dll";
    // The error mode stops the system from showing error boxes while the library loads, and the
    // old mode is restored right after.
    const UINT previous = SetErrorMode(SEM_NOOPENFILEERRORBOX | SEM_FAILCRITICALERRORS);
    HMODULE library = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    // Even this fallback takes the full path in the system folder, so the loader does not search
    // other folders for the name.
    if (!library) library = LoadLibraryA(path.c_str());  // systems without that search
    SetErrorMode(previous);
    if (!library) return b;
    // The && chain stops at the first name that does not bind, which leaves ok false.
    b.ok = Bind(library, "BCryptOpenAlgorithmProvider", b.openAlgorithmProvider) &&
           Bind(library, "BCryptCloseAlgorithmProvider", b.closeAlgorithmProvider) &&
           Bind(library, "BCryptCreateHash", b.createHash) && Bind(library, "BCryptHashData", b.hashData) &&
           Bind(library, "BCryptFinishHash", b.finishHash) && Bind(library, "BCryptDestroyHash", b.destroyHash) &&
           Bind(library, "BCryptImportKeyPair", b.importKeyPair) && Bind(library, "BCryptDestroyKey", b.destroyKey) &&
           Bind(library, "BCryptVerifySignature", b.verifySignature) &&
           Bind(library, "BCryptGenerateKeyPair", b.generateKeyPair) &&
           Bind(library, "BCryptFinalizeKeyPair", b.finalizeKeyPair) && Bind(library, "BCryptExportKey", b.exportKey) &&
           Bind(library, "BCryptSignHash", b.signHash);
    return b;
  }();
  return bound;
}

// The NT_SUCCESS rule: success and informational codes are non-negative, while warnings and errors
// have the top bit set.
bool Succeeded(NTSTATUS status) { return status >= 0; }

// An algorithm provider, closed again.
class Algorithm {
 public:
  explicit Algorithm(LPCWSTR name) {
    // handle_ stays null when the library is unusable or the provider will not open, and every
    // user checks get() before any further call.
    if (System().ok && !Succeeded(System().openAlgorithmProvider(&handle_, name, nullptr, 0))) handle_ = nullptr;
  }
  ~Algorithm() {
    if (handle_) System().closeAlgorithmProvider(handle_, 0);
  }
  Algorithm(const Algorithm&) = delete;
  Algorithm& operator=(const Algorithm&) = delete;
  BCRYPT_ALG_HANDLE get() const { return handle_; }

 private:
  BCRYPT_ALG_HANDLE handle_ = nullptr;
};

// A key, destroyed again.
class Key {
 public:
  Key() = default;
  ~Key() {
    // Only a handle that an import or a key generation filled is destroyed.
    if (handle_) System().destroyKey(handle_);
  }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  // The address that BCryptImportKeyPair and BCryptGenerateKeyPair fill with the new handle.
  BCRYPT_KEY_HANDLE* out() { return &handle_; }
  BCRYPT_KEY_HANDLE get() const { return handle_; }

 private:
  BCRYPT_KEY_HANDLE handle_ = nullptr;
};

// A key blob: BCRYPT_ECCKEY_BLOB, then X, Y and (private) d.
std::vector<UCHAR> KeyBlob(ULONG magic, const P256PublicKey& publicKey, const P256PrivateKey* privateKey) {
  // cbKey is the size of one coordinate. The blob is 8 + 64 = 72 bytes for a public key and 8 + 64
  // + 32 = 104 bytes for a private one.
  BCRYPT_ECCKEY_BLOB header{magic, 32};
  std::vector<UCHAR> blob(sizeof header + publicKey.size() + (privateKey ? privateKey->size() : 0));
  std::memcpy(blob.data(), &header, sizeof header);
  std::memcpy(blob.data() + sizeof header, publicKey.data(), publicKey.size());
  if (privateKey) std::memcpy(blob.data() + sizeof header + publicKey.size(), privateKey->data(), privateKey->size());
  return blob;
}

bool Import(const Algorithm& algorithm, LPCWSTR type, std::vector<UCHAR>& blob, Key& key) {
  // A null provider returns false without reaching into the bound functions.
  return algorithm.get() &&
         Succeeded(System().importKeyPair(algorithm.get(), nullptr, type, key.out(), blob.data(),
                                          static_cast<ULONG>(blob.size()), 0));
}

}  // namespace

struct TSha256::State {
  Algorithm algorithm{BCRYPT_SHA256_ALGORITHM};
  BCRYPT_HASH_HANDLE hash = nullptr;
  bool ok = false;
  State() {
    ok = algorithm.get() && Succeeded(System().createHash(algorithm.get(), &hash, nullptr, 0, nullptr, 0, 0));
  }
  ~State() {
    if (hash) System().destroyHash(hash);
  }
};

TSha256::TSha256() : state_(new State) {}
TSha256::~TSha256() = default;

void TSha256::Update(const void* data, size_t size) {
  const UCHAR* p = static_cast<const UCHAR*>(data);
  while (state_->ok && size > 0) {
    // BCryptHashData takes a ULONG length, so a larger size_t buffer goes in pieces of at most
    // 2^30 bytes; a 3 GiB buffer takes three calls.
    const ULONG piece = size > 0x40000000 ? 0x40000000 : static_cast<ULONG>(size);
    state_->ok = Succeeded(System().hashData(state_->hash, const_cast<UCHAR*>(p), piece, 0));
    p += piece;
    size -= piece;
  }
}

bool TSha256::Finish(Sha256Digest& digest) {
  // False once any Update step has failed, since ok is not set again.
  return state_->ok &&
         Succeeded(System().finishHash(state_->hash, digest.data(), static_cast<ULONG>(digest.size()), 0));
}

bool VerifyP256(const P256PublicKey& key, const Sha256Digest& digest, const P256Signature& signature) {
  const Algorithm algorithm(BCRYPT_ECDSA_P256_ALGORITHM);
  std::vector<UCHAR> blob = KeyBlob(BCRYPT_ECDSA_PUBLIC_P256_MAGIC, key, nullptr);
  Key imported;
  if (!Import(algorithm, BCRYPT_ECCPUBLIC_BLOB, blob, imported)) return false;
  // The copies exist because the CNG functions take non-const UCHAR pointers.
  Sha256Digest hash = digest;
  P256Signature sig = signature;
  // CNG reads the ECDSA signature as raw r||s, so the 64 bytes are passed without any encoding;
  // only a valid signature gives success.
  return Succeeded(System().verifySignature(imported.get(), nullptr, hash.data(), static_cast<ULONG>(hash.size()),
                                            sig.data(), static_cast<ULONG>(sig.size()), 0));
}

bool MakeP256Key(P256PrivateKey& privateKey, P256PublicKey& publicKey) {
  const Algorithm algorithm(BCRYPT_ECDSA_P256_ALGORITHM);
  Key key;
  if (!algorithm.get() || !Succeeded(System().generateKeyPair(algorithm.get(), key.out(), 256, 0)) ||
      !Succeeded(System().finalizeKeyPair(key.get(), 0)))
    return false;
  // The exported private blob must be exactly header + X + Y + d, 104 bytes, or the offsets below
  // would read the wrong fields.
  std::vector<UCHAR> blob(sizeof(BCRYPT_ECCKEY_BLOB) + publicKey.size() + privateKey.size());
  ULONG length = 0;
  if (!Succeeded(System().exportKey(key.get(), nullptr, BCRYPT_ECCPRIVATE_BLOB, blob.data(),
                                    static_cast<ULONG>(blob.size()), &length, 0)) ||
      length != blob.size())
    return false;
  std::memcpy(publicKey.data(), blob.data() + sizeof(BCRYPT_ECCKEY_BLOB), publicKey.size());
  std::memcpy(privateKey.data(), blob.data() + sizeof(BCRYPT_ECCKEY_BLOB) + publicKey.size(), privateKey.size());
  // The copy of d in the blob is wiped before the vector frees its memory.
  SecureZeroMemory(blob.data(), blob.size());
  return true;
}

bool SignP256(const P256PrivateKey& privateKey, const P256PublicKey& publicKey, const Sha256Digest& digest,
              P256Signature& signature) {
  const Algorithm algorithm(BCRYPT_ECDSA_P256_ALGORITHM);
  std::vector<UCHAR> blob = KeyBlob(BCRYPT_ECDSA_PRIVATE_P256_MAGIC, publicKey, &privateKey);
  Key imported;
  const bool ok = Import(algorithm, BCRYPT_ECCPRIVATE_BLOB, blob, imported);
  // The blob is wiped before the result is checked, so it is cleared whether or not the import
  // worked.
  SecureZeroMemory(blob.data(), blob.size());
  if (!ok) return false;
  Sha256Digest hash = digest;
  ULONG length = 0;
  // The length check makes sure all 64 bytes of r||s were written.
  return Succeeded(System().signHash(imported.get(), nullptr, hash.data(), static_cast<ULONG>(hash.size()),
                                     signature.data(), static_cast<ULONG>(signature.size()), &length, 0)) &&
         length == signature.size();
}
