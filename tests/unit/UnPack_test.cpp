/*
 * Runs ExtractPackage over packages built by the fixture and checks the files written, the engine
 * entry handed back, the outcome, the progress calls and the host's log and error text. The UnPack
 * fixture gives each test its own folder, with the package beside a dest folder, and keeps every
 * progress call; Steps counts the kind-1 ones. CountingHost and FullDiskHost replace the file
 * output, the first to measure how much is written and in what sizes, the second to run out of
 * room. The whole suite may run a second time with STUB_UNPACK_STREAM_ONLY set, which sends every
 * record down the streamed zlib path.
 */
#include "package/UnPack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>

#include "package/UnPackHost.h"
#include "package/ZLibOpen.h"
#include "tests/unit/PackageFixture.h"

namespace fs = std::filesystem;
using fixture::Package;
using fixture::Record;

namespace {

// One progress call: its kind and its third argument, which for the kind-0 calls carries the file
// count (0, then 18 in the eighteen-record test).
struct Call {
  int kind;
  int64_t high;
};

// One work folder per test: the package beside a DestDir named "dest".
class UnPack : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The suite runs a second time with every record streamed through zlib,
    // perhaps beside the first: in folders of its own.
    const bool streamOnly = std::getenv("STUB_UNPACK_STREAM_ONLY") != nullptr;
    // A whole-record limit of 0 sends every record down the streamed path.
    if (streamOnly) host.wholeRecordLimit = 0;
    root = fs::temp_directory_path() / (std::string(streamOnly ? "stub_unpack_zlib_" : "stub_unpack_") + info->name());
    // Emptied before use, so files left by an earlier aborted run cannot show up in a listing.
    fs::remove_all(root);
    fs::create_directories(root);
    dest = (root / "dest").string();
  }
  void TearDown() override { fs::remove_all(root); }

  std::string Write(const std::string& name, const std::string& data) {
    fixture::WriteFile(root / name, data);
    return (root / name).string();
  }

  // Clears the kept calls, then extracts into dest, storing the checksum verdict in checksumOk,
  // the engine entry in engine and the result in outcome; force is passed on to ExtractPackage
  // unchanged.
  void Extract(const std::string& package, const std::string& agent = "", bool force = false) {
    calls.clear();
    outcome = ExtractPackage(host, package, dest, agent, checksumOk,
                   [this](int kind, int64_t, int64_t high, int64_t, int64_t, const std::string&) {
                     calls.push_back({kind, high});
                   },
                   TVolumePrompt{"Please insert <DISK_NUM>", "Attention", "", 0}, force, engine);
  }

  // Counts the kind-1 progress calls; the tests expect one for each file written and one for each
  // volume change.
  int Steps() const { return static_cast<int>(std::count_if(calls.begin(), calls.end(), [](const Call& c) { return c.kind == 1; })); }

  std::set<std::string> Listing(const fs::path& dir) const {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) names.insert(e.path().filename().string());
    return names;
  }

  fs::path root;
  std::string dest;
  // Keeps the log lines, error texts and waited time that the tests inspect; SetUp may set its
  // wholeRecordLimit.
  TPortableExtractHost host;
  bool checksumOk = false;
  std::string engine;
  std::vector<Call> calls;
  // Complete until a call to Extract sets it.
  TExtractOutcome outcome = TExtractOutcome::Complete;
};

}  // namespace

