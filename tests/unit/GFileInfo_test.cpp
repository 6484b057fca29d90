// The package reader on packages written by the builder, and on the same
// packages with their lengths, sizes and magic damaged.
#include "package/GFileInfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "package/Token.h"
#include "tests/unit/TestPackages.h"

namespace fs = std::filesystem;
using testpackages::kStubSize;
using testpackages::ReadAll;
using testpackages::WriteAll;

namespace {

// Writes v little-endian at offset at.
void PutU32(std::string& data, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) data[at + i] = static_cast<char>(v >> (8 * i));
}

// Reads the little-endian value at offset at, starting from its highest byte.
uint32_t GetU32(const std::string& data, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(data[at + i]);
  return v;
}

// The 64-bit size is stored as two 32-bit halves at their own header offsets.
void SetRecordedSize(std::string& data, uint64_t size) {
  PutU32(data, RecordedSizeHighOffset, static_cast<uint32_t>(size >> 32));
  PutU32(data, RecordedSizeLowOffset, static_cast<uint32_t>(size));
}

class PackageReader : public ::testing::Test {
 protected:
  PackageOptions Options(const std::string& name = "Setup.exe") const { return folder_.Options(name); }

  fs::path Build(const PackageOptions& o) {
    BuildPackage(o);
    return o.outPath;
  }

  // Builds a package, lets edit change its bytes, writes it back.
  fs::path BuildEdited(const PackageOptions& o, const std::function<void(std::string&)>& edit) {
    const fs::path p = Build(o);
    std::string data = ReadAll(p);
    edit(data);
    WriteAll(p, data);
    return p;
  }

  // The trailer starts zeroed, so it stays all zero when ReadTrailer finds nothing.
  static TStubTrailer TrailerOf(const fs::path& p) {
    TStubTrailer t{};
    ReadTrailer(p.string(), t);
    return t;
  }

  // A byte compare with a value-initialised trailer, which shows that nothing was read.
  static bool IsZero(const TStubTrailer& t) {
    static const TStubTrailer zero{};
    return std::memcmp(&t, &zero, sizeof t) == 0;
  }

  testpackages::PackageFolder folder_;
  const fs::path& dir_ = folder_.Dir();
};

TEST_F(PackageReader, CurrentPackageAnswersEveryQuestion) {
  PackageOptions o = Options();
  o.updateUrl = "http://updates.example/prod";
  o.infoFileName = "Folder\\Prod.info";
  o.agentExeName = "ProdAgent.exe";
  o.updateToken = "Product-Token-1";
  const BuildResult r = BuildPackage(o);
  const TGFileInfo info(o.outPath);

  // Unary + hands EXPECT_EQ a copied value instead of a reference to the field, and promotes byte
  // fields to int so failures print numbers.
  EXPECT_EQ(+info.Trailer.Reserved0, 1);
  EXPECT_EQ(+info.Trailer.Version, 2);
  EXPECT_EQ(+info.Trailer.BlocksOffset, kStubSize);
  EXPECT_EQ(+info.Trailer.FilesCount, 2u);
  EXPECT_EQ(+info.Trailer.Magic, StubMagic);
  EXPECT_EQ(+info.Trailer.Checksum, r.checksum);
  EXPECT_EQ(+info.Trailer.RecordLength, 74u);
  EXPECT_EQ(+info.Trailer.Flags, 0);
  EXPECT_LT(+info.Trailer.SpaceNeeded[0], +info.Trailer.SpaceNeeded[8]);

  EXPECT_EQ(info.LanguageBlock, "");
  EXPECT_EQ(info.GetUpdateUrl(), "http://updates.example/prod");
  // The info name is the file part of field 1, and the original name is its stem with ".original".
  EXPECT_EQ(info.GetInfoFileName(), "Prod.info");
  EXPECT_EQ(info.GetOriginalFileName(), "Prod.original");
  EXPECT_EQ(info.GetAgentExeName(), "ProdAgent.exe");
  // Without decoding, the token comes back in the package's stored form, which differs from the
  // given text. With decoding it is the given text and is not reported damaged.
  EXPECT_NE(info.GetUpdateToken(false), "Product-Token-1");
  bool damaged = true;
  EXPECT_EQ(info.GetUpdateToken(true, &damaged), "Product-Token-1");
  EXPECT_FALSE(damaged);
  EXPECT_FALSE(info.GetHideSetup());
  EXPECT_EQ(info.WebSetupBlock, "") << "version 2 has no web-setup block";
  EXPECT_EQ(info.GetSetupFileName(), "");
  EXPECT_EQ(+TrailerOf(o.outPath).Magic, StubMagic);
}

