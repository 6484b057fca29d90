// stubpack: builds a setup package from the launcher, a folder of files and
// the package options. Exit code 0 on success, 2 on bad input (one line on
// standard error, no output file left behind).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "common/Crypto.h"
#include "tools/stubpack/InfoSigning.h"
#include "tools/stubpack/PackageBuilder.h"

namespace {

// Printed whole by --help; as a raw string it keeps the backslash and quotes in the option notes
// exactly as they appear.
const char kHelp[] = R"(usage: stubpack --stub Stub.exe --files DIR --engine NAME --out Setup.exe [options]
       stubpack --stub Stub.exe --web-launcher Setup.exe --setup-url URL --out WebSetup.exe [options]
       stubpack --make-key Product.key
       stubpack --sign-info Product.info --key Product.key [--update-file Update.exe] [--news-file News.txt]
       stubpack --verify-info Product.info --info-key Product.key.pub

Writes a setup package: the launcher image, the language, configuration and
(version 3) web-setup blocks, one zlib record per file of DIR (the engine
first, files above the piece size split into NAME, NAME.00002, ...), and the
74-byte trailer with the checksum and the nine space entries; with
--volume-size, a set of volume files instead; with --disk-size, a set for
removable disks. The second form writes a web launcher: a small file that
downloads Setup.exe from URL, checks that it belongs to the same build and
runs it. The last three make the key pair that signs info files, sign an
info file and check one (below).
Options take their value as --name VALUE or --name=VALUE.

Input and output:
  --stub FILE            launcher image (Stub.exe, image header at 0x100)
  --files DIR            folder whose files become the payload (no subfolders;
                         names must not hold | * \ /)
  --engine NAME          file of DIR that the launcher starts after extraction
  --engine-params TEXT   parameters for the engine, stored after its '*'
  --out FILE             package to write
  --language FILE        language file (below); without it the block is empty
  --no-payload           write no payload records (an agent-style file)

Configuration block:
  --update-url TEXT      field 0, where the agent looks for updates (http:)
  --info-file NAME       field 1, the update information file (.info)
  --agent-exe NAME       field 2, the auto-update agent's file name (.exe)
  --update-token TEXT    field 3, the product's update token, stored scrambled
  --update-token-raw     store --update-token as given, not scrambled
  --hide-setup           field 4 = 1: the setup runs hidden, as with /hide
  --info-key FILE        field 5: the public key of FILE (Product.key.pub or
                         Product.key): the agent then takes only info files
                         signed with its private key, and only the update
                         and news files whose SHA-256 they name

Web-setup block (written when --version is 3 or more):
  --setup-url URL        web folder of the setup file
  --setup-file NAME      file name of the setup file
  --always-download      always download, never use a file beside the launcher
  --setup-token TEXT     token of the setup file, stored scrambled
  --setup-token-raw      store --setup-token as given
  --setup-size N         size of the setup file in bytes
  --setup-hash HEX       field 5: the setup file's SHA-256 (64 hex digits);
                         the launcher runs no other file

Web launcher (one command, from the setup package it fetches):
  --web-launcher FILE    write a web launcher for the setup package FILE
                         (built with --version 3 and --setup-token). Its
                         token, size and SHA-256 are read from FILE (so
                         sign FILE before, never after), its file name
                         is FILE's unless --setup-file names another; the
                         language block (unless --language is given), the
                         configuration block, the agent-copy byte and the
                         agent-log flag are FILE's. Needs --setup-url (the
                         folder FILE is served from); takes --setup-file,
                         --always-download, --confirm-download,
                         --write-agent-copy, --language, --seed; no payload.
                         Put FILE at URL/NAME; a copy of it beside the
                         launcher is used in place of the download unless
                         --always-download is given
  --no-setup-hash        leave the SHA-256 out: the launcher then runs any
                         setup file with the token, as launchers before it

Trailer:
  --version N            format version (2; 3 adds the web-setup block)
  --announce-temp-drive  flag bit 0: tell the user the temporary drive first
  --multi-volume         flag bit 1: the payload continues in volume files
  --span-disks           flag bit 2: the package spans removable disks
  --show-activity-bar    flag bit 3: show the cycling activity bar
  --agent-log            flag bit 4: an agent writes its log file
  --flags N              the whole flag byte (combines with the bits above)
  --web-setup[=N]        byte +66 (default 1): download the setup file
  --confirm-download[=N] byte +67: ask before the web download
  --write-agent-copy[=N] byte +68: write an agent copy into the temp folder
  --auto-update-prog[=N] byte +69: this file is the auto-update agent
  --reserved0 N          byte +0 (1)
  --reserved64 N         byte +64 (0)
  --trailer-length N     write an older, shorter trailer of N bytes (24..74)
  --checksum N           store N instead of the computed checksum (1234: off)
  --reserve-space N      bytes added to every space entry

