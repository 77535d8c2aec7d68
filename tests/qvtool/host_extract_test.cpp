// qvtool extract on the Linux host, run as a user runs it, against Info-ZIP
// unzip where unzip is right: names as stored and case-sensitive, clashes
// said, UTF-8 and code pages, ZIP64 (a sparse archive beyond 4 GiB),
// self-extractor stubs, overlap bombs and size lies, refused names, the
// escape through a folder swapped for a symlink by a concurrent process,
// paths beyond PATH_MAX, patterns that start with '-'.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/beneath.h"
#include "platform/test_hooks.h"
#include "tests/support/sample_data.h"
#include "tests/support/scratch_dir.h"
#include "qvtool/extract/archive_model.h"
#include "qvtool/extract/extraction_plan.h"
#include "qvtool/extract/extractor.h"
#include "qvtool/extract/host_names.h"
#include "tests/support/zip_builder.h"
#include "planned_run.h"
#include "tool_runner.h"

namespace qv::tools {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::RunQvtool;
using test::ZipBuilder;

// Every entry below `root`: relative path -> bytes ("/" for a folder).
std::map<std::string, std::string> TreeOf(const fs::path& root) {
  std::map<std::string, std::string> tree;
  if (!fs::exists(root)) return tree;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(e.path(), root).string();
    if (e.is_directory()) {
      tree[name] = "/";
    } else {
      const Bytes bytes = test::ReadFileBytes(e.path());
      tree[name] = std::string(bytes.begin(), bytes.end());
    }
  }
  return tree;
}

test::RunResult Unzip(const std::vector<std::string>& args) {
  std::vector<std::string> full = {"LC_ALL=C.UTF-8", test::UnzipPath()};
  full.insert(full.end(), args.begin(), args.end());
  return test::Run("/usr/bin/env", full);
}

class HostExtractTest : public ::testing::Test {
 protected:
  // qvtool extracts `archive` into q/ with exit status 0, and gives the
  // tree unzip gives (when installed).
  void ExpectLikeUnzip(const std::string& archive, std::vector<std::string> options = {}) {
    std::vector<std::string> args = {"extract", "-q", "-d", "q-" + archive};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(archive);
    const test::RunResult ours = RunQvtool(args);
    ASSERT_EQ(ours.exit_status, 0) << ours.err;
    if (test::UnzipPath().empty()) return;
    const test::RunResult theirs = Unzip({"-qq", "-o", archive, "-d", "u-" + archive});
    ASSERT_LE(theirs.exit_status, 1) << theirs.err;  // 1: warnings only
    EXPECT_EQ(TreeOf("q-" + archive), TreeOf("u-" + archive));
  }

  test::ScratchDir scratch_;
};

TEST_F(HostExtractTest, NamesThatDifferInCaseStayApart) {
  ZipBuilder zip;
  zip.Add("README", "upper");
  zip.Add("readme", "lower");
  zip.AddDirectory("Dir/");
  zip.Add("Dir/a", "A");
  zip.AddDirectory("dir/");
  zip.Add("dir/b", "B");
  zip.WriteTo("case.zip");
  ExpectLikeUnzip("case.zip");
  const auto tree = TreeOf("q-case.zip");
  EXPECT_EQ(tree.at("README"), "upper");
  EXPECT_EQ(tree.at("readme"), "lower");
  EXPECT_EQ(tree.at("Dir/a"), "A");
  EXPECT_EQ(tree.at("dir/b"), "B");
}

// A file the system refuses to let grow (a file size limit, as a full disk
// would) fails its member with the system's words and is removed, whether
// it is written beside the decoding (a large member) or not; the other
// members are written.
TEST_F(HostExtractTest, AWriteThatFailsRemovesTheMembersFile) {
  const Bytes big = test::SampleText(3u << 20, 8);
  const Bytes small = test::SampleText(200000, 9);
  for (const std::size_t limit_kib : {512u, 100u}) {
    ZipBuilder zip;
    zip.AddDeflated("big.txt", big, 6);
    zip.AddDeflated("small.txt", small, 6);
    zip.WriteTo("limited.zip");
    const std::string out = "limited-" + std::to_string(limit_kib);
    const test::RunResult r =
        test::Run("/bin/sh", {"-c", "ulimit -f " + std::to_string(limit_kib * 2) + "; trap '' XFSZ; exec " +
                                        QVTOOL_PATH + " extract -q -d " + out + " limited.zip"});
    EXPECT_EQ(r.exit_status, 1) << r.err;
    EXPECT_NE(r.err.find("big.txt: cannot write the file: File too large"), std::string::npos) << r.err;
    const auto tree = TreeOf(out);
    EXPECT_EQ(tree.count("big.txt"), 0u) << limit_kib;
    if (limit_kib * 1024 > small.size()) {
      EXPECT_EQ(tree.at("small.txt"), std::string(small.begin(), small.end()));
    } else {
      EXPECT_NE(r.err.find("small.txt: cannot write the file: File too large"), std::string::npos) << r.err;
      EXPECT_EQ(tree.count("small.txt"), 0u);
    }
  }
}

