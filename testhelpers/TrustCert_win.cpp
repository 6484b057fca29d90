// TrustCert: adds a certificate (DER file) to the "Root" store of the local
// machine, so that a test's own certificate authority is trusted inside that
// test's Wine prefix and nowhere else:
//   TrustCert CERT.der
// Prints "Trusted" and ends with 0, or names the failing step and ends with 1.
// crypt32 is bound at run time, as the other helpers link no extra library.
#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: TrustCert CERT.der\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<BYTE> der((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (der.empty()) {
    std::printf("cannot read %s\n", argv[1]);
    return 1;
  }
  const HMODULE crypt32 = LoadLibraryA("crypt32.dll");
  const auto proc = [&](const char* name) { return reinterpret_cast<void*>(GetProcAddress(crypt32, name)); };
  auto open = reinterpret_cast<decltype(&CertOpenStore)>(proc("CertOpenStore"));
  auto add = reinterpret_cast<decltype(&CertAddEncodedCertificateToStore)>(proc("CertAddEncodedCertificateToStore"));
  auto close = reinterpret_cast<decltype(&CertCloseStore)>(proc("CertCloseStore"));
  if (!open || !add || !close) {
    std::printf("crypt32 is missing\n");
    return 1;
  }
  const HCERTSTORE store = open(CERT_STORE_PROV_SYSTEM_A, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, "Root");
  if (!store) {
    std::printf("cannot open the Root store (%lu)\n", GetLastError());
    return 1;
  }
  const BOOL added = add(store, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size()),
                         CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
  const DWORD error = GetLastError();
  close(store, 0);
  if (!added) {
    std::printf("cannot add the certificate (%lu)\n", error);
    return 1;
  }
  std::printf("Trusted\n");
  return 0;
}