TEST_F(PackageReader, Version3ReadsTheWebSetupBlock) {
  PackageOptions o = Options();
  // Version 3 adds the web-setup block. A language file yields a block that starts with byte 0x02
  // and holds the file's text.
  o.version = 3;
  o.setupUrl = "http://downloads.example/folder";
  o.setupFileName = "Setup.exe";
  o.alwaysDownload = true;
  o.setupToken = "setup-token";
  o.setupSize = "5242880";
  o.hideSetup = true;
  o.languageFile = (dir_ / "lang.txt").string();
  WriteAll(o.languageFile, "[English]\ns0=Title\n");
  const TGFileInfo info(Build(o).string());

  EXPECT_EQ(+info.Trailer.Version, 3);
  EXPECT_EQ(info.GetSetupUrl(), "http://downloads.example/folder");
  EXPECT_EQ(info.GetSetupFileName(), "Setup.exe");
  EXPECT_TRUE(info.GetAlwaysDownload());
  EXPECT_EQ(info.GetSetupToken(true), "setup-token");
  EXPECT_EQ(info.GetSetupSize(), "5242880");
  EXPECT_TRUE(info.GetHideSetup());
  EXPECT_EQ(info.LanguageBlock.front(), '\x02');
  EXPECT_NE(info.LanguageBlock.find("s0=Title"), std::string::npos);
}

TEST_F(PackageReader, VersionZeroIsReadAsTwo) {
  PackageOptions o = Options();
  o.version = 0;
  EXPECT_EQ(+TGFileInfo(Build(o).string()).Trailer.Version, 2);
}

// Each case sets one flag bit or option byte and expects only its own reader to answer true, so no
// option lands in another's place.
TEST_F(PackageReader, EveryOptionByteAndFlagBit) {
  struct Case {
    const char* what;
    std::function<void(PackageOptions&)> set;
    std::function<bool(const TGFileInfo&)> get;
  };
  const Case cases[] = {
      {"AnnounceTempDrive", [](PackageOptions& o) { o.flags = 1; }, [](const TGFileInfo& i) { return i.AnnounceTempDrive(); }},
      {"MultiVolume", [](PackageOptions& o) { o.flags = 2; }, [](const TGFileInfo& i) { return i.MultiVolume(); }},
      {"SpanDisks", [](PackageOptions& o) { o.flags = 4; }, [](const TGFileInfo& i) { return i.SpanDisks(); }},
      {"ShowActivityBar", [](PackageOptions& o) { o.flags = 8; }, [](const TGFileInfo& i) { return i.ShowActivityBar(); }},
      {"AgentLog", [](PackageOptions& o) { o.flags = 16; }, [](const TGFileInfo& i) { return i.AgentLog(); }},
      {"WebSetup", [](PackageOptions& o) { o.webSetup = 1; }, [](const TGFileInfo& i) { return i.WebSetup() == 1; }},
      {"ConfirmDownload", [](PackageOptions& o) { o.confirmDownload = 1; }, [](const TGFileInfo& i) { return i.ConfirmDownload() == 1; }},
      {"WriteAgentCopy", [](PackageOptions& o) { o.writeAgentCopy = 1; }, [](const TGFileInfo& i) { return i.WriteAgentCopy() == 1; }},
      {"AutoUpdateProg", [](PackageOptions& o) { o.autoUpdateProg = 7; }, [](const TGFileInfo& i) { return i.AutoUpdateProg() == 7; }},
  };
  for (const Case& set : cases) {
    PackageOptions o = Options();
    set.set(o);
    const TGFileInfo info(Build(o).string());
    for (const Case& get : cases)
      EXPECT_EQ(get.get(info), &get == &set) << "set " << set.what << ", read " << get.what;
  }
}

