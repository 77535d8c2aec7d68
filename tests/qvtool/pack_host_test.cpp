// qvtool pack on the Linux host (an output that is one of its inputs:
// outputs_test.cpp): members the default method would grow are stored, --zip
// archives restore names, modes and times in unzip, bsdtar and 7z, and data
// files keep code page 437 names.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"
#include "tests/support/zip_builder.h"
#include "tool_runner.h"

namespace qv::tools {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::RunQvtool;

// Runs the real qvtool binary on a small source tree and judges the archives from outside: through
// its own listing, through other unpackers, or by reading the raw bytes. SetUp lays down the files
// the tests share, and each test adds the awkward ones it needs before packing. All paths are
// relative to the working directory.
class PackHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories("src/sub");
    // A long run of one byte gains from compression, so this member stays compressed when the
    // default method is applied.
    test::WriteFileBytes("src/a.txt", test::ToBytes(std::string(4000, 'a')));
    test::WriteFileBytes("src/sub/b.txt", test::ToBytes("two"));
  }
  // As a member it is constructed before SetUp runs and destroyed after the test body, so it
  // outlasts every file made in between.
  test::ScratchDir scratch_;
};

TEST_F(PackHostTest, MembersTheDefaultMethodWouldGrowAreStored) {
  // The fixed seed gives the same noise on every run, so whether it compresses cannot vary.
  std::mt19937 gen(7);
  Bytes noise(20000);
  for (auto& b : noise) b = static_cast<std::uint8_t>(gen());
  test::WriteFileBytes("src/noise.bin", noise);
  test::WriteFileBytes("src/two.txt", test::ToBytes("hi"));
  ASSERT_EQ(RunQvtool({"pack", "--zip", "--method", "shrink", "src", "grow.zip"}).exit_status, 0);
  const std::string listed = RunQvtool({"list", "grow.zip"}).out;
  for (const char* name : {"noise.bin", "two.txt"}) {
    const std::size_t at = listed.find(name);
    ASSERT_NE(at, std::string::npos) << listed;
    // Cuts out the listing line up to the name. With the name at 50 and the newline before it at
    // 10, this takes characters 11 to 49.
    const std::string line = listed.substr(listed.rfind('\n', at) + 1, at - listed.rfind('\n', at) - 1);
    EXPECT_NE(line.find("stored"), std::string::npos) << line;
  }
  EXPECT_NE(listed.find("shrunk"), std::string::npos) << listed;  // a.txt still shrinks
  // An explicit rule is what was asked for.
  ASSERT_EQ(RunQvtool({"pack", "--zip", "--method-for", "two.txt=deflate", "src", "kept.zip"}).exit_status, 0);
  // "hi" in a fixed Deflate block needs 3 + 8 + 8 + 7 = 26 bits, thus 4 bytes for 2, yet the rule
  // for that name wins over storing.
  const std::string kept = RunQvtool({"list", "kept.zip"}).out;
  const std::size_t at = kept.find("two.txt");
  EXPECT_NE(kept.substr(kept.rfind('\n', at), at - kept.rfind('\n', at)).find("deflated"), std::string::npos) << kept;
}

TEST_F(PackHostTest, ZipArchivesRestoreNamesModesAndTimesInEveryPeer) {
  const std::string name = "\xC3\xA1rv\xC3\xADz.txt";  // árvíz.txt
  test::WriteFileBytes("src/" + name, test::ToBytes("flood"));
  ::chmod(("src/" + name).c_str(), 0640);
  ::chmod("src/sub/b.txt", 0755);
  const time_t when = 1700000001;  // an odd second: DOS time could not keep it
  utimbuf times{when, when};
  ::utime(("src/" + name).c_str(), &times);
  ASSERT_EQ(RunQvtool({"pack", "--zip", "src", "linux.zip"}).exit_status, 0);

  // A peer that is not installed is left out rather than failing the test; qvtool itself is always
  // tried. The UTF-8 locale lets the others create the accented name.
  std::vector<std::pair<std::string, std::vector<std::string>>> peers;
  if (!test::UnzipPath().empty()) peers.push_back({"unzip", {"/usr/bin/env", "LC_ALL=C.UTF-8", test::UnzipPath(), "-qq", "linux.zip", "-d", "by-unzip"}});
  if (!test::BsdtarPath().empty()) peers.push_back({"bsdtar", {"/usr/bin/env", "LC_ALL=C.UTF-8", test::BsdtarPath(), "-xf", "linux.zip", "-C", "by-bsdtar"}});
  if (!test::SevenZipPath().empty()) peers.push_back({"7z", {"/usr/bin/env", "LC_ALL=C.UTF-8", test::SevenZipPath(), "x", "-y", "-oby-7z", "linux.zip"}});
  peers.push_back({"qvtool", {QVTOOL_PATH, "extract", "-q", "-d", "by-qvtool", "linux.zip"}});
  for (const auto& [peer, command] : peers) {
    SCOPED_TRACE(peer);
    // The folder must exist before bsdtar's -C enters it, and the peer's label must match the
    // folder spelled in its command.
    fs::create_directories("by-" + peer);
    const std::vector<std::string> args(command.begin() + 1, command.end());
    const test::RunResult run = test::Run(command[0], args);
    ASSERT_EQ(run.exit_status, 0) << run.out << run.err;
    const fs::path restored = fs::path("by-" + peer) / name;
    ASSERT_TRUE(fs::exists(restored));
    EXPECT_EQ(test::ReadFileBytes(restored), test::ToBytes("flood"));
    struct stat st {};
    ASSERT_EQ(::stat(restored.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, when);
    if (peer != "qvtool") {  // Unix modes are restored by qvtool later
      // The mask drops the file type bits. Two different modes are checked, so one default mode
      // given to every file could not pass.
      EXPECT_EQ(st.st_mode & 0777, 0640u);
      ASSERT_EQ(::stat(("by-" + peer + "/sub/b.txt").c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0755u);
    }
  }
}

TEST_F(PackHostTest, DataFilesKeepCodePage437Names) {
  test::WriteFileBytes("src/\xC3\xA1rv\xC5\x91z.txt", test::ToBytes("x"));  // árvőz.txt: ő is the magazine's 0x93
  ASSERT_EQ(RunQvtool({"pack", "src", "issue.dat"}).exit_status, 0);
  Bytes data = test::ReadFileBytes("issue.dat");
  // Each byte of a data file is XORed with 0xA7; the same XOR again brings the stored names into
  // view.
  for (auto& b : data) b ^= 0xA7;
  const std::string text(data.begin(), data.end());
  // In code page 437 á is the single byte 0xA0, so finding it shows the name was converted from
  // UTF-8.
  EXPECT_NE(text.find("\xA0rv\x93z.txt"), std::string::npos);
  EXPECT_NE(RunQvtool({"list", "issue.dat"}).out.find("árvőz.txt"), std::string::npos);

  test::WriteFileBytes("src/\xE6\x97\xA5.txt", test::ToBytes("y"));  // 日.txt: no code page 437 form
  const test::RunResult refused = RunQvtool({"pack", "src", "issue2.dat"});
  EXPECT_EQ(refused.exit_status, 1);
  EXPECT_NE(refused.err.find("no code page 437 form"), std::string::npos) << refused.err;
  // Nothing stood at this name before, so a refused pack must not leave a partial file there.
  EXPECT_FALSE(fs::exists("issue2.dat"));
}

}  // namespace
}  // namespace qv::tools
