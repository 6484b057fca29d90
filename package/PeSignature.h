// PeSignature: where a launcher file's image header points at an Authenticode
// signature. A vendor signs packages and web launchers after the build
// (osslsigncode, signtool): the certificate table goes after the package's
// recorded end, and the header's certificate-table entry and CheckSum are
// set. The package's checksum region and recorded size leave all of that
// out, so a signed file still reads and runs as built. An agent copy, cut at
// the package's end, no longer holds the table: its entry is cleared, so
// that the copy is a well-formed unsigned program rather than one whose
// header names a signature that is not there. (The CheckSum stays: no copy
// matches it, signed or not, and only drivers are held to it.)
//
// Portable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct TSignatureFields {
  bool present = false;      // the certificate-table entry is set
  uint64_t entryAt = 0;      // the certificate-table entry, 8 bytes (file offset, size)
  uint64_t tableOffset = 0;  // where the table starts in the file
};

// Reads the fields from the first bytes of a file (its DOS and image
// headers); nothing present when they are not there or are no PE header.
TSignatureFields ReadSignatureFields(const uint8_t* head, size_t size);
inline TSignatureFields ReadSignatureFields(const std::string& head) {
  return ReadSignatureFields(reinterpret_cast<const uint8_t*>(head.data()), head.size());
}

// For a copy of the file's first copyLength bytes, which holds no table that
// starts at or after copyLength: zeroes the entry where it falls into the
// piece of the copy that starts at `at`.
void DropSignatureFields(const TSignatureFields& fields, uint64_t copyLength, uint8_t* piece, size_t size,
                         uint64_t at);