// The last four bytes of a trailer hold its length, so a 70-byte trailer has 66 field bytes and
// AgentLog's flag byte is read. A 66-byte trailer has 62 field bytes and loses the flag.
// AutoUpdateProg and WebSetup lie past all three lengths and stay 0.
TEST_F(PackageReader, ShorterTrailersFillOnlyTheirFirstBytes) {
  for (int length : {70, 66, 24}) {
    PackageOptions o = Options();
    o.flags = 0x1F;
    o.webSetup = o.confirmDownload = o.writeAgentCopy = o.autoUpdateProg = 1;
    o.trailerLength = length;
    const TGFileInfo info(Build(o).string());
    EXPECT_EQ(+info.Trailer.Magic, StubMagic) << length;
    EXPECT_EQ(+info.Trailer.RecordLength, static_cast<uint32_t>(length));
    EXPECT_EQ(+info.Trailer.FilesCount, 2u);
    // The config block is still found through BlocksOffset, and ".exe" is the agent name that
    // Options writes.
    EXPECT_EQ(info.GetAgentExeName(), ".exe") << "the blocks are found through the shorter trailer too";
    EXPECT_EQ(info.AutoUpdateProg(), 0) << length;
    EXPECT_EQ(info.WebSetup(), 0);
    EXPECT_EQ(info.AgentLog(), length - 4 > 65) << length;
    if (length <= 28) {
      EXPECT_EQ(+info.Trailer.SpaceNeeded[0], 0u);
    }
  }
}

// In an image with a recorded size, the trailer is found by that size, so bytes added after it do
// not hide it.
TEST_F(PackageReader, AppendedBytesAreNotPartOfThePackage) {
  PackageOptions o = Options();
  o.agentExeName = "Agent.exe";
  o.flags = SpanDisks;
  const fs::path p = BuildEdited(o, [](std::string& d) { d += std::string(1000, '\x5A'); });
  const TGFileInfo info(p.string());
  EXPECT_EQ(+info.Trailer.Magic, StubMagic);
  EXPECT_TRUE(info.SpanDisks());
  EXPECT_EQ(info.GetAgentExeName(), "Agent.exe");
}

TEST_F(PackageReader, RecordedSizeZeroFindsTheTrailerFromTheEnd) {
  PackageOptions o = Options();
  o.recordedSize = false;
  o.agentExeName = "Agent.exe";
  o.autoUpdateProg = 1;
  const fs::path p = Build(o);
  const TGFileInfo info(p.string());
  EXPECT_EQ(+info.Trailer.Magic, StubMagic);
  EXPECT_EQ(info.AutoUpdateProg(), 1);
  EXPECT_EQ(info.GetAgentExeName(), "Agent.exe");

  // Without the recorded size, appended bytes hide the trailer.
  std::string data = ReadAll(p);
  WriteAll(p, data + std::string(1000, '\0'));
  const TGFileInfo hidden(p.string());
  EXPECT_NE(+hidden.Trailer.Magic, StubMagic);
  EXPECT_EQ(hidden.AutoUpdateProg(), 0);
}

// A stub without a package gives a trailer of defaults (version 2, length 74, magic 0), and a
// missing file gives an all-zero trailer.
TEST_F(PackageReader, NoPackageGivesAnEmptyObject) {
  const TGFileInfo plain((dir_ / "Stub.exe").string());
  EXPECT_EQ(+plain.Trailer.Version, 2);
  EXPECT_EQ(+plain.Trailer.RecordLength, 74u);
  EXPECT_EQ(+plain.Trailer.Magic, 0u);
  EXPECT_EQ(+plain.Trailer.Flags, 0);
  EXPECT_EQ(plain.AutoUpdateProg(), 0);
  EXPECT_EQ(plain.GetUpdateUrl(), "");
  EXPECT_EQ(plain.GetInfoFileName(), "");
  EXPECT_EQ(plain.ConfigBlock, "");

  const TGFileInfo missing((dir_ / "NotThere.exe").string());
  EXPECT_TRUE(IsZero(missing.Trailer));
  EXPECT_EQ(missing.GetAgentExeName(), "");
  EXPECT_FALSE(missing.GetHideSetup());
  EXPECT_TRUE(IsZero(TrailerOf(dir_ / "NotThere.exe")));
}

