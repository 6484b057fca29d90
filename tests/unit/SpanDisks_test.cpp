#include "package/SpanDisks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "package/SetupRun.h"
#include "package/UnPackHost.h"
#include "stub/CommandLine.h"
#include "stub/Switches.h"
#include "tests/unit/PackageFixture.h"
#include "tests/unit/TestTempDir.h"

namespace fs = std::filesystem;
using fixture::Package;
using fixture::Record;

namespace {

// --- the span copy's command line ----------------------------------------------------------

TEST(SpanCopy, CommandLineCarriesTheSpanSwitchesAndQuotesABlankPath) {
  const std::string launcher = "D:\\Disk Set\\Setup.exe";
  const std::string spanSwitches =
      "/SpanCdLvl=2 /SpanDiskFName1=\"D:\\Disk Set\\Setup.exe.001\" /OriginExe=\"D:\\Disk Set\\Setup.exe\"";
  const struct {
    std::string folder, params, copy, line;
  } cases[] = {
      {"C:\\Temp\\SETUP_7", "", "C:\\Temp\\SETUP_7\\Y_Setup.exe", "C:\\Temp\\SETUP_7\\Y_Setup.exe " + spanSwitches},
      {"C:\\Ann Lee\\Temp\\SETUP_7\\", "/hide", "C:\\Ann Lee\\Temp\\SETUP_7\\Y_Setup.exe",
       "\"C:\\Ann Lee\\Temp\\SETUP_7\\Y_Setup.exe\" /hide " + spanSwitches},
      // Span switches given by hand would make the copy relaunch itself again
      // or read another package: they give way to the starter's own.
      {"C:\\T", "/spancdlvl=1 /hide /SpanDiskFName1=\"E:\\Other.exe.001\" /x=a b",
       "C:\\T\\Y_Setup.exe", "C:\\T\\Y_Setup.exe /hide /x=a b " + spanSwitches},
      {"C:\\T", "/MySpanCdLvl=1", "C:\\T\\Y_Setup.exe", "C:\\T\\Y_Setup.exe /MySpanCdLvl=1 " + spanSwitches},
  };
  for (const auto& c : cases) {
    const std::string copy = SpanCopyPath(c.folder, launcher);
    EXPECT_EQ(copy, c.copy);
    EXPECT_EQ(SpanCopyCommandLine(copy, SpanCopyParameters(c.params, launcher)), c.line) << c.params;
  }
}

TEST(SpanCopy, TheCopyReadsWhatTheStarterWrote) {
  const std::string launcher = "D:\\Disk Set\\Setup.exe";
  const std::string copy = SpanCopyPath("C:\\Ann Lee\\Temp\\SETUP_7", launcher);
  SetProcessCommandLine(SpanCopyCommandLine(copy, SpanCopyParameters("/hide", launcher)), copy);
  EXPECT_EQ(GetIntSwitch(Switches::SpanCdLvl, 1), 2);
  EXPECT_EQ(GetSwitch(Switches::SpanDiskFName1, ""), "D:\\Disk Set\\Setup.exe.001");
  EXPECT_EQ(GetSwitch(Switches::OriginExe, ""), launcher);
  EXPECT_TRUE(HasFlag(Switches::Hide));
  // And the engine it starts sees neither span switch, and the starter as origin.
  EngineCommandInputs in;
  in.tempDir = "C:\\Ann Lee\\Temp\\SETUP_7";
  in.engineEntry = "Engine.exe*";
  in.extraParameters = GetParams();
  in.threadToken = "_9";
  in.ownExePath = copy;
  EXPECT_EQ(BuildEngineCommandLine(in),
            "\"C:\\Ann Lee\\Temp\\SETUP_7\\Engine.exe\" /hide /OriginExe=\"D:\\Disk Set\\Setup.exe\" /TH_ID=_9");
  SetProcessCommandLine("", "");
}

TEST(SpanCopy, DiskPromptNamesTheVolumeInBold) {
  EXPECT_EQ(DiskPromptText(SetupText::DiskPrompt, 3), "Please insert <B>DISK #3</B> and press OK to continue");
  EXPECT_EQ(DiskPromptText("<disk_num> of <Disk_Num>", 1000), "1000 of 1000");
  EXPECT_EQ(DiskPromptText("Next disk, please", 2), "Next disk, please");
}

// --- the volume change inside the extraction -------------------------------------------------

// The extraction's surroundings with a person at the prompt: every prompt
// runs the next scripted answer (which may first put a file in place).
class PromptHost : public TPortableExtractHost {
 public:
  void RefuseAutoPlay() override { ++autoPlayRefused; }
  void EjectMedia(const std::string& path) override { ejected.push_back(path); }
  bool AskForDisk(const std::string& text, const TVolumePrompt& prompt) override {
    prompts.push_back(text);
    EXPECT_EQ(prompt.caption, "Attention");
    if (answers.empty()) {
      ADD_FAILURE() << "unexpected prompt: " << text;
      return false;
    }
    const auto answer = answers.front();
    answers.erase(answers.begin());
    return answer();
  }