// The engine record plus 17 files: the first two progress calls are kind 0, with 0 and then 18,
// and each of the 18 files adds one step.
TEST_F(UnPack, EighteenRecordsGiveEighteenFilesAndTheEngineEntry) {
  Package p;
  p.records.push_back(Record("Engine.exe*", "MZ engine"));
  for (int i = 1; i < 18; ++i) p.records.push_back(Record("file" + std::to_string(i) + ".txt", std::string(i * 100, 'a' + i)));
  Extract(Write("Setup.exe", p.Build()));
  EXPECT_TRUE(checksumOk);
  EXPECT_EQ(engine, "Engine.exe*");
  EXPECT_EQ(Listing(dest).size(), 18u);
  EXPECT_EQ(fixture::ReadFile(fs::path(dest) / "Engine.exe"), "MZ engine");
  EXPECT_EQ(fixture::ReadFile(fs::path(dest) / "file17.txt"), std::string(1700, 'a' + 17));
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[0].kind, 0);
  EXPECT_EQ(calls[0].high, 0);
  EXPECT_EQ(calls[1].kind, 0);
  EXPECT_EQ(calls[1].high, 18);
  EXPECT_EQ(Steps(), 18);
  // The log opens with the file count and the first record's length, and it ends with the
  // decompression time and an empty line.
  ASSERT_GE(host.log.size(), 4u);
  EXPECT_EQ(host.log[0], "FileInfo.FilesCount=18");
  EXPECT_EQ(host.log[1].rfind("FileLen=", 0), 0u);
  EXPECT_EQ(host.log[host.log.size() - 2].rfind("UnCompressTime: ", 0), 0u);
  EXPECT_EQ(host.log.back(), "");
  // A single 500 ms wait in total, with no volume change or prompt involved.
  EXPECT_EQ(host.waitedMs, 500u);
  EXPECT_TRUE(host.errors.empty());
  EXPECT_EQ(outcome, TExtractOutcome::Complete);
}

TEST_F(UnPack, RecordFormsAndExistingFiles) {
  Package p;
  // The engine entry keeps its parameters, while the file is written under the name before the
  // star.
  p.records.push_back(Record("Engine.exe* /silent", "E"));
  p.records.push_back(Record("stored.bin", std::string("\0\1\2stored", 9), true));
  // Framed under its compressed length like the other deflated records, yet it leaves no file and
  // earns no step.
  p.records.push_back(fixture::Framed(fixture::Deflate("|nozero|0|"), static_cast<int32_t>(fixture::Deflate("|nozero|0|").size())));
  p.records.push_back(Record("old.txt", "new part"));
  p.records.push_back(Record("empty.txt", ""));
  // old.txt exists before the run, so the record's data is appended to it, and an existing file
  // earns no step.
  fs::create_directories(dest);
  fixture::WriteFile(fs::path(dest) / "old.txt", "old part|");
  Extract(Write("Setup.exe", p.Build()));
  EXPECT_EQ(engine, "Engine.exe* /silent");
  EXPECT_EQ(fixture::ReadFile(fs::path(dest) / "Engine.exe"), "E");
  EXPECT_EQ(fixture::ReadFile(fs::path(dest) / "stored.bin"), std::string("\0\1\2stored", 9));
  EXPECT_EQ(fixture::ReadFile(fs::path(dest) / "old.txt"), "old part|new part");
  EXPECT_TRUE(fs::exists(fs::path(dest) / "empty.txt"));
  // Steps: Engine.exe, stored.bin and empty.txt make 3; the existing old.txt and the bar-form
  // record add none.
  EXPECT_EQ(Listing(dest), (std::set<std::string>{"Engine.exe", "stored.bin", "old.txt", "empty.txt"}));
  EXPECT_EQ(Steps(), 3);  // neither the record without byte 0 nor the existing file
}

TEST_F(UnPack, FileDateComesFromTheRecord) {
  // From 2044 on the date word's top bit is set: the field no longer fits a
  // signed 32-bit number and must still be taken.
  for (const int year : {2021, 2050}) {
    Package p;
    // A FAT-style date word over a time word. For 2050 the year field is 70, and 70 << 9 = 35840
    // sets bit 15 of the date half, which becomes bit 31 once it is shifted up by 16.
    const uint32_t date = (uint32_t((year - 1980) << 9 | 3 << 5 | 14) << 16) | (10 << 11 | 30 << 5 | 8);
    const std::string name = "dated" + std::to_string(year) + ".txt";
    const std::string c = fixture::Content(name, "x", date);
    // The content goes in undeflated, framed under its negated length.
    p.records.push_back(fixture::Framed(c, -static_cast<int32_t>(c.size())));
    Extract(Write("Setup.exe", p.Build()));
    // The stamp read back from the written file must equal, bit for bit, the word built here.
    EXPECT_EQ(host.FileDate(dest + "\\" + name), date) << year;
  }
}

