// Digests and signatures with the system's cryptography: OpenSSL on the host,
// CNG when the same tests run under Wine. Published answers pin the byte
// forms (r||s and X||Y big-endian), so a signature made by one verifies with
// the other.
#include "common/Crypto.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/unit/TestTempDir.h"

namespace {

// A digit string that does not parse records a failure without stopping the test, which then goes
// on with whatever ParseHex left in the zero-filled array.
template <size_t N>
std::array<uint8_t, N> FromHex(const std::string& text) {
  std::array<uint8_t, N> out{};
  EXPECT_TRUE(ParseHex(text, out)) << text;
  return out;
}

// RFC 6979, A.2.5: the P-256 key and its deterministic signature of
// "sample" with SHA-256.
const char kRfcPublicKey[] =
    "60fed4ba255a9d31c961eb74c6356d68c049b8923b61fa6ce669622e60f29fb6"
    "7903fe1008b8bc99a41ae9e95628bc64f2f1b20c2d7e9f5177a3c294d4462299";
// The 64 signature bytes, r followed by s as the comment above describes.
const char kRfcSignature[] =
    "efd48b2aacb6a8fd1140dd9cd45e81d69d2c877b56aaf991c34d0ea84eaf3716"
    "f7cb1c942d657c41d436c7a1b6e29f65f3e900dbb9aff4064dc4ab2f843acda8";

}  // namespace

// HexText writes lowercase, and ParseHex accepts either case. ParseHex takes exactly two digits
// per byte, so an odd or extra digit, any blank or newline, or a "0x" prefix is refused.
TEST(Crypto, HexTextAndItsReadingTakeExactlyTheDigits) {
  const std::array<uint8_t, 3> bytes{0x00, 0xAB, 0xF1};
  EXPECT_EQ(HexText(bytes), "00abf1");
  std::array<uint8_t, 3> out{};
  EXPECT_TRUE(ParseHex("00ABf1", out));
  EXPECT_EQ(out, bytes);
  for (const char* bad : {"", "00abf", "00abf10", "00abg1", " 00abf1", "00abf1 ", "00abf1\n", "0x00ab", "00 abf1"})
    EXPECT_FALSE(ParseHex(bad, out)) << '"' << bad << '"';
}

// A signature file is the raw 64 bytes, copied unchanged, and any other length is refused.
TEST(Crypto, ASignatureFileIsExactlySixtyFourBytes) {
  P256Signature sig{};
  std::string data(64, '\0');
  data[0] = '\x01';
  data[63] = '\xFF';
  ASSERT_TRUE(ParseSignatureFile(data, sig));
  EXPECT_EQ(sig[0], 1);
  EXPECT_EQ(sig[63], 0xFF);
  for (size_t n : {0, 63, 65, 128}) EXPECT_FALSE(ParseSignatureFile(std::string(n, 'a'), sig)) << n;
}

TEST(Crypto, Sha256KnownAnswersInOneGoInPiecesAndOfAFile) {
  Sha256Digest d{};
  ASSERT_TRUE(Sha256Of("abc", d));
  EXPECT_EQ(HexText(d), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  ASSERT_TRUE(Sha256Of("", d));
  EXPECT_EQ(HexText(d), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

  const std::string million(1000000, 'a');
  TSha256 pieces;
  // Pieces of 4093 bytes do not line up with SHA-256's 64-byte blocks, so updates cross block
  // edges. 244 full pieces cover 998692 bytes, and the last piece holds the remaining 1308.
  for (size_t at = 0; at < million.size(); at += 4093) pieces.Update(million.data() + at, std::min<size_t>(4093, million.size() - at));
  ASSERT_TRUE(pieces.Finish(d));
  EXPECT_EQ(HexText(d), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");

  TestTempDir temp("stub_crypto");
  const std::string file = temp.WithSeparator() + "big.bin";
  {
    std::ofstream out(file, std::ios::binary);
    for (int i = 0; i < 3; ++i) out << million;  // more than one piece of the reader
  }
  // Counts calls to the callback Sha256OfFile makes while reading. Three million bytes need
  // several reads, so at least two calls are expected.
  int pumps = 0;
  std::string error;
  ASSERT_TRUE(Sha256OfFile(file, d, error, [&pumps] { ++pumps; })) << error;
  Sha256Digest whole{};
  ASSERT_TRUE(Sha256Of(million + million + million, whole));
  EXPECT_EQ(d, whole);
  EXPECT_GE(pumps, 2);
  // A missing file fails, and the error text names the file.
  EXPECT_FALSE(Sha256OfFile(temp.WithSeparator() + "missing.bin", d, error));
  EXPECT_NE(error.find("missing.bin"), std::string::npos);
}

TEST(Crypto, APublishedSignatureVerifiesAndAnyChangeBreaksIt) {
  const P256PublicKey key = FromHex<64>(kRfcPublicKey);
  const P256Signature sig = FromHex<64>(kRfcSignature);
  Sha256Digest digest{};
  ASSERT_TRUE(Sha256Of("sample", digest));
  EXPECT_TRUE(VerifyP256(key, digest, sig));

  Sha256Digest other{};
  ASSERT_TRUE(Sha256Of("samplf", other));
  EXPECT_FALSE(VerifyP256(key, other, sig)) << "another text";
  // Bytes 0 and 31 lie in r, and bytes 32 and 63 lie in s. Flipping one bit in either half must
  // break the signature.
  for (size_t at : {0, 31, 32, 63}) {
    P256Signature changed = sig;
    changed[at] ^= 1;
    EXPECT_FALSE(VerifyP256(key, digest, changed)) << "signature byte " << at;
  }
  P256Signature zero{};
  EXPECT_FALSE(VerifyP256(key, digest, zero));
  P256PublicKey offCurve = key;
  // Flipping a bit of Y's last byte leaves a point that is not on the curve, and an all-zero key
  // is refused too.
  offCurve[63] ^= 1;
  EXPECT_FALSE(VerifyP256(offCurve, digest, sig)) << "a point not on the curve";
  EXPECT_FALSE(VerifyP256(P256PublicKey{}, digest, sig));
}

// Two fresh keys differ. SignP256 takes the private and public halves, and a signature verifies
// only with the key that made it.
TEST(Crypto, AFreshKeySignsWhatOnlyItVerifies) {
  P256PrivateKey d1{}, d2{};
  P256PublicKey q1{}, q2{};
  ASSERT_TRUE(MakeP256Key(d1, q1));
  ASSERT_TRUE(MakeP256Key(d2, q2));
  EXPECT_NE(q1, q2);
  Sha256Digest digest{};
  ASSERT_TRUE(Sha256Of("[NewSetup]\r\nVersionNew=2\r\n", digest));
  P256Signature sig{};
  ASSERT_TRUE(SignP256(d1, q1, digest, sig));
  EXPECT_TRUE(VerifyP256(q1, digest, sig));
  EXPECT_FALSE(VerifyP256(q2, digest, sig)) << "another key";
  P256Signature sig2{};
  ASSERT_TRUE(SignP256(d2, q2, digest, sig2));
  EXPECT_TRUE(VerifyP256(q2, digest, sig2));
}