// Each damage must leave ReadTrailer's result all zero and TGFileInfo with no magic, flags,
// options or config block. Cutting the file short makes the recorded size point past the end.
TEST_F(PackageReader, DamagedTrailerLengthsReadNothing) {
  const struct {
    const char* what;
    std::function<void(std::string&)> edit;
  } cases[] = {
      {"length 0", [](std::string& d) { PutU32(d, d.size() - 4, 0); }},
      {"length 3", [](std::string& d) { PutU32(d, d.size() - 4, 3); }},
      {"length -1", [](std::string& d) { PutU32(d, d.size() - 4, 0xFFFFFFFF); }},
      {"length -74", [](std::string& d) { PutU32(d, d.size() - 4, static_cast<uint32_t>(-74)); }},
      {"before the file start", [](std::string& d) { PutU32(d, d.size() - 4, static_cast<uint32_t>(d.size() + 1)); }},
      {"largest length", [](std::string& d) { PutU32(d, d.size() - 4, 0x7FFFFFFF); }},
      {"recorded size beyond the end", [](std::string& d) { SetRecordedSize(d, d.size() + 100); }},
      {"recorded size above 4 GiB", [](std::string& d) { SetRecordedSize(d, 0x100000000ull + d.size()); }},
      {"recorded size 2", [](std::string& d) { SetRecordedSize(d, 2); }},
      {"file cut short", [](std::string& d) { d.resize(d.size() - 10); }},
  };
  for (const auto& c : cases) {
    PackageOptions o = Options();
    o.flags = 0x1F;
    o.autoUpdateProg = 1;
    const fs::path p = BuildEdited(o, c.edit);
    EXPECT_TRUE(IsZero(TrailerOf(p))) << c.what;
    const TGFileInfo info(p.string());
    EXPECT_EQ(+info.Trailer.Magic, 0u) << c.what;
    EXPECT_EQ(+info.Trailer.Flags, 0) << c.what;
    EXPECT_EQ(info.AutoUpdateProg(), 0) << c.what;
    EXPECT_EQ(info.ConfigBlock, "") << c.what;
  }
}

TEST_F(PackageReader, TinyFilesReadNothing) {
  // Empty, two-byte, four-byte and 73-byte files: none holds a trailer or an image header.
  for (const std::string& content : {std::string(), std::string("MZ"), std::string("\x4A\0\0\0"), std::string(73, 'x')}) {
    WriteAll(dir_ / "tiny.exe", content);
    EXPECT_TRUE(IsZero(TrailerOf(dir_ / "tiny.exe"))) << content.size();
    EXPECT_FALSE(IsPeImage((dir_ / "tiny.exe").string()));
    EXPECT_EQ(+TGFileInfo((dir_ / "tiny.exe").string()).Trailer.Magic, 0u);
  }
}

// The ten-byte trailer's six field bytes fill Reserved0 and Version, and bytes 4 and 5 are the low
// half of BlocksOffset: 0x11 + 0x22 * 256 = 0x2211.
TEST_F(PackageReader, TrailersOfFourToTwentyThreeBytesReadOnlyTheirOwnBytes) {
  // Not an image: the trailer ends at the end of the file.
  const std::string head(100, 'h');
  WriteAll(dir_ / "four.bin", head + std::string("\x04\0\0\0", 4));
  const TStubTrailer four = TrailerOf(dir_ / "four.bin");
  EXPECT_EQ(+four.RecordLength, 4u);
  EXPECT_EQ(+four.Version, 2) << "a version of 0 reads as 2";
  EXPECT_EQ(+four.Reserved0, 0);
  EXPECT_EQ(+four.Magic, 0u);

  WriteAll(dir_ / "ten.bin", head + std::string("\x05\x03\x07\x08\x11\x22\x0A\0\0\0", 10));
  const TStubTrailer ten = TrailerOf(dir_ / "ten.bin");
  EXPECT_EQ(+ten.RecordLength, 10u);
  EXPECT_EQ(+ten.Reserved0, 5);
  EXPECT_EQ(+ten.Version, 3);
  EXPECT_EQ(+ten.BlocksOffset, 0x2211u) << "only the first two of its bytes were there";
  EXPECT_EQ(+ten.Magic, 0u);
}