TEST_F(UnPack, NamesThatLeaveDestDirOrNameADeviceAreRefusedAsDamage) {
  // A refused record is a file the setup would miss: the extraction stops
  // there, and the engine recorded before it is not handed on.
  const std::vector<std::string> bad = {"",        ".",         "..",       "..\\evil.txt", "../evil.txt",
                                        "sub/evil.txt", "C:evil", "a:stream", "...",          ". .",
                                        "NUL",     "con.txt",   "LPT1",     "tab\tname",     "*",
                                        "..*",     "CONIN$",    "conout$.txt", "COM0",        "lpt\xB9.log",
                                        "Com\xB2", std::string(kMaxRecordNameLength + 1, 'n')};
  // Each bad name sits between a good engine record and a good file, so the run must stop at it:
  // outcome Damaged, no engine entry, only Engine.exe in dest, and exactly one refusal line in the
  // log.
  for (const std::string& name : bad) {
    fs::remove_all(dest);
    host.log.clear();
    Package p;
    p.records = {Record("Engine.exe*", "E"), Record(name, "evil"), Record("good.txt", "good")};
    Extract(Write("Setup.exe", p.Build()));
    EXPECT_EQ(outcome, TExtractOutcome::Damaged) << name;
    EXPECT_EQ(engine, "") << name;
    EXPECT_EQ(Listing(dest), std::set<std::string>{"Engine.exe"}) << name;
    // Nothing may land beside dest either, where a name climbing out of it would put a file.
    EXPECT_EQ(Listing(root), (std::set<std::string>{"Setup.exe", "dest"})) << name;
    EXPECT_EQ(std::count_if(host.log.begin(), host.log.end(),
                            [](const std::string& l) { return l.rfind("Refused record name: ", 0) == 0; }),
              1)
        << name;
  }
  // Names close to the refused ones that must still pass: COM10 and CONIN are accepted, dots
  // inside a name are allowed, and a name of exactly kMaxRecordNameLength characters is still in
  // range.
  for (const std::string& name : {std::string("a.txt"), std::string("Setup.exe.00002"), std::string("na me"),
                                   std::string("x..y"), std::string("COM10"), std::string("CONIN"),
                                   std::string("console.txt"), std::string(kMaxRecordNameLength, 'n')})
    EXPECT_TRUE(IsSafeRecordName(name)) << name;
}

TEST_F(UnPack, EmptyDestDirStopsAfterItsMessage) {
  Package p;
  p.records.push_back(Record("Engine.exe*", "E"));
  const std::string package = Write("Setup.exe", p.Build());
  // While dest is empty the working folder is root, so any file written relative to it would show
  // up in the root listing. It is restored before the ASSERT, which would otherwise return with it
  // still changed.
  const fs::path cwd = fs::current_path();
  fs::current_path(root);
  dest.clear();
  Extract(package);
  fs::current_path(cwd);
  ASSERT_EQ(host.errors.size(), 1u);
  // Exactly one error, starting with the directory message, and no folder or file beside the
  // package.
  EXPECT_EQ(host.errors[0].rfind("<P><P>Unable to create Directory!<P><P>", 0), 0u);
  EXPECT_EQ(Listing(root), std::set<std::string>{"Setup.exe"});
  EXPECT_EQ(engine, "");
}

TEST_F(UnPack, ChecksumGatesEveryVolume) {
  Package p;
  p.records.push_back(Record("a.txt", std::string(3000, 'a')));
  std::string bytes = p.Build();
  // Flipping one bit at byte 1100 spoils the sum, and the run reports Damaged before it creates
  // dest.
  bytes[1100] ^= 1;
  Extract(Write("Bad.exe", bytes));
  EXPECT_FALSE(checksumOk);
  EXPECT_EQ(outcome, TExtractOutcome::Damaged);
  EXPECT_FALSE(fs::exists(dest));

  p.checksum = 1234;  // the test is off: changed bytes extract
  bytes = p.Build();
  Extract(Write("Off.exe", bytes));
  EXPECT_TRUE(checksumOk);
  EXPECT_TRUE(fs::exists(fs::path(dest) / "a.txt"));

  // A package file that does not exist fails the checksum and is Damaged.
  Extract((root / "Missing.exe").string());
  EXPECT_FALSE(checksumOk);
  EXPECT_EQ(outcome, TExtractOutcome::Damaged);

  // With the sum off but a wrong magic, the checksum verdict is true, yet the package is still
  // refused and w.txt is not written.
  Package wrong;
  wrong.magic = 0x12345678;
  wrong.checksum = 1234;
  wrong.records.push_back(Record("w.txt", "w"));
  Extract(Write("Wrong.exe", wrong.Build()));
  EXPECT_TRUE(checksumOk);
  EXPECT_EQ(outcome, TExtractOutcome::Damaged);
  EXPECT_FALSE(fs::exists(fs::path(dest) / "w.txt"));
}

