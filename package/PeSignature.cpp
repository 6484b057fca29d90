/*
 * Finds where a PE image's header records an Authenticode certificate table, and clears that
 * record in pieces of a copy. ReadSignatureFields follows the offset at 0x3C to "PE\0\0", picks
 * the PE32 or PE32+ layout from the optional header's magic, and notes the certificate-table
 * entry's file offset and the table's start. DropSignatureFields takes that result and zeroes the
 * eight entry bytes in whichever piece of the copy holds them.
 */
#include "package/PeSignature.h"

namespace {

constexpr uint64_t kPeOffsetAt = 0x3C;
constexpr uint64_t kOptionalHeader = 24;  // after "PE\0\0" and the file header
constexpr uint16_t kPe32 = 0x10B;
constexpr uint16_t kPe32Plus = 0x20B;
constexpr unsigned kCertificateTable = 4;

uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Clears only the bytes of [from, from + length) that fall within the piece covering file offsets
// [at, at + size): an entry at 0x98 and a 16-byte piece at 0x90 clears piece[8] to piece[15].
void Zero(uint64_t from, uint64_t length, uint8_t* piece, size_t size, uint64_t at) {
  for (uint64_t i = from; i < from + length; ++i)
    if (i >= at && i - at < size) piece[i - at] = 0;
}

}  // namespace

TSignatureFields ReadSignatureFields(const uint8_t* head, size_t size) {
  TSignatureFields f;
  if (!head || size < kPeOffsetAt + 4 || head[0] != 'M' || head[1] != 'Z') return f;
  const uint64_t pe = U32(head + kPeOffsetAt);
  const uint64_t optional = pe + kOptionalHeader;
  if (optional + 2 > size || head[pe] != 'P' || head[pe + 1] != 'E' || head[pe + 2] != 0 || head[pe + 3] != 0)
    return f;
  const uint16_t magic = U16(head + optional);
  if (magic != kPe32 && magic != kPe32Plus) return f;
  // The directory count sits 4 bytes before the directories, and each directory is 8 bytes, so for
  // PE32 the entry lies at optional + 96 + 32.
  const uint64_t countAt = optional + (magic == kPe32 ? 92 : 108);
  const uint64_t directories = optional + (magic == kPe32 ? 96 : 112);
  const uint64_t entry = directories + 8 * kCertificateTable;
  // A count of four or fewer means there is no certificate-table directory.
  if (entry + 8 > size || U32(head + countAt) <= kCertificateTable) return f;
  f.entryAt = entry;
  f.tableOffset = U32(head + entry);
  f.present = f.tableOffset != 0 || U32(head + entry + 4) != 0;
  return f;
}

void DropSignatureFields(const TSignatureFields& fields, uint64_t copyLength, uint8_t* piece, size_t size,
                         uint64_t at) {
  // A table that starts inside the copy stays in it, so its entry is kept.
  if (!fields.present || fields.tableOffset < copyLength) return;
  Zero(fields.entryAt, 8, piece, size, at);
}