// A member that replaces an existing entry is written beside it and put in
// its place only when whole: one that fails (damaged, cut short, refused by
// the file system) leaves the existing file or symlink as it was, and no
// temporary file behind; one that succeeds replaces the entry itself (a
// hard link keeps the old bytes, a symlink is replaced, not followed), on
// one thread or eight.
TEST_F(HostExtractTest, AFailedMemberLeavesTheFileItWouldReplace) {
  const Bytes big = test::SampleText(3u << 20, 8);
  const Bytes text = test::ToBytes("new bytes");
  Bytes cut = test::ZlibDeflate(test::SampleText(100000, 3));
  cut.resize(cut.size() / 2);
  struct Row {
    const char* name;
    const char* failure;  // in the member's message, or nullptr: replaced
  };
  const Row rows[] = {
      {"crc.txt", "CRC mismatch"},
      {"cut.txt", ""},
      {"bad-block.txt", ""},
      {"big.txt", "cannot write the file: File too large"},
      {"link-crc.txt", "CRC mismatch"},  // a symlink to a file outside stands there
      {"folder", "cannot replace the existing folder: a folder of that name stands there"},
      {"good.txt", nullptr},
      {"hard.txt", nullptr},          // hard-linked from kept.txt
      {"link-good.txt", nullptr},     // a symlink to a file outside stands there
      {"sub/made-link", nullptr},     // a symlink member over a file
  };
  ZipBuilder zip;
  zip.Add("crc.txt", text).crc = 0x12345678;
  zip.AddPacked("cut.txt", 8, cut, test::SampleText(100000, 3));
  zip.AddPacked("bad-block.txt", 8, {0xFF, 0xFF, 0xFF, 0xFF}, text);
  zip.AddDeflated("big.txt", big, 6);
  zip.Add("link-crc.txt", text).crc = 0x12345678;
  zip.Add("folder", text);
  zip.Add("good.txt", text);
  zip.Add("hard.txt", text);
  zip.Add("link-good.txt", text);
  test::ZipMember& link = zip.Add("sub/made-link", "../good.txt");
  link.host_system = 3;
  link.external_attributes = 0120777u << 16;
  zip.WriteTo("replace.zip");

  for (const char* threads : {"1", "8"}) {
    SCOPED_TRACE(threads);
    const std::string out = std::string("replace-") + threads;
    const std::string outside = out + "-outside";
    fs::create_directories(out + "/sub");
    fs::create_directories(out + "/folder");
    fs::create_directories(outside);
    for (const Row& row : rows)
      if (std::string(row.name) != "folder" && !std::string(row.name).starts_with("link-"))
        test::WriteFileBytes(out + "/" + row.name, test::ToBytes(std::string("old ") + row.name));
    for (const char* name : {"link-crc.txt", "link-good.txt"}) {
      test::WriteFileBytes(outside + "/" + name, test::ToBytes("outside"));
      fs::create_symlink(fs::absolute(outside) / name, out + "/" + name);
    }
    fs::create_hard_link(out + "/hard.txt", out + "/kept.txt");

    const test::RunResult r = test::Run(
        "/bin/sh", {"-c", std::string("ulimit -f 1024; trap '' XFSZ; exec ") + QVTOOL_PATH + " extract -q -T " +
                              threads + " -d " + out + " replace.zip"});
    EXPECT_EQ(r.exit_status, 1) << r.err;
    for (const Row& row : rows) {
      SCOPED_TRACE(row.name);
      const std::string at = out + "/" + row.name;
      const std::string said = std::string("qvtool: ") + row.name + ": ";
      if (row.failure) {
        EXPECT_NE(r.err.find(said + row.failure), std::string::npos) << r.err;
      } else {
        EXPECT_EQ(r.err.find(said), std::string::npos) << r.err;
      }
      if (std::string(row.name) == "folder") {
        EXPECT_TRUE(fs::is_directory(at));
      } else if (std::string(row.name).starts_with("link-")) {
        EXPECT_EQ(fs::is_symlink(at), row.failure != nullptr);
        EXPECT_EQ(test::ReadFileBytes(at), test::ToBytes(row.failure ? "outside" : "new bytes"));
      } else if (std::string(row.name) == "sub/made-link") {
        EXPECT_EQ(fs::read_symlink(at), "../good.txt");
      } else {
        EXPECT_EQ(test::ReadFileBytes(at), row.failure ? test::ToBytes(std::string("old ") + row.name) : text);
      }
    }
    EXPECT_EQ(test::ReadFileBytes(out + "/kept.txt"), test::ToBytes("old hard.txt"));
    for (const char* name : {"link-crc.txt", "link-good.txt"})
      EXPECT_EQ(test::ReadFileBytes(outside + "/" + name), test::ToBytes("outside"));
    for (const auto& e : fs::recursive_directory_iterator(out))
      EXPECT_FALSE(e.path().filename().string().starts_with(".qvtool-")) << e.path();
  }
}

