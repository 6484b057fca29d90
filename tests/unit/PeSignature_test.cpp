// Where a signed file's header names its Authenticode signature, and the
// copies cut at the package's end that must not name it any more.
#include "package/PeSignature.h"

#include <gtest/gtest.h>

#include <cstring>

#include "package/WebSetup.h"
#include "tests/unit/PackageFixture.h"

namespace {

// Builds a 0x400-byte header. Its e_lfanew is 0x100, followed by the PE signature, the given
// optional-header magic, the directory count and the security-directory entry, each at the offset
// the PE format gives it.
std::string Header(uint16_t magic, uint32_t directories, uint32_t tableAt, uint32_t tableSize) {
  std::string h(0x400, '\0');
  h[0] = 'M', h[1] = 'Z';
  const uint32_t pe = 0x100, optional = pe + 24;
  std::memcpy(&h[0x3C], &pe, 4);
  h[pe] = 'P', h[pe + 1] = 'E';
  std::memcpy(&h[optional], &magic, 2);
  // The directory count lies 92 bytes into a PE32 optional header and 108 bytes into a PE32+ one.
  // The table starts 4 bytes later, and the security entry is the fifth, 32 bytes in, so for PE32+
  // it lies at 0x118 + 112 + 32 = 0x1A8.
  const uint32_t countAt = optional + (magic == 0x10B ? 92 : 108);
  const uint32_t entryAt = optional + (magic == 0x10B ? 96 : 112) + 32;
  std::memcpy(&h[countAt], &directories, 4);
  std::memcpy(&h[entryAt], &tableAt, 4);
  std::memcpy(&h[entryAt + 4], &tableSize, 4);
  // The checksum is nonzero, and the drop tests expect it to come through untouched.
  const uint32_t sum = 0xABCD;
  std::memcpy(&h[optional + 64], &sum, 4);
  return h;
}

}  // namespace

TEST(PeSignature, TheFieldsOfBothImageKinds) {
  const TSignatureFields plus = ReadSignatureFields(Header(0x20B, 16, 0x5000, 0x600));
  EXPECT_TRUE(plus.present);
  EXPECT_EQ(plus.entryAt, 0x1A8u);
  EXPECT_EQ(plus.tableOffset, 0x5000u);
  const TSignatureFields pe32 = ReadSignatureFields(Header(0x10B, 16, 0x5000, 0x600));
  EXPECT_TRUE(pe32.present);
  EXPECT_EQ(pe32.entryAt, 0x198u);

  EXPECT_FALSE(ReadSignatureFields(Header(0x20B, 16, 0, 0)).present) << "unsigned";
  // Four directories end before the security entry, which is the fifth.
  EXPECT_FALSE(ReadSignatureFields(Header(0x20B, 4, 0x5000, 0x600)).present) << "no such directory";
  EXPECT_FALSE(ReadSignatureFields(Header(0x107, 16, 0x5000, 0x600)).present) << "no image kind";
  // Cut at 0x1AC, the entry's address is present but its size, from 0x1AC to 0x1B0, is not.
  EXPECT_FALSE(ReadSignatureFields(Header(0x20B, 16, 0x5000, 0x600).substr(0, 0x1AC)).present) << "cut short";
  std::string notPe = Header(0x20B, 16, 0x5000, 0x600);
  // Breaks the zero bytes that must follow PE in the signature.
  notPe[0x102] = 'x';
  EXPECT_FALSE(ReadSignatureFields(notPe).present);
  std::string farAway = Header(0x20B, 16, 0x5000, 0x600);
  const uint32_t beyond = 0xFFFFFFF0;
  std::memcpy(&farAway[0x3C], &beyond, 4);
  EXPECT_FALSE(ReadSignatureFields(farAway).present);
  EXPECT_FALSE(ReadSignatureFields(std::string("MZ")).present);
}

TEST(PeSignature, ACopyWithoutTheTableLosesTheEntryPieceByPiece) {
  const std::string h = Header(0x20B, 16, 0x5000, 0x600);
  const TSignatureFields f = ReadSignatureFields(h);
  std::string whole = h;
  // A copy 0x4000 long ends before the table at 0x5000, so the entry naming the table is cleared
  // and nothing else changes.
  DropSignatureFields(f, 0x4000, reinterpret_cast<uint8_t*>(&whole[0]), whole.size(), 0);
  std::string expected = h;
  std::memset(&expected[0x1A8], 0, 8);
  EXPECT_EQ(whole, expected);
  for (size_t piece : {1, 3, 7, 100}) {
    std::string pieces = h;
    // Each piece is passed with its offset in the image, so the eight bytes at 0x1A8 are cleared
    // even when split over one-, three- or seven-byte pieces.
    for (size_t at = 0; at < pieces.size(); at += piece)
      DropSignatureFields(f, 0x4000, reinterpret_cast<uint8_t*>(&pieces[at]), std::min(piece, pieces.size() - at), at);
    EXPECT_EQ(pieces, expected) << piece;
  }
  std::string keeps = h;
  // 0x5600 is the table's start, 0x5000, plus its size, 0x600, so this copy reaches the table's
  // end.
  DropSignatureFields(f, 0x5600, reinterpret_cast<uint8_t*>(&keeps[0]), keeps.size(), 0);
  EXPECT_EQ(keeps, h) << "a copy that holds the table keeps what names it";
}

TEST(PeSignature, TheWebLaunchersAgentCopyOfASignedLauncherIsTheUnsignedOne) {
  fixture::Package p;
  p.version = 3;
  const std::string built = p.Build();
  const std::string signed_ = fixture::SignedLikeByATool(built);
  // The agent copy is the image as built, without the appended signature, with the security entry
  // cleared and the byte five from its end set to 1.
  std::string expected = signed_.substr(0, built.size());
  std::memset(&expected[0x1A8], 0, 8);
  expected[expected.size() - 5] = 1;
  EXPECT_EQ(AgentCopyImage(signed_), expected);
  // A large signature (a long chain, a timestamp) goes all the same.
  EXPECT_EQ(AgentCopyImage(fixture::SignedLikeByATool(built, 40000)), expected);
}