TEST_F(UnPack, VolumesAreFollowedWithTheTextBlocksOnlyInTheFirst) {
  // The first volume may carry the .001 suffix or none; either way, .002 and .003 are found beside
  // it.
  for (const std::string& first : {std::string("setup.exe"), std::string("setup.exe.001")}) {
    fs::remove_all(dest);
    Package v1, v2, v3;
    // v3 lacks MultiVolume, so the chain ends with it, and only v1 carries the text blocks.
    v1.flags = v2.flags = MultiVolume;
    v1.records = {Record("Engine.exe*", "E"), Record("one.txt", "1")};
    v2.withBlocks = v3.withBlocks = false;
    v2.records = {Record("two.txt", "2")};
    v3.records = {Record("three.txt", "3"), Record("four.txt", "4")};
    Write(first, v1.Build());
    Write("setup.exe.002", v2.Build());
    Write("setup.exe.003", v3.Build());
    Extract((root / first).string());
    EXPECT_TRUE(checksumOk) << first;
    EXPECT_EQ(engine, "Engine.exe*");
    EXPECT_EQ(Listing(dest), (std::set<std::string>{"Engine.exe", "one.txt", "two.txt", "three.txt", "four.txt"}));
    EXPECT_EQ(Steps(), 5 + 2);  // five files and two volume changes
    // Removed so that the next pass starts from its own first volume only.
    fs::remove(root / first);
  }
}

TEST_F(UnPack, MissingOrDamagedLaterVolumes) {
  Package v1, v2;
  v1.flags = MultiVolume;
  v1.records = {Record("Engine.exe*", "E")};
  v2.withBlocks = false;
  v2.records = {Record("two.txt", "2")};
  const std::string first = Write("Setup.exe", v1.Build());
  Extract(first);  // no Setup.exe.002: the volume is not there, so no engine runs
  EXPECT_EQ(engine, "");
  EXPECT_EQ(outcome, TExtractOutcome::Cancelled);  // without a prompt the answer is "not there"
  // Files from the earlier records stay even when a later volume is missing.
  EXPECT_TRUE(fs::exists(fs::path(dest) / "Engine.exe"));

  std::string bad = v2.Build();
  // One flipped bit in .002 fails that volume's own checksum: the run turns Damaged, and two.txt
  // is never written.
  bad[1030] ^= 1;
  Write("Setup.exe.002", bad);
  Extract(first);
  EXPECT_FALSE(checksumOk);
  EXPECT_EQ(outcome, TExtractOutcome::Damaged);
  EXPECT_EQ(engine, "");
  EXPECT_FALSE(fs::exists(fs::path(dest) / "two.txt"));

  // A volume ".001" only at the very end, in that letter case, is cut off.
  EXPECT_EQ(VolumeBaseOf("a\\Setup.exe.001"), "a\\Setup.exe");
  EXPECT_EQ(VolumeBaseOf("a\\Setup.exe.001x"), "a\\Setup.exe.001x");
  EXPECT_EQ(VolumeBaseOf("Setup.EXE.001"), "Setup.EXE");
  // The number is padded to three digits and grows past them: 12 gives .012, and 1000 gives .1000.
  EXPECT_EQ(VolumeFileName("Setup.exe", 12), "Setup.exe.012");
  EXPECT_EQ(VolumeFileName("Setup.exe", 1000), "Setup.exe.1000");
}