TEST_F(HostExtractTest, ClashesAreSaidAndMinusNKeepsTheFirst) {
  ZipBuilder flat;
  flat.Add("a/x.txt", "from a");
  flat.Add("b/x.txt", "from b");
  flat.WriteTo("flat.zip");
  const test::RunResult replaced = RunQvtool({"extract", "-j", "-d", "j", "flat.zip"});
  EXPECT_EQ(replaced.exit_status, 1);
  EXPECT_NE(replaced.err.find("b/x.txt: clash: replaces x.txt written from a/x.txt"), std::string::npos) << replaced.err;
  EXPECT_EQ(TreeOf("j").at("x.txt"), "from b");
  const test::RunResult kept = RunQvtool({"extract", "-j", "-n", "-d", "n", "flat.zip"});
  EXPECT_EQ(kept.exit_status, 1);
  EXPECT_NE(kept.err.find("clash"), std::string::npos) << kept.err;
  EXPECT_EQ(TreeOf("n").at("x.txt"), "from a");

  ZipBuilder twice;
  twice.Add("same.txt", "first");
  twice.Add("same.txt", "second");
  twice.WriteTo("twice.zip");
  const test::RunResult same = RunQvtool({"extract", "-n", "-d", "t", "twice.zip"});
  EXPECT_EQ(same.exit_status, 1);
  EXPECT_EQ(TreeOf("t").at("same.txt"), "first");

  // A file, then a folder of the same name: the folder is refused, said.
  ZipBuilder thing;
  thing.Add("thing", "a file");
  thing.AddDirectory("thing/");
  thing.Add("thing/inside.txt", "x");
  thing.WriteTo("thing.zip");
  const test::RunResult folder = RunQvtool({"extract", "-d", "th", "thing.zip"});
  EXPECT_EQ(folder.exit_status, 1);
  EXPECT_NE(folder.err.find("thing/: clash: thing was written as a file of that name"), std::string::npos)
      << folder.err;
  EXPECT_NE(folder.err.find("thing/inside.txt: clash"), std::string::npos) << folder.err;
  EXPECT_EQ(TreeOf("th"), (std::map<std::string, std::string>{{"thing", "a file"}}));
}

// Unflagged names from a Unix host (Info-ZIP's zip 3.0 writes them so) are
// UTF-8 when they are well-formed UTF-8, CP437 otherwise; from any other
// host CP437; -O decides for every unflagged name when it is given.
TEST_F(HostExtractTest, NamesBecomeUtf8OnDiskAndOnScreen) {
  constexpr std::uint8_t kDos = 0, kUnix = 3;
  const char* const arvizo = "\xC3\xA1rv\xC3\xADz \xC5\x91.txt";  // árvíz ő.txt in UTF-8
  struct Row {
    const char* stored;
    std::uint16_t flags;
    std::uint8_t host;
    const char* charset;  // -O, or nullptr
    const char* on_disk;
  };
  const Row rows[] = {
      {"\xC3\xA1rv\xC3\xADzt\xC5\xB1r\xC5\x91.txt", 1u << 11, kDos, nullptr, "árvíztűrő.txt"},  // UTF-8 flag
      {"\xA0rv\xA1z.txt", 0, kDos, nullptr, "árvíz.txt"},                                        // CP437
      {"t\x8bk.txt", 0, kDos, "CP852", "tők.txt"},                                               // CP852 ő
      {"\x83\x5C.txt", 0, kDos, "CP932", "ソ.txt"},  // 0x5C inside a character: no folder
      {arvizo, 0, kUnix, nullptr, "árvíz ő.txt"},
      {arvizo, 0, kUnix, "CP437", "├írv├¡z ┼æ.txt"},  // -O decides
      {arvizo, 0, kDos, nullptr, "├írv├¡z ┼æ.txt"},   // only a Unix host's names
      {"\xA0rv\xA1z.txt", 0, kUnix, nullptr, "árvíz.txt"},  // no UTF-8: CP437
      {"a\xC0\xAF" "b.txt", 0, kUnix, nullptr, "a└»b.txt"},  // an overlong '/' is no UTF-8
  };
  int i = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.on_disk);
    ZipBuilder zip;
    test::ZipMember& member = zip.Add(row.stored, "text");
    member.flags = row.flags;
    member.host_system = row.host;
    if (row.host == kUnix) member.external_attributes = 0100644u << 16;
    const std::string archive = "n" + std::to_string(i++) + ".zip";
    zip.WriteTo(archive);
    std::vector<std::string> args = {"extract", "-d", "out-" + archive};
    if (row.charset) args.insert(args.end(), {"-O", row.charset});
    args.push_back(archive);
    const test::RunResult run = RunQvtool(args);
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(TreeOf("out-" + archive), (std::map<std::string, std::string>{{row.on_disk, "text"}}));
    EXPECT_NE(run.out.find(row.on_disk), std::string::npos) << run.out;
    std::vector<std::string> list = {"list", archive};
    if (row.charset) list.insert(list.begin() + 1, {"-O", row.charset});
    EXPECT_NE(RunQvtool(list).out.find(row.on_disk), std::string::npos);
  }
}

// What Debian's zip 3.0 writes in a UTF-8 locale: the name's bytes as the
// file system has them, no flag, no Unicode Path field.
TEST_F(HostExtractTest, NamesFromDebiansZipAreUtf8AsUnzipMakesThem) {
  if (test::ZipPath().empty()) GTEST_SKIP() << "Info-ZIP zip is not installed";
  fs::create_directories("src/mappa");
  test::WriteFileBytes("src/mappa/árvíz ő.txt", test::ToBytes("víz"));
  const test::RunResult zipped =
      test::Run("/bin/sh", {"-c", "cd src && LC_ALL=C.UTF-8 " + test::ZipPath() + " -q -r ../debian.zip mappa"});
  ASSERT_EQ(zipped.exit_status, 0) << zipped.err;
  ExpectLikeUnzip("debian.zip");
  EXPECT_EQ(TreeOf("q-debian.zip"),
            (std::map<std::string, std::string>{{"mappa", "/"}, {"mappa/árvíz ő.txt", "víz"}}));
  EXPECT_NE(RunQvtool({"list", "debian.zip"}).out.find(" mappa/árvíz ő.txt\n"), std::string::npos);
}