Records and reproducibility:
  --stored               write records uncompressed (negative length)
  --level N              zlib level 0..9 (1)
  --piece-size N         split files above N bytes (5242880)
  --no-recorded-size     leave the size words at 0xF8/0xFC zero
  --volume-size N        split the package into volumes of at most N bytes
                         (a record is never cut; a volume holds at least
                         one): FILE, FILE.002, FILE.003, ..., each a package
                         with its own trailer and checksum, the multi-volume
                         flag set on all but the last; all carry the same
                         letters at 0x90 and flag bit 5, which says so
  --numbered-first-volume  name the first volume FILE.001 too (the volumes
                         of a disk-spanning launcher)
  --disk-size N          a set for removable disks of N bytes in one go:
                         FILE is the small launcher for the first disk (the
                         text blocks and option bytes, the span-disks flag,
                         no payload), FILE.001, FILE.002, ... the volumes, the
                         first one sharing its disk with FILE. The user starts
                         FILE; it runs from a copy on the hard disk and asks
                         for each disk in turn
  --seed N               fixed seed: same inputs give the same package bytes
  --help                 this text

Signed updates:
  --make-key FILE        make an ECDSA P-256 key pair: FILE holds the private
                         key (keep it secret; it is never overwritten),
                         FILE.pub the public one for --info-key
  --sign-info FILE       sign the info file FILE with --key: writes FILE.sig
                         (64 bytes r||s over the SHA-256 of FILE). With
                         --update-file (--news-file) the file's name (unless
                         FILE names it), size and SHA-256 go into FILE first
  --key FILE             the private key file that signs
  --update-file FILE     the update package the info file offers; it must
                         carry a public key (--info-key), or the agent it
                         installs would take unsigned info files
  --news-file FILE       the news file the info file offers
  --verify-info FILE     check FILE.sig with --info-key, and the SHA-256 of
                         the file FILE offers when it lies beside FILE

Language file: lines "[Language]" start an entry (English, Spanish,
Portuguese(Brazil), ...); each following "key=value" line is one text of it
(s0 ... s12, BtnText, Attention, Confirm, Error, Charset, FontSize, FontName),
the value taken as written, markup included. Lines starting with # or ; and
blank lines are ignored. Characters 1 and 2 are not allowed.
)";

// Every command-line mistake ends here with one line on standard error and exit code 2, the same
// code the catch blocks return for a BuildError. std::exit returns to no caller, so a call inside
// a try block is never turned into a catch.
[[noreturn]] void Usage(const std::string& why) {
  std::fprintf(stderr, "stubpack: error: %s (see --help)\n", why.c_str());
  std::exit(2);
}

// Parses an option's number and accepts it only if it is whole and at most max. Base 0 lets
// strtoull read decimal, 0x-prefixed hex and 0-prefixed octal: "0x1000" gives 4096 and "010" gives
// 8. It rejects empty text, trailing characters ("12k"), out-of-range values and text starting
// with '-'.
uint64_t Number(const std::string& name, const std::string& text, uint64_t max) {
  char* end = nullptr;
  // strtoull sets errno only on failure, so a stale ERANGE from earlier code would otherwise
  // reject a valid number.
  errno = 0;
  const unsigned long long v = std::strtoull(text.c_str(), &end, 0);
  // The '-' test is needed because strtoull accepts a sign and negates the result: "-1" would come
  // back as the largest unsigned value and pass whenever max is UINT64_MAX.
  if (text.empty() || *end || errno || v > max || text[0] == '-')
    Usage("--" + name + " needs a number up to " + std::to_string(max) + ", not '" + text + "'");
  return v;
}

}  // namespace