TEST_F(UnPack, DamagedRecordsRaiseAndLeaveNoPartialFile) {
  // 3 MiB of content, deflated and cut in half, so inflating runs out of input partway through the
  // stream.
  const std::string content = fixture::Content("big.bin", std::string(3 << 20, 'q'));
  const std::string z = fixture::Deflate(content);
  const std::string cut = z.substr(0, z.size() / 2);
  Package p;
  p.records = {Record("before.txt", "b"), fixture::Framed(cut, static_cast<int32_t>(cut.size())), Record("after.txt", "a")};
  // The zlib failure leaves ExtractPackage as an EZLibError rather than as an outcome, and either
  // of two messages is accepted.
  try {
    Extract(Write("Setup.exe", p.Build()));
    ADD_FAILURE() << "no EZLibError";
  } catch (const EZLibError& e) {
    EXPECT_TRUE(std::string(e.what()) == "buffer error" || std::string(e.what()) == "data error") << e.what();
  }
  // before.txt stays; big.bin, which was partly written, is gone, and after.txt is never reached.
  EXPECT_EQ(Listing(dest), std::set<std::string>{"before.txt"});
}

TEST_F(UnPack, LengthsThatCannotBeRecordsAreDamage) {
  // None of these lengths frames the empty data that follows, while the checksum still passes, so
  // the record reader alone must call them damage and stop before never.txt.
  for (const int32_t length : {INT32_MIN, INT32_MAX, -INT32_MAX, 5000}) {
    fs::remove_all(dest);
    Package p;
    p.records = {Record("Engine.exe*", "E"), fixture::Framed("", length), Record("never.txt", "n")};
    Extract(Write("Setup.exe", p.Build()));
    EXPECT_TRUE(checksumOk);
    EXPECT_EQ(outcome, TExtractOutcome::Damaged) << length;
    EXPECT_EQ(engine, "") << length;
    EXPECT_EQ(Listing(dest), std::set<std::string>{"Engine.exe"}) << length;
  }
}

TEST_F(UnPack, PackagesThatEndBeforeTheirFileCountOrAreNoPackageAreDamage) {
  Package shortOfRecords;  // the trailer counts three records, two are there
  shortOfRecords.records = {Record("Engine.exe*", "E"), Record("one.txt", "1")};
  // The trailer claims three records where only two are built.
  shortOfRecords.filesCount = 3;
  Package complete = shortOfRecords;
  complete.filesCount = 0;
  const std::string whole = complete.Build();
  struct Case {
    const char* what;
    std::string bytes;
    TExtractOutcome outcome;
  };
  // Each case is saved as Setup.exe.001, and only the whole package completes and hands on the
  // engine entry.
  const Case cases[] = {
      {"complete", whole, TExtractOutcome::Complete},
      {"fewer records than counted", shortOfRecords.Build(), TExtractOutcome::Damaged},
      {"empty file", "", TExtractOutcome::Damaged},
      {"a few hundred bytes", whole.substr(0, 300), TExtractOutcome::Damaged},
      {"cut before the trailer", whole.substr(0, whole.size() - 80), TExtractOutcome::Damaged},
  };
  for (const Case& c : cases) {
    fs::remove_all(dest);
    Extract(Write("Setup.exe.001", c.bytes));
    EXPECT_EQ(outcome, c.outcome) << c.what;
    EXPECT_EQ(engine, c.outcome == TExtractOutcome::Complete ? "Engine.exe*" : "") << c.what;
  }
}

TEST_F(UnPack, ARecordCutShortByAnEmptyReadIsDamageAndLeavesNoPartialFile) {
  // The package file shrinks while a stored record streams in: the next
  // read delivers nothing, and the record must not be taken as complete.
  Package p;
  p.records = {Record("Engine.exe*", "E"), Record("big.bin", std::string(1 << 20, 'b'), true)};
  const std::string package = Write("Setup.exe", p.Build());
  const uint64_t cut = fs::file_size(package) / 2;
  // Runs on each pump: once big.bin exists, the package is cut to half its size, so the next read
  // of the stored record returns nothing.
  host.onPump = [&] {
    if (fs::exists(fs::path(dest) / "big.bin") && fs::file_size(package) > cut) fs::resize_file(package, cut);
  };
  Extract(package);
  // Cleared before the checks, because the callback refers to locals of this test.
  host.onPump = nullptr;
  EXPECT_EQ(outcome, TExtractOutcome::Damaged);
  EXPECT_EQ(engine, "");
  EXPECT_EQ(Listing(dest), std::set<std::string>{"Engine.exe"});
}