// "." components go and "./" is the target itself, as unzip, bsdtar, 7z
// and Python's zipfile all take them; list and the member lines show the
// names as stored. The "./" entry neither fails nor changes the target's
// mode.
TEST_F(HostExtractTest, DotComponentsAreDroppedAsThePeersDo) {
  ZipBuilder zip;
  test::ZipMember& itself = zip.AddDirectory("./");
  itself.host_system = 3;
  itself.external_attributes = 040700u << 16;
  zip.AddDirectory("./dir/");
  zip.Add("./dir/f.txt", "f");
  zip.Add("a/./b.txt", "b");
  zip.Add(".//c.txt", "c");
  zip.WriteTo("dots.zip");
  fs::create_directory("q-dots.zip");
  fs::permissions("q-dots.zip", fs::perms(0755));
  ExpectLikeUnzip("dots.zip");
  EXPECT_EQ(TreeOf("q-dots.zip"), (std::map<std::string, std::string>{
                                      {"dir", "/"}, {"dir/f.txt", "f"}, {"a", "/"}, {"a/b.txt", "b"}, {"c.txt", "c"}}));
  EXPECT_EQ(fs::status("q-dots.zip").permissions(), fs::perms(0755));
  const test::RunResult loud = RunQvtool({"extract", "-d", "again", "dots.zip", "dir/*"});
  EXPECT_EQ(loud.exit_status, 0) << loud.err;
  EXPECT_NE(loud.out.find("extracting: ./dir/f.txt"), std::string::npos) << loud.out;
  EXPECT_NE(RunQvtool({"list", "dots.zip"}).out.find(" ./dir/f.txt\n"), std::string::npos);

  // What bsdtar writes of ./dir comes out as dir.
  if (test::BsdtarPath().empty()) return;
  fs::create_directories("tree/dir/sub");
  test::WriteFileBytes("tree/dir/sub/x.txt", test::ToBytes("x"));
  ASSERT_EQ(test::Run("/bin/sh", {"-c", "cd tree && " + test::BsdtarPath() + " --format zip -cf ../bsd.zip ./dir"})
                .exit_status,
            0);
  ASSERT_EQ(RunQvtool({"extract", "-q", "-d", "from-bsdtar", "bsd.zip"}).exit_status, 0);
  EXPECT_EQ(TreeOf("from-bsdtar"), TreeOf("tree"));
}