TEST_F(PackageReader, LongerTrailerIsReadForItsFirst70Bytes) {
  PackageOptions o = Options();
  o.autoUpdateProg = 1;
  // The length field is replaced by six extra bytes, a new length of 80 and an updated recorded
  // size, so the fields are read from the trailer's start.
  const fs::path p = BuildEdited(o, [](std::string& d) {
    d.resize(d.size() - 4);
    d += std::string(6, '\x77');
    d += std::string(4, '\0');
    PutU32(d, d.size() - 4, 80);
    SetRecordedSize(d, d.size());
  });
  const TGFileInfo info(p.string());
  EXPECT_EQ(+info.Trailer.Magic, StubMagic);
  // Only the first 70 field bytes are kept, and the recorded length reads as the normal 74.
  EXPECT_EQ(+info.Trailer.RecordLength, 74u);
  EXPECT_EQ(info.AutoUpdateProg(), 1);
  EXPECT_EQ(info.GetInfoFileName(), ".info");
}

TEST_F(PackageReader, WrongMagicClearsTheOptionsBeforeAnyoneReadsThem) {
  PackageOptions o = Options();
  o.flags = 0x1F;
  o.webSetup = o.confirmDownload = o.writeAgentCopy = o.autoUpdateProg = 1;
  // Flips byte 12 of the 74-byte trailer, which lies in the magic.
  const fs::path p = BuildEdited(o, [](std::string& d) { d[d.size() - 74 + 12] ^= 1; });
  EXPECT_EQ(+TrailerOf(p).AutoUpdateProg, 1) << "ReadTrailer itself does not judge the magic";
  // A wrong magic resets the trailer to its defaults and leaves the blocks empty.
  const TGFileInfo info(p.string());
  EXPECT_EQ(+info.Trailer.Magic, 0u);
  EXPECT_EQ(+info.Trailer.Version, 2);
  EXPECT_EQ(+info.Trailer.RecordLength, 74u);
  EXPECT_EQ(+info.Trailer.Flags, 0);
  EXPECT_EQ(info.AutoUpdateProg(), 0);
  EXPECT_EQ(info.WebSetup(), 0);
  EXPECT_FALSE(info.AgentLog());
  EXPECT_EQ(info.ConfigBlock, "");
}

TEST_F(PackageReader, DamagedBlockLengthsGiveEmptyBlocks) {
  // From here each block is a 4-byte length followed by its bytes: language, then config, then web
  // setup.
  const size_t first = kStubSize;  // the language block's length field
  const struct {
    const char* what;
    std::function<void(std::string&)> edit;
    // Which blocks are expected to survive. A bad length empties its own block and those after it,
    // while the magic stays valid.
    bool language, config, web;
  } cases[] = {
      {"language length past the end", [&](std::string& d) { PutU32(d, first, 0x7FFFFFF0); }, false, false, false},
      {"language length negative", [&](std::string& d) { PutU32(d, first, 0x80000000); }, false, false, false},
      {"language length into the trailer", [&](std::string& d) { PutU32(d, first, static_cast<uint32_t>(d.size() - first - 4 - 73)); }, false, false, false},
      {"config length past the end", [&](std::string& d) { PutU32(d, first + 4 + GetU32(d, first), 0xFFFFFF00); }, true, false, false},
      {"web length past the end", [&](std::string& d) {
         // The config block's length field follows the language block: first + 4 + the language
         // length.
         const size_t config = first + 4 + GetU32(d, first);
         PutU32(d, config + 4 + GetU32(d, config), 0x40000000);
       }, true, true, false},
      {"blocks offset past the end", [](std::string& d) { PutU32(d, d.size() - 74 + 4, 0xFFFFFFF0); }, false, false, false},
      {"nothing damaged", [](std::string&) {}, true, true, true},
  };
  for (const auto& c : cases) {
    PackageOptions o = Options();
    o.version = 3;
    o.setupFileName = "Setup.exe";
    o.languageFile = (dir_ / "lang.txt").string();
    WriteAll(o.languageFile, "[English]\ns0=Title\n");
    const TGFileInfo info(BuildEdited(o, c.edit).string());
    EXPECT_EQ(+info.Trailer.Magic, StubMagic) << c.what;
    EXPECT_EQ(!info.LanguageBlock.empty(), c.language) << c.what;
    EXPECT_EQ(info.GetInfoFileName() == ".info", c.config) << c.what;
    EXPECT_EQ(info.GetSetupFileName() == "Setup.exe", c.web) << c.what;
  }
}