  std::vector<std::function<bool()>> answers;
  std::vector<std::string> prompts;
  std::vector<std::string> ejected;
  int autoPlayRefused = 0;
};

class SpanVolumes : public ::testing::Test {
 protected:
  // A set of `count` volumes Setup.exe.001 ...; volume k holds file k.txt
  // (volume 1 also the engine). Returns the bytes of each, by number.
  std::vector<std::string> MakeSet(int count, char letters = 'S') {
    std::vector<std::string> out(count + 1);
    for (int k = 1; k <= count; ++k) {
      Package p;
      p.flags = static_cast<uint8_t>((k < count ? MultiVolume : 0) | VolumeSetLetters);
      p.withBlocks = k == 1;
      if (k == 1) p.records.push_back(Record("Engine.exe*", "E"));
      p.records.push_back(Record(std::to_string(k) + ".txt", std::string(100 * k, static_cast<char>('a' + k % 26))));
      out[k] = WithLetters(p.Build(), letters);
      fixture::WriteFile(VolumePath(k), out[k]);
    }
    return out;
  }

  // The letters at 0x90 lie outside the summed region: a set is renamed
  // without touching its checksums.
  static std::string WithLetters(std::string bytes, char letter) {
    std::fill(bytes.begin() + LettersOffset, bytes.begin() + LettersOffset + LettersCount, letter);
    return bytes;
  }

  std::string VolumePath(int k) const { return VolumeFileName((dir.Path() / "Setup.exe").string(), k); }

  void Extract(bool force = false) {
    steps = 0;
    ExtractPackage(host, VolumePath(1), dest.string(), "", checksumOk,
                   [this](int kind, int64_t, int64_t, int64_t, int64_t, const std::string&) { steps += kind == 1; },
                   TVolumePrompt{SetupText::DiskPrompt, "Attention", SetupText::BtnText, 0}, force, engine);
  }

  std::set<std::string> Extracted() const {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dest, ec)) names.insert(e.path().filename().string());
    return names;
  }

  static std::set<std::string> Files(int count) {
    std::set<std::string> names{"Engine.exe"};
    for (int k = 1; k <= count; ++k) names.insert(std::to_string(k) + ".txt");
    return names;
  }

  std::function<bool()> Ok(std::function<void()> before = {}) {
    return [before] {
      if (before) before();
      return true;
    };
  }
  static bool Cancel() { return false; }

  TestTempDir dir{"stub_span"};
  fs::path dest = dir.Path() / "dest";
  PromptHost host;
  bool checksumOk = false;
  std::string engine;
  int steps = 0;
};

TEST_F(SpanVolumes, AllVolumesInPlaceAreReadWithoutAPrompt) {
  // Twelve volumes: the names run on from .009 to .010, .011 and .012.
  MakeSet(12);
  Extract();
  EXPECT_TRUE(host.prompts.empty());
  EXPECT_TRUE(host.ejected.empty());
  EXPECT_EQ(host.autoPlayRefused, 11);
  EXPECT_TRUE(checksumOk);
  EXPECT_EQ(engine, "Engine.exe*");
  EXPECT_EQ(Extracted(), Files(12));
  EXPECT_EQ(steps, 13 + 11);  // one per file, one per volume change
}