namespace {

// The commands around signed updates, which build no package.
int RunSigningCommand(const std::map<std::string, std::string>& values, const std::set<std::string>& given) {
  // Gives an empty string for a name not in the map, so the checks below test for emptiness and
  // never need a separate presence test.
  auto value = [&values](const char* name) {
    const auto v = values.find(name);
    return v == values.end() ? std::string() : v->second;
  };
  // The only options that may come with a signing command. Anything else, such as --stub with
  // --make-key, stops the run before any file is touched.
  const std::set<std::string> allowed = {"make-key", "sign-info", "key", "update-file", "news-file", "verify-info",
                                         "info-key"};
  for (const std::string& name : given)
    if (!allowed.count(name)) Usage("--" + name + " does not go with --make-key, --sign-info or --verify-info");
  // Each count is 0 or 1, so a sum other than 1 means none or several of the three commands were
  // given.
  if (given.count("make-key") + given.count("sign-info") + given.count("verify-info") != 1)
    Usage("give one of --make-key, --sign-info and --verify-info");
  // Only BuildError is turned into exit code 2 here; other exceptions pass through to the caller.
  try {
    if (given.count("make-key")) {
      const std::string file = value("make-key");
      // Catches --make-key= given with an empty value.
      if (file.empty()) Usage("--make-key needs the key file's name");
      // The returned public key is printed in hex so it can be checked against the FILE.pub
      // written alongside it.
      const P256PublicKey key = MakeKeyFiles(file);
      std::printf("stubpack: wrote %s (private: keep it secret) and %s.pub\nstubpack: public key %s\n", file.c_str(),
                  file.c_str(), HexText(key).c_str());
    } else if (given.count("sign-info")) {
      if (value("key").empty()) Usage("--sign-info needs --key, the private key file");
      SignInfoOptions options;
      options.infoFile = value("sign-info");
      options.keyFile = value("key");
      options.updateFile = value("update-file");
      options.newsFile = value("news-file");
      const SignInfoResult r = SignInfoFile(options);
      // Any notes from signing are printed before the summary line.
      for (const std::string& note : r.notes) std::printf("stubpack: note: %s\n", note.c_str());
      std::printf("stubpack: signed %s (SHA-256 %s): wrote %s\n", options.infoFile.c_str(), r.infoHash.c_str(),
                  r.signatureFile.c_str());
    } else {
      if (value("info-key").empty()) Usage("--verify-info needs --info-key, a key file");
      // The success line below is printed only if this call returns. A BuildError from it goes to
      // the catch and gives exit code 2.
      VerifyInfoFile(value("verify-info"), value("info-key"));
      std::printf("stubpack: %s is signed with that key\n", value("verify-info").c_str());
    }
    return 0;
  } catch (const BuildError& e) {
    std::fprintf(stderr, "stubpack: error: %s\n", e.what());
    return 2;
  }
}

}  // namespace