TEST_F(PackageReader, IsPeImageAndTheRecordedSize) {
  PackageOptions o = Options();
  const fs::path p = Build(o);
  const std::string data = ReadAll(p);
  EXPECT_TRUE(IsPeImage(p.string()));
  InputFile file(p.string());
  EXPECT_TRUE(IsPeImage(file));
  EXPECT_EQ(ReadRecordedSize(file), data.size());
  EXPECT_EQ(RecordedSizeOf(data), data.size());
  std::string big = data;
  SetRecordedSize(big, 0x123456789Aull);
  EXPECT_EQ(RecordedSizeOf(big), 0x123456789Aull);
  // A buffer of 0xFF bytes is too short to hold the recorded size, and null or empty input gives
  // 0.
  EXPECT_EQ(RecordedSizeOf(data.substr(0, 0xFF)), 0u);
  EXPECT_EQ(RecordedSizeOf(nullptr, 0), 0u);

  std::string noPe = data;
  // Changing the byte at PeHeaderOffset makes the file fail the image check.
  noPe[PeHeaderOffset] = 'X';
  WriteAll(dir_ / "nope.exe", noPe);
  EXPECT_FALSE(IsPeImage((dir_ / "nope.exe").string()));
  EXPECT_FALSE(IsPeImage((dir_ / "NotThere.exe").string()));
  // Not an image: the recorded size is ignored and the trailer comes from the end.
  std::string noPeAppended = noPe + std::string(1000, '\0');
  WriteAll(dir_ / "nope.exe", noPeAppended);
  EXPECT_NE(+TGFileInfo((dir_ / "nope.exe").string()).Trailer.Magic, StubMagic);
  WriteAll(dir_ / "nope.exe", noPe);
  EXPECT_EQ(+TGFileInfo((dir_ / "nope.exe").string()).Trailer.Magic, StubMagic);
}

// Field 1 of the '|'-separated config block. The info name is the part after the last '\' or ':',
// and the original name cuts it at the first dot: "Prod.2.info" gives "Prod.original", while dots
// in folders do not count.
TEST(GFileInfoFields, InfoAndOriginalFileNames) {
  const struct {
    std::string field1, info, original;
  } cases[] = {
      {".info", ".info", ".original"},
      {"Prod.2.info", "Prod.2.info", "Prod.original"},
      {"Folder\\Prod.info", "Prod.info", "Prod.original"},
      {"C:Prod.info", "Prod.info", "Prod.original"},
      {"C:\\a.b\\Prod", "Prod", "Prod.original"},
      {"", "", ".original"},
  };
  for (const auto& c : cases) {
    TGFileInfo info;
    info.ConfigBlock = "|http:|" + c.field1 + "|.exe||0|";
    EXPECT_EQ(info.GetInfoFileName(), c.info) << c.field1;
    EXPECT_EQ(info.GetOriginalFileName(), c.original) << c.field1;
  }
}

TEST(GFileInfoFields, FlagFieldsAreTrueOnlyForOne) {
  // Only the exact text "1" reads as true, so "11" and " 1" are false.
  for (const auto& [text, expected] : {std::pair<std::string, bool>{"1", true}, {"0", false}, {"", false}, {"11", false}, {" 1", false}}) {
    TGFileInfo info;
    info.ConfigBlock = "|a|b|c|d|" + text + "|";
    info.WebSetupBlock = "|a|b|" + text + "|d|e|";
    EXPECT_EQ(info.GetHideSetup(), expected) << text;
    EXPECT_EQ(info.GetAlwaysDownload(), expected) << text;
  }
}

// Decoding "bbbbbbbb" reports damage and returns digits only. Without decoding, the stored text
// comes back and damaged is cleared. An empty setup token counts as damaged.
TEST(GFileInfoFields, DamagedTokensAreReported) {
  TGFileInfo info;
  info.ConfigBlock = "|http:|.info|.exe|bbbbbbbb|0|";
  info.WebSetupBlock = "|u|Setup.exe|0||5|";
  bool damaged = false;
  const std::string text = info.GetUpdateToken(true, &damaged);
  EXPECT_TRUE(damaged);
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(text.find_first_not_of("0123456789"), std::string::npos) << text;
  EXPECT_EQ(info.GetUpdateToken(false, &damaged), "bbbbbbbb");
  EXPECT_FALSE(damaged);
  info.GetSetupToken(true, &damaged);
  EXPECT_TRUE(damaged) << "an empty token is damaged";
}

}  // namespace