TEST_F(SpanVolumes, MissingVolumeIsAskedForUntilItIsThereThenTheRunGoesOn) {
  const std::vector<std::string> set = MakeSet(3);
  fs::remove(VolumePath(3));
  host.answers = {Ok(), Ok([&] { fixture::WriteFile(VolumePath(3), set[3]); })};
  Extract();
  EXPECT_EQ(host.prompts, std::vector<std::string>(2, "Please insert <B>DISK #3</B> and press OK to continue"));
  EXPECT_EQ(host.ejected, std::vector<std::string>{VolumePath(3)});  // once, before the first prompt
  EXPECT_EQ(host.waitedMs, 2 * 500u + 500u);                       // after each answer, and at the end
  EXPECT_EQ(engine, "Engine.exe*");
  EXPECT_EQ(Extracted(), Files(3));
  EXPECT_EQ(steps, 4 + 2);
}

TEST_F(SpanVolumes, CancelEndsWithoutEngineAndWithoutAnError) {
  MakeSet(3);
  fs::remove(VolumePath(3));
  host.answers = {Ok(), Cancel};
  Extract();
  EXPECT_EQ(host.prompts.size(), 2u);
  EXPECT_EQ(engine, "");
  EXPECT_TRUE(checksumOk);  // the volumes read were whole: no checksum error follows
  EXPECT_TRUE(host.errors.empty());
  EXPECT_EQ(Extracted(), (std::set<std::string>{"Engine.exe", "1.txt", "2.txt"}));
  EXPECT_EQ(steps, 3 + 2);  // the cancelled change still moves the bar
}

TEST_F(SpanVolumes, ForcedPromptAsksForEveryVolumeAndEjectsEachTime) {
  MakeSet(3);
  host.answers = {Ok(), Ok()};
  Extract(true);
  EXPECT_EQ(host.prompts, (std::vector<std::string>{"Please insert <B>DISK #2</B> and press OK to continue",
                                                    "Please insert <B>DISK #3</B> and press OK to continue"}));
  EXPECT_EQ(host.ejected, (std::vector<std::string>{VolumePath(2), VolumePath(3)}));
  EXPECT_EQ(Extracted(), Files(3));
}

TEST_F(SpanVolumes, ADiskOfAnotherSetOrNoPackageIsRefusedAndEjected) {
  const std::vector<std::string> set = MakeSet(3);
  const std::string foreign = WithLetters(set[2], 'F');  // the same bytes, another build's letters
  fixture::WriteFile(VolumePath(2), foreign);
  host.answers = {
      Ok(),  // still the other set's disk
      Ok([&] { fixture::WriteFile(VolumePath(2), std::string(4096, 'x')); }),  // no package at all
      Ok([&] { fixture::WriteFile(VolumePath(2), set[2]); }),
  };
  Extract();
  EXPECT_EQ(host.prompts, std::vector<std::string>(3, "Please insert <B>DISK #2</B> and press OK to continue"));
  EXPECT_EQ(host.ejected, std::vector<std::string>(3, VolumePath(2)));  // first, then each wrong disk
  const auto refused = std::count(host.log.begin(), host.log.end(), "Not a volume of this set: " + VolumePath(2));
  EXPECT_EQ(refused, 3);
  EXPECT_EQ(engine, "Engine.exe*");
  EXPECT_EQ(Extracted(), Files(3));
}