// Parses every option into PackageOptions and side variables. It then either runs a signing
// command or checks the option combinations and builds the package.
int main(int argc, char** argv) {
  PackageOptions o;
  std::string webLauncherFor;
  std::string infoKeyFile;
  // The signing setters in the valued table hold references to entries that operator[] creates
  // while the table is being built. std::map references stay valid when more keys are inserted, so
  // adding "info-key" later does not disturb them.
  std::map<std::string, std::string> signing;
  std::set<std::string> given;
  // Named flag bits are collected apart from o.flags and merged after parsing, because --flags N
  // replaces the whole byte. "--span-disks --flags 1" still yields 1 | SpanDisks, whatever the
  // order.
  uint8_t namedFlags = 0;
  // Zero means no disk-spanning set; --disk-size 0 is treated the same as leaving the option out.
  uint64_t diskSize = 0;
  using Setter = std::function<void(const std::string&)>;
  // Makes a setter that stores a number from 0 to 255 into one trailer byte. The error message
  // uses name as the option's name.
  auto byte = [](uint8_t& field, const char* name) {
    return [&field, name](const std::string& v) { field = static_cast<uint8_t>(Number(name, v, 255)); };
  };
  // A plain assignment, so when an option is repeated the last value wins.
  auto text = [](std::string& field) { return [&field](const std::string& v) { field = v; }; };
  // Options that take a value, given as --name VALUE or --name=VALUE, each mapped to the setter
  // for its field.
  const std::map<std::string, Setter> valued = {
      {"stub", text(o.stubPath)},
      {"files", text(o.filesDir)},
      {"engine", text(o.engineName)},
      {"engine-params", text(o.engineParams)},
      {"out", text(o.outPath)},
      {"language", text(o.languageFile)},
      {"update-url", text(o.updateUrl)},
      {"info-file", text(o.infoFileName)},
      {"agent-exe", text(o.agentExeName)},
      {"update-token", text(o.updateToken)},
      {"setup-url", text(o.setupUrl)},
      {"setup-file", text(o.setupFileName)},
      {"setup-token", text(o.setupToken)},
      {"setup-size", text(o.setupSize)},
      {"version", byte(o.version, "version")},
      {"flags", byte(o.flags, "flags")},
      {"reserved0", byte(o.reserved0, "reserved0")},
      {"reserved64", byte(o.reserved64, "reserved64")},
      {"trailer-length", [&](const std::string& v) { o.trailerLength = static_cast<int>(Number("trailer-length", v, 74)); }},
      {"checksum", [&](const std::string& v) { o.checksum = static_cast<uint32_t>(Number("checksum", v, 0xFFFFFFFF)); }},
      {"reserve-space", [&](const std::string& v) { o.reservedSpace = static_cast<uint32_t>(Number("reserve-space", v, 0xFFFFFFFF)); }},
      {"level", [&](const std::string& v) { o.level = static_cast<int>(Number("level", v, 9)); }},
      {"piece-size", [&](const std::string& v) { o.pieceSize = Number("piece-size", v, 0x7FFFEFFF); }},
      {"seed", [&](const std::string& v) { o.seed = Number("seed", v, UINT64_MAX); }},
      {"volume-size", [&](const std::string& v) { o.volumeSize = Number("volume-size", v, UINT64_MAX); }},
      {"disk-size", [&](const std::string& v) { diskSize = Number("disk-size", v, UINT64_MAX); }},
      {"web-launcher", text(webLauncherFor)},
      {"info-key", text(infoKeyFile)},
      {"setup-hash", text(o.setupHash)},
      {"make-key", text(signing["make-key"])},
      {"sign-info", text(signing["sign-info"])},
      {"key", text(signing["key"])},
      {"update-file", text(signing["update-file"])},
      {"news-file", text(signing["news-file"])},
      {"verify-info", text(signing["verify-info"])},
  };
  // Switches: no value, or an optional =N for the option bytes.
  const std::map<std::string, Setter> switches = {
      {"update-token-raw", [&](const std::string&) { o.updateTokenRaw = true; }},
      {"setup-token-raw", [&](const std::string&) { o.setupTokenRaw = true; }},
      {"hide-setup", [&](const std::string&) { o.hideSetup = true; }},
      {"always-download", [&](const std::string&) { o.alwaysDownload = true; }},
      {"announce-temp-drive", [&](const std::string&) { namedFlags |= AnnounceTempDrive; }},
      {"multi-volume", [&](const std::string&) { namedFlags |= MultiVolume; }},
      {"span-disks", [&](const std::string&) { namedFlags |= SpanDisks; }},
      {"show-activity-bar", [&](const std::string&) { namedFlags |= ShowActivityBar; }},
      {"agent-log", [&](const std::string&) { namedFlags |= AgentLog; }},
      {"web-setup", byte(o.webSetup, "web-setup")},
      {"confirm-download", byte(o.confirmDownload, "confirm-download")},
      {"write-agent-copy", byte(o.writeAgentCopy, "write-agent-copy")},
      {"auto-update-prog", byte(o.autoUpdateProg, "auto-update-prog")},
      {"stored", [&](const std::string&) { o.stored = true; }},
      {"no-recorded-size", [&](const std::string&) { o.recordedSize = false; }},
      {"no-payload", [&](const std::string&) { o.payload = false; }},
      {"numbered-first-volume", [&](const std::string&) { o.numberedFirstVolume = true; }},
      {"no-setup-hash", [&](const std::string&) { o.pinSetupHash = false; }},
  };

  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // --help is checked option by option, so it prints the help and exits with 0 before any of the
    // later checks run.
    if (arg == "--help" || arg == "-h") {
      std::fputs(kHelp, stdout);
      return 0;
    }
    // The only forms accepted are -h and the long "--" options; a bare word such as a file name is
    // rejected.
    if (arg.rfind("--", 0) != 0) Usage("unexpected argument '" + arg + "'");
    arg.erase(0, 2);
    std::string value;
    bool hasValue = false;
    if (const size_t eq = arg.find('='); eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg.erase(eq);
      hasValue = true;
    }
    // The name is recorded even for an option given more than once (only once in the set). The
    // conflict checks after the loop work only from this set, not from the values.
    given.insert(arg);
    if (auto s = switches.find(arg); s != switches.end()) {
      // A switch never takes the next argument. With no =N it receives "1", so --web-setup sets
      // byte +66 to 1 and --web-setup=0 sets it to 0.
      s->second(hasValue ? value : "1");
    } else if (auto v = valued.find(arg); v != valued.end()) {
      if (!hasValue) {
        if (i + 1 >= argc) Usage("--" + arg + " needs a value");
        // The next argument is taken as the value even if it starts with "--". For example, "--out
        // --stub" sets outPath to "--stub".
        value = argv[++i];
      }
      v->second(value);
    } else {
      Usage("unknown option --" + arg);
    }
  }
  // The named bits are merged here, once all options are read.
  o.flags |= namedFlags;
  // The signing commands are dispatched before the --stub and --out checks, so they need neither
  // option.
  if (given.count("make-key") || given.count("sign-info") || given.count("verify-info")) {
    // --info-key is the package's field-5 key file and also the key file for --verify-info. It is
    // passed on to the signing command here, and "info-key" is on that command's allowed list.
    signing["info-key"] = infoKeyFile;
    return RunSigningCommand(signing, given);
  }
  if (o.stubPath.empty()) Usage("--stub is required");
  if (o.outPath.empty()) Usage("--out is required");
  // The options checked are those that a web launcher takes from its setup package or that it
  // cannot use.
  if (given.count("web-launcher")) {
    // What the launcher must agree on with its setup package is read from
    // the package, never given twice.
    for (const char* name : {"files", "engine", "engine-params", "setup-token", "setup-token-raw", "setup-size",
                             "update-url", "info-file", "agent-exe", "update-token", "update-token-raw", "hide-setup",
                             "volume-size", "disk-size", "numbered-first-volume", "auto-update-prog", "info-key",
                             "setup-hash"})
      if (given.count(name))
        Usage(std::string("--") + name +
              " does not go with --web-launcher: it is read from the setup package or has no place in a web launcher");
    // The test applies only when --version is given, because the default of 2 is still in
    // o.version at this point.
    if (given.count("version") && o.version < 3) Usage("a web launcher needs --version 3 or more");
    if (o.setupUrl.empty()) Usage("--web-launcher needs --setup-url, the folder the setup package is served from");
  } else if (o.payload && o.filesDir.empty()) {
    // --files is required only when the package gets a payload; an agent-style file built with
    // --no-payload needs no folder.
    Usage("--files is required");
  } else if (given.count("no-setup-hash")) {
    // pinSetupHash affects only a launcher made with --web-launcher, so the switch is refused
    // anywhere else.
    Usage("--no-setup-hash goes with --web-launcher only");
  }
  // Reaching here means no signing command was given, so these signing-only options have nothing
  // to act on.
  for (const char* name : {"key", "update-file", "news-file"})
    if (given.count(name)) Usage(std::string("--") + name + " goes with --sign-info only");
  // --disk-size is shorthand for three build options. It sets the volume size to the disk size,
  // numbers the volumes from .001, and makes outPath the span starter.
  if (diskSize) {
    if (o.volumeSize) Usage("--disk-size sets the volume size itself; leave out --volume-size");
    // A disk set is a starter with no payload plus volumes that hold the records, so there must be
    // records to split.
    if (!o.payload) Usage("--disk-size needs a payload");
    o.volumeSize = diskSize;
    o.numberedFirstVolume = true;
    o.spanStarter = true;
  }

  try {
    // The key is stored as hex text in o.infoKey, the form the configuration block's field 5
    // takes.
    if (!infoKeyFile.empty()) o.infoKey = HexText(ReadPublicKeyFile(infoKeyFile));
    // Must come before BuildPackage: it rewrites o from the setup package, including the token,
    // size, hash, text blocks and version.
    if (!webLauncherFor.empty()) TakeWebSetupFrom(webLauncherFor, o);
    // Per the builder's contract, a failure throws BuildError and leaves no output file behind.
    const BuildResult r = BuildPackage(o);
    // The starter is listed first because it is the file the user runs.
    if (r.starter)
      std::printf("stubpack: wrote %s: %llu bytes, checksum %u (the launcher for the first disk)\n",
                  r.starter->path.c_str(), static_cast<unsigned long long>(r.starter->size), r.starter->checksum);
    for (const VolumeInfo& v : r.volumes)
      std::printf("stubpack: wrote %s: %llu bytes, checksum %u\n", v.path.c_str(),
                  static_cast<unsigned long long>(v.size), v.checksum);
    // setupSize and setupFileName are printed as TakeWebSetupFrom filled them in, not as they were
    // given on the command line.
    if (!webLauncherFor.empty())
      std::printf("stubpack: a web launcher for %s (%s bytes) from %s/%s\n", webLauncherFor.c_str(),
                  o.setupSize.c_str(), o.setupUrl.c_str(), o.setupFileName.c_str());
    else
      std::printf("stubpack: %u records in %zu volume%s\n", r.filesCount, r.volumes.size(),
                  r.volumes.size() == 1 ? "" : "s");
    // Exit code 0 is returned only after every file has been written and reported.
    return 0;
  } catch (const BuildError& e) {
    // Build errors use the same one-line format and exit code as Usage, but without the "see
    // --help" hint, since the options themselves were valid.
    std::fprintf(stderr, "stubpack: error: %s\n", e.what());
    return 2;
  }
}