TEST_F(UnPack, ReadChunkedStopsWhenTheFileEnds) {
  const std::string path = Write("short.bin", std::string(100000, 's'));
  InputFile in(path);
  std::vector<uint8_t> buffer(300000);
  int pumps = 0;
  // The file holds 100000 bytes against 300000 asked for: reads of 65536 and 34464 bytes, then an
  // empty one, each with a pump, and -1 for the early end.
  EXPECT_EQ(ReadChunked(in, buffer.data(), 300000, [&pumps] { ++pumps; }), -1);
  EXPECT_EQ(pumps, 3);  // 65536, 34464, then the empty read
  EXPECT_EQ(buffer[99999], 's');
  InputFile again(path);
  // Asked for exactly the file's size, the read returns it whole, and a null pump is accepted.
  EXPECT_EQ(ReadChunked(again, buffer.data(), 100000, nullptr), 100000);
}

TEST_F(UnPack, AgentCopyOfASignedPackageNamesNoSignature) {
  Package p;
  p.records = {Record("Engine.exe*", "E")};
  const std::string built = p.Build();
  const std::string signed_ = fixture::SignedLikeByATool(built);
  // The same file unsigned: no certificate-table entry.
  std::string unsigned_ = signed_.substr(0, built.size());
  std::memset(&unsigned_[0x118 + 112 + 32], 0, 8);
  // The agent copy made from the unsigned file becomes the expected result for the signed one.
  Extract(Write("Unsigned.exe", unsigned_), "Agent.exe");
  const std::string expected = fixture::ReadFile(fs::path(dest) / "Agent.exe");
  fs::remove_all(dest);
  Extract(Write("Setup.exe", signed_), "Agent.exe");
  EXPECT_EQ(outcome, TExtractOutcome::Complete) << "signing changes nothing the launcher reads";
  EXPECT_EQ(fixture::ReadFile(fs::path(dest) / "Agent.exe"), expected);
}

TEST_F(UnPack, AgentCopyIsTheImageAndBlocksWithTheAgentsTrailer) {
  Package p;
  p.records = {Record("Engine.exe*", "E"), Record("data.txt", std::string(5000, 'd'))};
  const std::string bytes = p.Build();
  // An agent path with a folder part still yields dest\Agent.exe.
  Extract(Write("Setup.exe", bytes), "Folder\\Agent.exe");
  const std::string agent = fixture::ReadFile(fs::path(dest) / "Agent.exe");
  const size_t payloadStart = 1024 + 4 + 0 + 4 + std::string("|http:|.info|Agent.exe||0|").size();
  // The copy is the package's bytes up to payloadStart, followed by one 74-byte trailer.
  ASSERT_EQ(agent.size(), payloadStart + 74);
  std::string image = bytes.substr(0, payloadStart);
  // The four bytes at 0xFC are zero in the copy, so the expected image zeroes them too.
  std::memset(&image[0xFC], 0, 4);
  EXPECT_EQ(agent.substr(0, payloadStart), image);
  TStubTrailer t, original;
  std::memcpy(&t, agent.data() + payloadStart, 74);
  std::memcpy(&original, bytes.data() + bytes.size() - 74, 74);
  const uint32_t length = t.RecordLength, sum = t.Checksum, sumBefore = original.Checksum;
  const uint32_t count = t.FilesCount, countBefore = original.FilesCount;
  // The new trailer marks the copy with AutoUpdateProg 1 and a record length of 74, and it keeps
  // the checksum and the file count of the package's own trailer.
  EXPECT_EQ(t.AutoUpdateProg, 1);
  EXPECT_EQ(length, 74u);
  EXPECT_EQ(sum, sumBefore);
  EXPECT_EQ(count, countBefore);
  EXPECT_NE(std::find_if(host.log.begin(), host.log.end(),
                         [](const std::string& l) { return l.find(" New AU-Agent: ") != std::string::npos; }),
            host.log.end());

  fs::remove_all(dest);
  // From a package named Setup.bin, no agent copy is written.
  Extract(Write("Setup.bin", bytes), "Agent.exe");
  EXPECT_FALSE(fs::exists(fs::path(dest) / "Agent.exe"));
}