TEST_F(SpanVolumes, SetIdentityIsTheLettersOfAPackage) {
  const std::vector<std::string> set = MakeSet(2);
  const std::string id = VolumeSetId(VolumePath(1));
  EXPECT_EQ(id, std::string(LettersCount, 'S'));
  EXPECT_TRUE(IsVolumeOfSet(VolumePath(2), id));
  EXPECT_FALSE(IsVolumeOfSet(VolumePath(2), std::string(LettersCount, 'T')));
  EXPECT_FALSE(IsVolumeOfSet(VolumePath(7), id));
  // The letters alone do not make a volume: the trailer must be a package's.
  std::string broken = set[2];
  broken[broken.size() - 74 + 12] ^= 1;
  fixture::WriteFile(VolumePath(2), broken);
  EXPECT_FALSE(IsVolumeOfSet(VolumePath(2), id));
  EXPECT_FALSE(IsVolumeOfSet(VolumePath(2), ""));
  fixture::WriteFile(VolumePath(2), set[2].substr(0, 0xA0));
  EXPECT_FALSE(IsVolumeOfSet(VolumePath(2), ""));
}

TEST_F(SpanVolumes, SetsWhoseBuilderDoesNotMarkThemAreHeldToThePackageTestAlone) {
  // Another builder's set: fresh letters in every volume, no VolumeSetLetters.
  Package v1, v2;
  v1.flags = MultiVolume;
  v1.records = {Record("Engine.exe*", "E")};
  v2.withBlocks = false;
  v2.records = {Record("2.txt", "2")};
  fixture::WriteFile(VolumePath(1), WithLetters(v1.Build(), 'A'));
  fixture::WriteFile(VolumePath(2), WithLetters(v2.Build(), 'B'));
  EXPECT_EQ(VolumeSetId(VolumePath(1)), "");
  Extract();
  EXPECT_TRUE(host.prompts.empty());
  EXPECT_EQ(Extracted(), (std::set<std::string>{"Engine.exe", "2.txt"}));

  fixture::WriteFile(VolumePath(2), std::string(4096, 'x'));  // still, no package is no volume
  fs::remove_all(dest);
  host.answers = {Cancel};
  Extract();
  EXPECT_EQ(host.prompts.size(), 1u);
  EXPECT_EQ(engine, "");
}

TEST_F(SpanVolumes, TheCopyAsksForAFirstVolumeThatIsMissingOrOfAnotherBuild) {
  const std::vector<std::string> set = MakeSet(2);
  // The copy's own file: the same letters as its set, no payload.
  const std::string launcher = (dir.Path() / "Y_Setup.exe").string();
  fixture::WriteFile(launcher, set[1]);
  const std::string disk1 = "Please insert <B>DISK #1</B> and press OK to continue";
  const struct {
    const char* what;
    std::string first;  // what lies at .001 ("": nothing)
    int prompts;        // before the right volume is in (then OK), or -1: Cancel at the first
    bool goesOn;
  } cases[] = {
      {"its own first volume", set[1], 0, true},
      {"missing, then put in", "", 1, true},
      {"another build's, then the right one", WithLetters(set[1], 'F'), 1, true},
      {"another build's, then Cancel", WithLetters(set[1], 'F'), -1, false},
      {"an unmarked volume is not checked", Package().Build(), 0, true},
      {"no package: the extraction reports it", std::string(4096, 'x'), 0, true},
  };
  for (const auto& c : cases) {
    host = PromptHost();
    fs::remove(VolumePath(1));
    if (!c.first.empty()) fixture::WriteFile(VolumePath(1), c.first);
    if (c.prompts < 0)
      host.answers = {Cancel};
    else if (c.prompts > 0)
      host.answers = {Ok([&] { fixture::WriteFile(VolumePath(1), set[1]); })};
    const bool goesOn = ChangeToFirstVolume(host, VolumePath(1), launcher,
                                            TVolumePrompt{SetupText::DiskPrompt, "Attention", SetupText::BtnText, 0});
    EXPECT_EQ(goesOn, c.goesOn) << c.what;
    EXPECT_EQ(host.prompts, std::vector<std::string>(c.prompts == 0 ? 0 : 1, disk1)) << c.what;
    EXPECT_EQ(host.ejected.size(), c.prompts == 0 ? 0u : 1u) << c.what;
  }
}

}  // namespace