TEST_F(HostExtractTest, UnicodePathFieldWinsWhenItsCrcMatches) {
  auto unicode_path = [](const std::string& stored, const std::string& utf8, std::uint32_t crc_delta) {
    std::string field = "up";  // 0x7075, little-endian
    const std::uint32_t crc = test::ZlibCrc32(test::ToBytes(stored)) + crc_delta;
    const std::size_t size = 5 + utf8.size();
    field += static_cast<char>(size & 0xFF);
    field += static_cast<char>(size >> 8);
    field += '\x01';
    for (int k = 0; k < 4; ++k) field += static_cast<char>(crc >> (8 * k) & 0xFF);
    return field + utf8;
  };
  ZipBuilder zip;
  zip.Add("plain.txt", "a").central_extra = unicode_path("plain.txt", "új.txt", 0);
  zip.Add("other.txt", "b").central_extra = unicode_path("other.txt", "never.txt", 1);
  zip.WriteTo("up.zip");
  const test::RunResult run = RunQvtool({"extract", "-d", "o", "up.zip"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(TreeOf("o"), (std::map<std::string, std::string>{{"új.txt", "a"}, {"other.txt", "b"}}));
}

TEST_F(HostExtractTest, ShownNamesUseTheRightGlyphsAndNoRawControls) {
  ZipBuilder zip;
  zip.Add("f\x93n.txt", "x");                          // CP437 0x93: ô in anyone's archive
  zip.Add("esc\x1B[31m.txt", "y").flags = 1u << 11;  // a control byte in a UTF-8 name
  zip.WriteTo("shown.zip");
  const test::RunResult run = RunQvtool({"extract", "-d", "o", "shown.zip"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_NE(run.out.find("fôn.txt"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find('\x1B'), std::string::npos);
  EXPECT_NE(run.out.find("esc\\x1B[31m.txt"), std::string::npos) << run.out;
  // In a data file of the magazine, 0x93 is its ő.
  Bytes data = test::ReadFileBytes("shown.zip");
  for (auto& b : data) b ^= 0xA7;
  test::WriteFileBytes("shown.dat", data);
  EXPECT_NE(RunQvtool({"list", "shown.dat"}).out.find("főn.txt"), std::string::npos);
}

TEST_F(HostExtractTest, DosFolderAttributeMakesAFolder) {
  ZipBuilder zip;
  test::ZipMember& folder = zip.Add("PICS", "");
  folder.external_attributes = 0x10;  // MS-DOS directory, no trailing '/'
  zip.Add("PICS/A.JPG", "jpeg");
  zip.WriteTo("attr.zip");
  // (unzip makes a file of PICS and then fails on PICS/A.JPG.)
  const test::RunResult run = RunQvtool({"extract", "-d", "o", "attr.zip"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_NE(run.out.find("creating: PICS/"), std::string::npos) << run.out;
  EXPECT_EQ(TreeOf("o"), (std::map<std::string, std::string>{{"PICS", "/"}, {"PICS/A.JPG", "jpeg"}}));
}

TEST_F(HostExtractTest, NamesThatWouldEscapeOrMisleadAreRefused) {
  fs::create_directories("o");
  fs::create_directory_symlink(fs::absolute("outside"), "o/link");
  fs::create_directories("outside");
  struct Row {
    const char* name;
    const char* words;
  };
  const Row rows[] = {{"../evil.txt", "leaves the target folder"},
                      {"a/../../evil.txt", "leaves the target folder"},
                      {"/abs.txt", "absolute"},
                      {"a/../b.txt", "a \"..\" component (refused even where it stays inside)"},
                      {"trailing.", "ends in a dot"},
                      {"link/evil.txt", "symlink"},
                      {"..\\dos.txt", "leaves the target folder"}};
  ZipBuilder zip;
  for (const Row& row : rows) zip.Add(row.name, "bad");
  zip.Add("good.txt", "good");
  zip.Add(std::string(300, 'n'), "long");
  zip.WriteTo("names.zip");
  const test::RunResult run = RunQvtool({"extract", "-d", "o", "names.zip"});
  EXPECT_EQ(run.exit_status, 1);
  for (const Row& row : rows) EXPECT_NE(run.err.find(row.words), std::string::npos) << row.name << "\n" << run.err;
  EXPECT_NE(run.err.find("a component of its name is longer than 255 bytes"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("8 of 9 members failed"), std::string::npos) << run.err;
  EXPECT_TRUE(fs::is_empty("outside"));
  EXPECT_FALSE(fs::exists("evil.txt"));
  EXPECT_EQ(test::ReadFileBytes("o/good.txt"), test::ToBytes("good"));
}

TEST_F(HostExtractTest, AComponentTooLongIsRefusedBeforeItsFoldersAreMade) {
  ZipBuilder zip;
  zip.Add("a/b/c/" + std::string(256, 'n') + "/f.txt", "long");
  zip.Add("a/" + std::string(255, 'k'), "longest");
  zip.WriteTo("long.zip");
  const test::RunResult run = RunQvtool({"extract", "-d", "o", "long.zip"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_NE(run.err.find("a component of its name is longer than 255 bytes"), std::string::npos) << run.err;
  EXPECT_EQ(TreeOf("o"), (std::map<std::string, std::string>{{"a", "/"}, {"a/" + std::string(255, 'k'), "longest"}}));
}

TEST_F(HostExtractTest, Zip64BeyondFourGibibytesInASparseFile) {
  // big.bin: stored, 5 GiB of zeros (a hole); small.txt after it, its
  // local header beyond 4 GiB. Only the headers take disk.
  constexpr std::uint64_t kBig = 5ull << 30;
  const std::string small_data = "after the hole";
  ZipBuilder zip;  // ZIP64 fields wherever a value passes 32 bits, and ZIP64 end records
  zip.Add("big.bin", "").hole = kBig;
  zip.Add("small.txt", small_data);
  zip.WriteTo("big.zip");
  const test::RunResult listed = RunQvtool({"list", "big.zip"});
  ASSERT_EQ(listed.exit_status, 0) << listed.err;
  EXPECT_NE(listed.out.find("5368709120 5368709120"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("2 members"), std::string::npos) << listed.out;
  const test::RunResult run = RunQvtool({"extract", "-d", "o", "big.zip", "small.txt"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(test::ReadFileBytes("o/small.txt"), test::ToBytes(small_data));
  if (!test::UnzipPath().empty()) {
    EXPECT_EQ(test::UnzipMember("big.zip", "small.txt"), test::ToBytes(small_data));
  }
}

TEST_F(HostExtractTest, Zip64FromAPipeAndRecordsFoundWhereTheyAre) {
  if (test::ZipPath().empty()) GTEST_SKIP() << "Info-ZIP zip is not installed";
  // zip reading standard input writes ZIP64 local sizes and a descriptor.
  ASSERT_EQ(test::Run("/bin/sh", {"-c", "printf x | " + test::ZipPath() + " -q pipe.zip -"}).exit_status, 0);
  ExpectLikeUnzip("pipe.zip");
  EXPECT_EQ(TreeOf("q-pipe.zip").at("-"), "x");

  ZipBuilder zip;
  zip.Add("a.txt", "alpha");
  zip.WriteTo("plain.zip");
  Bytes padded = test::ReadFileBytes("plain.zip");
  padded.resize(padded.size() + 1000, 0);  // padding after the end record
  test::WriteFileBytes("padded.zip", padded);
  // A damaged end record behind the good one (in its comment).
  ZipBuilder commented;
  commented.Add("a.txt", "alpha");
  commented.comment = std::string("PK\x05\x06", 4) + std::string(18, '\x7F');
  commented.WriteTo("damaged-end.zip");
  for (const char* archive : {"padded.zip", "damaged-end.zip"}) {
    SCOPED_TRACE(archive);
    const test::RunResult run = RunQvtool({"extract", "-d", std::string("o-") + archive, archive});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(TreeOf(std::string("o-") + archive).at("a.txt"), "alpha");
  }
}

TEST_F(HostExtractTest, ADirectoryThatCannotBeReadWholeIsAFailure) {
  ZipBuilder zip;
  zip.Add("a.txt", "alpha");
  zip.Add("b.txt", "beta");
  Bytes scrambled_directory = zip.Build();  // as an encrypted directory looks
  const std::size_t directory_at = 30 + 5 + 5 + 30 + 5 + 4;
  for (std::size_t i = directory_at; i < scrambled_directory.size() - 22; ++i) scrambled_directory[i] ^= 0x5A;
  test::WriteFileBytes("encrypted-directory.zip", scrambled_directory);
  for (const char* command : {"list", "extract"}) {
    SCOPED_TRACE(command);
    const test::RunResult run = RunQvtool({command, "encrypted-directory.zip"});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_NE(run.err.find("central directory"), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find("0 members"), std::string::npos) << run.out;
  }
}

TEST_F(HostExtractTest, AMalformedExtraFieldOrMethodDisagreementFailsItsMember) {
  ZipBuilder zip;
  zip.Add("bad-extra.txt", "x").central_extra = std::string("\x01\x00\x20\x00", 4);  // ZIP64 field of 32 bytes, none there
  zip.Add("methods.txt", "y").local_method = 8;
  zip.Add("good.txt", "z");
  zip.WriteTo("fields.zip");
  const test::RunResult run = RunQvtool({"extract", "-d", "o", "fields.zip"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_NE(run.err.find("bad-extra.txt: malformed extra field"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("methods.txt: damaged: its local header says method 8, its central entry method 0"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(TreeOf("o"), (std::map<std::string, std::string>{{"good.txt", "z"}}));
  const test::RunResult listed = RunQvtool({"list", "fields.zip"});
  EXPECT_EQ(listed.exit_status, 1);
  EXPECT_NE(listed.err.find("methods.txt: damaged"), std::string::npos) << listed.err;
}

TEST_F(HostExtractTest, ArchivesBehindAStubAreFound) {
  ZipBuilder zip;
  zip.Add("a.txt", "alpha");
  zip.AddDeflated("b.txt", test::ToBytes(std::string(5000, 'b')));
  const Bytes archive = zip.Build();
  Bytes stub = test::ToBytes("MZ");
  stub.resize(7000, 0x90);
  Bytes unadjusted = stub;  // offsets as the archive had them alone
  unadjusted.insert(unadjusted.end(), archive.begin(), archive.end());
  test::WriteFileBytes("unadjusted.exe", unadjusted);
  ZipBuilder adjusted_zip = zip;  // offsets counted from the stub's start
  adjusted_zip.prefix = stub;
  adjusted_zip.WriteTo("adjusted.exe");
  for (const char* name : {"unadjusted.exe", "adjusted.exe"}) {
    SCOPED_TRACE(name);
    ExpectLikeUnzip(name);
    EXPECT_EQ(TreeOf(std::string("q-") + name).at("a.txt"), "alpha");
    const test::RunResult listed = RunQvtool({"list", name});
    EXPECT_EQ(listed.exit_status, 0);
    EXPECT_NE(listed.err.find("7000 bytes before the archive skipped"), std::string::npos) << listed.err;
  }
}

TEST_F(HostExtractTest, OverlapBombsAndSizeLiesAreRefused) {
  // 60 central entries sharing one local header.
  ZipBuilder shared;
  shared.AddDeflated("0.txt", Bytes(100000, 'z'));
  for (int i = 1; i < 60; ++i) {
    test::ZipMember& copy = shared.AddDeflated(std::to_string(i) + ".txt", Bytes(100000, 'z'));
    copy.header_offset = 0;
  }
  shared.WriteTo("overlap.zip");
  const test::RunResult overlap = RunQvtool({"extract", "-d", "o", "overlap.zip"});
  EXPECT_EQ(overlap.exit_status, 1);
  EXPECT_NE(overlap.err.find("overlap"), std::string::npos) << overlap.err;
  EXPECT_NE(overlap.err.find("60 of 60 members failed"), std::string::npos) << overlap.err;
  EXPECT_TRUE(TreeOf("o").empty());
  if (!test::UnzipPath().empty()) {
    EXPECT_NE(Unzip({"-qq", "-o", "overlap.zip", "-d", "u"}).exit_status, 0);  // "overlapped components"
  }

  // Declared 5 bytes, inflates to 10 MB; declared 4 GiB - 2, inflates to 5.
  ZipBuilder lies;
  test::ZipMember& more = lies.AddDeflated("more.txt", Bytes(10 << 20, 'm'));
  more.central_size = 5;
  more.local_size = 5;
  test::ZipMember& fewer = lies.AddDeflated("fewer.txt", test::ToBytes("fewer"));
  fewer.central_size = 0xFFFFFFFE;
  fewer.local_size = 0xFFFFFFFE;
  lies.Add("true.txt", "true");
  lies.WriteTo("lies.zip");
  const test::RunResult run = RunQvtool({"extract", "-d", "l", "lies.zip"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_NE(run.err.find("more.txt: the data gives more bytes than its stated size"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("fewer.txt: the data gives fewer bytes than its stated size"), std::string::npos) << run.err;
  EXPECT_EQ(TreeOf("l"), (std::map<std::string, std::string>{{"true.txt", "true"}}));
}

TEST_F(HostExtractTest, PatternsFollowUnzipsRules) {
  ZipBuilder zip;
  zip.AddDirectory("docs/");
  for (const char* name : {"a.txt", "A.TXT", "docs/b.txt", "docs/c.md", "x1.bin", "x2.bin"}) zip.Add(name, name);
  zip.WriteTo("p.zip");
  struct Row {
    std::vector<std::string> args;
    std::vector<std::string> written;
  };
  const Row rows[] = {
      {{"*.txt"}, {"a.txt", "docs/b.txt"}},  // '*' crosses '/', case counts
      {{"-C", "*.txt"}, {"A.TXT", "a.txt", "docs/b.txt"}},
      {{"x?.bin"}, {"x1.bin", "x2.bin"}},
      {{"x[!1].bin"}, {"x2.bin"}},
      {{"*", "-x", "docs/*", "*.bin"}, {"A.TXT", "a.txt"}},
      {{"*", "-qx", "docs/*", "*.bin"}, {"A.TXT", "a.txt"}},  // -x as the last letter of a group
      {{"-nqx", "docs/*", "*.bin"}, {"A.TXT", "a.txt"}},
      {{"-Cx", "DOCS/*", "*.BIN"}, {"A.TXT", "a.txt"}},  // the letters before it count
  };
  int i = 0;
  for (const Row& row : rows) {
    const std::string dest = "p" + std::to_string(i++);
    std::vector<std::string> args = {"extract", "-q", "-d", dest, "p.zip"};
    args.insert(args.end(), row.args.begin(), row.args.end());
    const test::RunResult run = RunQvtool(args);
    EXPECT_EQ(run.exit_status, 0) << run.err;
    std::vector<std::string> written;
    for (const auto& [name, bytes] : TreeOf(dest))
      if (bytes != "/") written.push_back(name);
    EXPECT_EQ(written, row.written) << ::testing::PrintToString(row.args);
  }
  // "docs/*" takes the stored folder "docs/" too.
  EXPECT_FALSE(fs::exists("p4/docs"));
  const test::RunResult tested = RunQvtool({"test", "p.zip", "-Cx", "DOCS/*"});
  EXPECT_EQ(tested.exit_status, 0) << tested.err;
  EXPECT_NE(tested.out.find("x1.bin"), std::string::npos) << tested.out;
  EXPECT_EQ(tested.out.find("docs/"), std::string::npos) << tested.out;
  EXPECT_EQ(RunQvtool({"extract", "-d", "xq", "p.zip", "-xq", "docs/*"}).exit_status, 2);  // -x must end a group
  EXPECT_EQ(RunQvtool({"extract", "-d", "none", "p.zip", "nothing*"}).exit_status, 1);
  EXPECT_EQ(RunQvtool({"extract", "-d"}).exit_status, 2);
}

// After the archive, an argument that starts with '-' but is no option is
// a pattern, as is anything after "--"; options there still count.
TEST_F(HostExtractTest, AnArgumentAfterTheArchiveThatIsNoOptionIsAPattern) {
  ZipBuilder zip;
  for (const char* name : {"-x", "-name", "-q", "plain"}) zip.Add(name, name);
  zip.WriteTo("dash.zip");
  struct Row {
    std::vector<std::string> after_archive;
    std::vector<std::string> written;
  };
  const Row rows[] = {
      {{"--", "-x"}, {"-x"}},
      {{"-name"}, {"-name"}},
      {{"-name", "--", "-q"}, {"-name", "-q"}},
      {{"-name", "-q"}, {"-name"}},  // -q is an option here
  };
  int i = 0;
  for (const Row& row : rows) {
    const std::string dest = "dash" + std::to_string(i++);
    std::vector<std::string> args = {"extract", "-d", dest, "dash.zip"};
    args.insert(args.end(), row.after_archive.begin(), row.after_archive.end());
    const test::RunResult run = RunQvtool(args);
    SCOPED_TRACE(::testing::PrintToString(row.after_archive));
    EXPECT_EQ(run.exit_status, 0) << run.err;
    std::vector<std::string> written;
    for (const auto& [name, bytes] : TreeOf(dest)) written.push_back(name);
    EXPECT_EQ(written, row.written);
  }
  EXPECT_EQ(RunQvtool({"extract", "-name", "dash.zip"}).exit_status, 2);  // before it, an unknown option
  // list takes its patterns by the same rule (its -C is an option there).
  const Row listed_rows[] = {
      {{"--", "-x"}, {"-x"}},
      {{"-name"}, {"-name"}},
      {{"-name", "-C", "-Q"}, {"-name", "-q"}},
  };
  for (const Row& row : listed_rows) {
    std::vector<std::string> args = {"list", "dash.zip"};
    args.insert(args.end(), row.after_archive.begin(), row.after_archive.end());
    const test::RunResult run = RunQvtool(args);
    SCOPED_TRACE(::testing::PrintToString(row.after_archive));
    EXPECT_EQ(run.exit_status, 0) << run.err;
    for (const std::string& name : row.written) EXPECT_NE(run.out.find(" " + name + "\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(std::to_string(row.written.size()) + " member"), std::string::npos) << run.out;
  }
  EXPECT_EQ(RunQvtool({"list", "-name", "dash.zip"}).exit_status, 2);
}

// A member path beyond PATH_MAX (the longest path one system call takes)
// is made folder by folder, and written over under its temporary name the
// second time.
TEST_F(HostExtractTest, APathLongerThanPathMaxIsMadeComponentByComponent) {
  std::string name;
  for (int n = 0; n < 40; ++n) name += std::string(115, static_cast<char>('a' + n % 26)) + "/";
  name += "leaf.txt";
  ASSERT_GT(name.size(), 4096u);
  ZipBuilder zip;
  zip.Add(name, "deep");
  zip.WriteTo("long.zip");
  // The leaf folder, walked to from dest/ (its path is too long to name).
  const auto open_leaf_folder = [&] {
    int folder = ::open("dest", O_RDONLY | O_DIRECTORY);
    for (std::size_t start = 0, slash; (slash = name.find('/', start)) != std::string::npos; start = slash + 1) {
      const int next = ::openat(folder, name.substr(start, slash - start).c_str(), O_RDONLY | O_DIRECTORY);
      ::close(folder);
      folder = next;
    }
    return folder;
  };
  for (const char* threads : {"1", "4"}) {
    const test::RunResult run = RunQvtool({"extract", "-q", "-T", threads, "-d", "dest", "long.zip"});
    EXPECT_EQ(run.exit_status, 0) << run.err;
    const int folder = open_leaf_folder();
    ASSERT_GE(folder, 0);
    const int file = ::openat(folder, "leaf.txt", O_RDONLY);
    char bytes[16] = {};
    EXPECT_EQ(::read(file, bytes, sizeof bytes), 4);
    EXPECT_STREQ(bytes, "deep");
    ::close(file);
    // Nothing beside it: the second run's temporary took its place.
    DIR* listing = ::fdopendir(folder);
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(listing)) names.emplace_back(e->d_name);
    ::closedir(listing);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "leaf.txt"}));
  }
}

// The engine made dest/sub for the first member; between that and the
// open of the second member's file, the folder becomes a symlink.
void SwapSubForSymlink(std::string_view relative) {
  if (relative != "sub/second.txt") return;
  platform::SetBeneathOpenHook(nullptr);
  fs::rename("dest/sub", "dest/sub.real");
  fs::create_directory_symlink(fs::absolute("outside"), "dest/sub");
}

TEST_F(HostExtractTest, AFolderSwappedBetweenCheckAndOpenTakesNoWrite) {
  ZipBuilder zip;
  zip.Add("sub/first.txt", "1");
  zip.Add("sub/second.txt", "2");
  zip.WriteTo("swap.zip");
  fs::create_directories("outside");
  test::PlannedRun run = test::PlanRun("swap.zip", "dest");
  ASSERT_TRUE(run.opened);
  std::vector<std::string> reasons;
  host_zip::Reporter reporter;
  reporter.finished = [&](const host_zip::MemberReport& r) { reasons.push_back(r.reason); };
  platform::SetBeneathOpenHook(&SwapSubForSymlink);
  const host_zip::ExtractCounts counts = run.Run(reporter);
  platform::SetBeneathOpenHook(nullptr);
  EXPECT_EQ(counts.written, 1);
  EXPECT_EQ(counts.failed, 1);
  ASSERT_EQ(reasons.size(), 2u);
  EXPECT_NE(reasons[1].find("passes through a symlink"), std::string::npos) << reasons[1];
  EXPECT_TRUE(fs::is_empty("outside"));
  EXPECT_EQ(test::ReadFileBytes("dest/sub.real/first.txt"), test::ToBytes("1"));
}

// A concurrent process swaps a folder of the target for a symlink to a
// folder outside, again and again, while qvtool writes many files into it.
TEST_F(HostExtractTest, AConcurrentSymlinkSwapTakesNoWriteOutside) {
  ZipBuilder zip;
  zip.AddDirectory("sub/");
  for (int i = 0; i < 400; ++i) zip.Add("sub/f" + std::to_string(i) + ".txt", "data");
  zip.WriteTo("race.zip");
  fs::create_directories("dest/sub");
  fs::create_directories("outside");
  std::atomic<bool> done = false;
  std::thread racer([&] {
    std::error_code ec;
    const fs::path outside = fs::absolute("outside");
    while (!done) {
      fs::rename("dest/sub", "dest/sub.real", ec);
      fs::create_directory_symlink(outside, "dest/sub", ec);
      std::this_thread::yield();
      fs::remove("dest/sub", ec);
      fs::rename("dest/sub.real", "dest/sub", ec);
    }
  });
  for (int run = 0; run < 6; ++run) RunQvtool({"extract", "-q", "-d", "dest", "race.zip"});
  done = true;
  racer.join();
  EXPECT_TRUE(fs::is_empty("outside"));
}

}  // namespace
}  // namespace qv::tools