TEST_F(UnPack, SaveFailuresAreCountedAndShownOnceWithTheContentLength) {
  // A file stands where dest should be, so saving one.txt fails.
  fixture::WriteFile(dest, "a file where the folder should be");
  Package p;
  p.records = {Record("one.txt", std::string(12345, '1')), Record("two.txt", "22")};
  // SaveFailureCount carries over across tests, so the message is expected only when no earlier
  // failure has been counted.
  const int before = SaveFailureCount();
  Extract(Write("Setup.exe", p.Build()));
  EXPECT_EQ(outcome, TExtractOutcome::SaveFailed);
  EXPECT_EQ(SaveFailureCount(), before + 1);  // the first failure ends the extraction
  EXPECT_EQ(host.errors.size(), before == 0 ? 1u : 0u);
  if (before == 0) {
    EXPECT_EQ(host.errors[0].rfind(dest + "\\one.txt<P><P>Unable to save Extracted File!<P><P>", 0), 0u);
    EXPECT_NE(host.errors[0].find("<P>  Data Size: <T>12345 Bytes<P>  File Size:  <T>0 Bytes<P>  Bytes Free: <T>"),
              std::string::npos);
  }
  // SaveFailureDetails puts its size lines right after the host's last error text, so they are
  // found at exactly that length.
  EXPECT_EQ(SaveFailureDetails(host, dest, 7).find("<P>  Data Size: <T>7 Bytes<P>  File Size:  <T>"),
            host.LastErrorText().size());
}

namespace {

// Counts what would be written instead of writing it.
class CountingHost : public TPortableExtractHost {
 public:
  // Output that only adds each write's size to the host and tracks the largest single write.
  class Out : public TOutputFile {
   public:
    explicit Out(CountingHost& h) : h_(h) {}
    bool Write(const void*, size_t n) override {
      h_.written += n;
      h_.largestWrite = std::max(h_.largestWrite, n);
      return true;
    }
    bool Close(uint32_t) override { return true; }

   private:
    CountingHost& h_;
  };
  // Every output is reported as a new file.
  std::unique_ptr<TOutputFile> OpenOutput(const std::string&, bool, bool& existed) override {
    existed = false;
    return std::make_unique<Out>(*this);
  }
  // Extracts with no agent, an empty prompt and no progress handling; only the write counters
  // matter.
  void Extract(const std::string& package, const std::string& dest) {
    bool ok = false;
    std::string entry;
    ExtractPackage(*this, package, dest, "", ok, [](int, int64_t, int64_t, int64_t, int64_t, const std::string&) {},
                   TVolumePrompt{}, false, entry);
  }
  uint64_t written = 0;
  size_t largestWrite = 0;
};

}  // namespace

namespace {

// A disk that fills up after a number of bytes.
class FullDiskHost : public TPortableExtractHost {
 public:
  class Out : public TOutputFile {
   public:
    // room_ refers to the host's counter, so every file opened draws on the same space.
    explicit Out(uint64_t& room) : room_(room) {}
    bool Write(const void*, size_t n) override {
      // A write larger than what is left fails with errno set to ENOSPC, which the extraction
      // turns into NoSpace.
      if (n > room_) {
        errno = ENOSPC;
        return false;
      }
      room_ -= n;
      return true;
    }
    bool Close(uint32_t) override { return true; }

   private:
    uint64_t& room_;
  };
  std::unique_ptr<TOutputFile> OpenOutput(const std::string& path, bool, bool& existed) override {
    existed = false;
    opened.push_back(FileNamePart(path));
    return std::make_unique<Out>(room);
  }
  // With no separator, find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is
  // returned.
  static std::string FileNamePart(const std::string& path) { return path.substr(path.find_last_of("\\/") + 1); }
  uint64_t room = 0;
  std::vector<std::string> opened;
};

}  // namespace

TEST_F(UnPack, AFullDiskEndsTheExtractionAsNoSpace) {
  Package p;
  p.records = {Record("Engine.exe*", "E"), Record("big.bin", std::string(300000, 'b')), Record("after.txt", "a")};
  const std::string package = Write("Setup.exe", p.Build());
  FullDiskHost full;
  // 100000 bytes of room: the one-byte Engine.exe fits, the 300000-byte big.bin does not, and
  // after.txt is never opened.
  full.room = 100000;
  bool ok = false;
  std::string entry;
  const TExtractOutcome result =
      ExtractPackage(full, package, dest, "", ok, [](int, int64_t, int64_t, int64_t, int64_t, const std::string&) {},
                     TVolumePrompt{}, false, entry);
  EXPECT_EQ(result, TExtractOutcome::NoSpace);
  EXPECT_EQ(entry, "");
  EXPECT_EQ(full.opened, (std::vector<std::string>{"Engine.exe", "big.bin"}));
}

TEST_F(UnPack, BombRecordStreamsInBoundedChunksWithMessagesBetween) {
  // 128 MiB of zeros in one record of about 128 KiB.
  const uint64_t size = uint64_t{128} << 20;
  // Builds the record's deflate stream piece by piece at level 9, so the 128 MiB never sit in
  // memory at once.
  z_stream z{};
  deflateInit(&z, 9);
  std::string head = fixture::Content("bomb.bin", "");
  std::string out(1 << 20, '\0'), stream;
  std::vector<char> zeros(1 << 20, 0);
  auto put = [&](const char* data, size_t n, int flush) {
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    z.avail_in = static_cast<uInt>(n);
    // deflate is called again for as long as it fills the whole 1 MiB output buffer, since a full
    // buffer may mean more output is waiting.
    do {
      z.next_out = reinterpret_cast<Bytef*>(&out[0]);
      z.avail_out = static_cast<uInt>(out.size());
      deflate(&z, flush);
      stream.append(out.data(), out.size() - z.avail_out);
    } while (z.avail_out == 0);
  };
  // The content header goes first, then 128 calls with 1 MiB of zeros each, then Z_FINISH to close
  // the stream.
  put(head.data(), head.size(), Z_NO_FLUSH);
  for (uint64_t i = 0; i < size / zeros.size(); ++i) put(zeros.data(), zeros.size(), Z_NO_FLUSH);
  put(nullptr, 0, Z_FINISH);
  deflateEnd(&z);
  Package p;
  p.records = {fixture::Framed(stream, static_cast<int32_t>(stream.size()))};
  const std::string package = Write("Setup.exe", p.Build());

  CountingHost counting;
  counting.Extract(package, dest);
  // Exactly the zeros are written, so the header does not count as file data.
  EXPECT_EQ(counting.written, size);
  // No single write exceeds 1 MiB, however large the record.
  EXPECT_LE(counting.largestWrite, size_t{1} << 20);
  EXPECT_GE(counting.pumps, size >> 20);  // at least one pump per megabyte inflated
}

TEST_F(UnPack, RecordsOnBothSidesOfTheWholeRecordBoundExtractInBoundedWrites) {
  // A builder's piece (5 MiB, decoded whole) and a record whose compressed
  // data alone passes the bound (streamed through zlib); random bytes, so
  // neither shrinks.
  std::mt19937 rng(11);
  Package p;
  std::vector<std::string> bytes;
  // 5 MiB, and the whole-record bound plus 1 MiB, so the two records fall on either side of that
  // bound.
  for (const size_t size : {size_t{5} << 20, FastInflateLimit + (size_t{1} << 20)}) {
    std::string b(size, '\0');
    // Four random bytes at a time; std::min makes the last step copy only what remains.
    for (size_t i = 0; i < size; i += 4) {
      const uint32_t r = rng();
      std::memcpy(&b[i], &r, std::min<size_t>(4, size - i));
    }
    bytes.push_back(b);
    p.records.push_back(Record("piece" + std::to_string(bytes.size()) + ".bin", b));
  }
  const std::string package = Write("Setup.exe", p.Build());

  CountingHost counting;
  counting.Extract(package, dest);
  EXPECT_EQ(counting.written, bytes[0].size() + bytes[1].size());
  EXPECT_LE(counting.largestWrite, size_t{1} << 20);
  EXPECT_GE(counting.pumps, (bytes[0].size() + bytes[1].size()) >> 16);  // one per 64 KiB read at least

  // The fixture's own host then writes the records for real, so their contents can be compared.
  Extract(package);
  // Compared as a whole: a listing of the difference of megabytes would be no help.
  EXPECT_TRUE(fixture::ReadFile(fs::path(dest) / "piece1.bin") == bytes[0]);
  EXPECT_TRUE(fixture::ReadFile(fs::path(dest) / "piece2.bin") == bytes[1]);
}
