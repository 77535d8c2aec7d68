// The built qvtool, run as a user runs it: pack and extract round trips in
// every method, the listing, -j, -n, -q, failures and their exit status,
// scrambled input, names the reader refuses, usage errors.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/data_file.h"
#include "platform/files.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/zip_builder.h"
#include "tool_runner.h"
#include "qvtool/pack/pack.h"

namespace qv::tools {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::RunQvtool;

// Seeded and free of the clock, so a given size and seed give the same bytes on each run. About
// one byte in sixteen is drawn from the whole byte range and the rest are one of the letters A to
// D, which leaves the compressing methods redundancy to find without making the data trivial.
Bytes Noise(std::size_t size, unsigned seed) {
  std::mt19937 gen(seed);
  Bytes data(size);
  for (auto& b : data) b = static_cast<std::uint8_t>(gen() % 16 == 0 ? gen() : 'A' + gen() % 4);
  return data;
}

// Sets access and modification time alike. The ASSERT needs a function returning void, and on
// failure it leaves only this helper, not the test that called it.
void SetTime(const fs::path& path, std::uint32_t dos_date_time) {
  const std::int64_t when = platform::UnixFromDosDateTime(dos_date_time);
  utimbuf times{static_cast<time_t>(when), static_cast<time_t>(when)};
  ASSERT_EQ(::utime(path.c_str(), &times), 0);
}

// src/: a text, a binary in a folder, an empty file, a deeper folder and an
// empty one, all stamped 2024-06-15 12:30:00.
void MakeSource() {
  fs::create_directories("src/pics");
  fs::create_directories("src/sub/deeper");
  fs::create_directories("src/emptydir");
  // The bytes above 0x7F and the CR LF pairs have to come back unchanged, since the trees are
  // compared byte for byte. Each hex escape ends where the next character is no hex digit, so the
  // space and the "s" after them are text of their own.
  test::WriteFileBytes("src/a.txt", test::ToBytes("Els\x93 sor\r\nM\xa0sodik sor\r\n"));
  test::WriteFileBytes("src/pics/b.bin", Noise(100000, 1));
  test::WriteFileBytes("src/EMPTY.DAT", {});
  test::WriteFileBytes("src/sub/deeper/c.txt", Noise(70000, 2));
  // Stamped last on purpose: creating a file or folder changes the modification time of the folder
  // it lies in, so stamping while still writing would leave folders with the current time. The
  // walk takes in folders as well as files, but not src itself.
  for (const auto& e : fs::recursive_directory_iterator("src")) SetTime(e.path(), test::kDefaultDosTime);
}

// Every file and folder of `from` is in `to` with the same bytes and time.
void ExpectSameTree(const fs::path& from, const fs::path& to) {
  // Counts the files compared, so that a source tree that is empty or half made can't pass with
  // nothing checked.
  std::size_t files = 0;
  // Walks `from` only, so an entry that exists in `to` alone goes unnoticed. For a folder the
  // check is that it exists; bytes and times are compared for files.
  for (const auto& e : fs::recursive_directory_iterator(from)) {
    const fs::path relative = fs::relative(e.path(), from);
    SCOPED_TRACE(relative.string());
    if (e.is_directory()) {
      EXPECT_TRUE(fs::is_directory(to / relative));
      continue;
    }
    ++files;
    // An ASSERT because the lines below read the file and its time, and last_write_time throws
    // when the file is missing. It ends this helper; the calling test goes on.
    ASSERT_TRUE(fs::exists(to / relative));
    EXPECT_EQ(test::ReadFileBytes(to / relative), test::ReadFileBytes(e.path()));
    // An exact comparison works because the stamp is a whole, even second, and the DOS time in a
    // ZIP header counts in steps of two seconds. An odd second would not survive the round trip.
    EXPECT_EQ(fs::last_write_time(to / relative), fs::last_write_time(e.path()));
  }
  // The four that MakeSource writes: a.txt, EMPTY.DAT, pics/b.bin and sub/deeper/c.txt. Adding a
  // file there means changing this number.
  EXPECT_EQ(files, 4u);
}

// A line counts only once its "\n" is there: "a\nb" gives just "a", and an unfinished last line is
// dropped. Line counts in the tests below rest on this.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(text.substr(start, nl - start));
  return lines;
}

// Both texts must stand on the same line, in either order. Searching the whole output for each
// would also pass when the method belongs to one member and the name to another.
bool HasLineWith(const std::string& text, const std::string& a, const std::string& b) {
  const auto lines = Lines(text);
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
    return l.find(a) != std::string::npos && l.find(b) != std::string::npos;
  });
}

// Gives each test a fresh scratch folder and the src tree. The tests name their files by relative
// paths, and hand runtime() to the tool where they look afterwards at what it left there.
class QvtoolTest : public ::testing::Test {
 protected:
  // Runs after the members are constructed, so scratch_ exists before the tree is written.
  void SetUp() override { MakeSource(); }
  // Only the path: a test that passes it to the tool creates the folder first.
  fs::path runtime() const { return scratch_.path() / "runtime"; }
  // Temporary files qvtool left on its drive C:.
  std::size_t LeftOnDriveC() const {
    // A missing folder counts as nothing left, so a run that never needed the drive passes as
    // well. Only direct entries are counted; a folder with files in it counts as one.
    const fs::path drive = runtime() / "quenvora";
    if (!fs::exists(drive)) return 0;
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(drive), fs::directory_iterator()));
  }

  test::ScratchDir scratch_;
};

// One pack run: `method` is the word given to --method, and `plain_zip` decides whether --zip is
// added and which name the output gets.
struct MethodCase {
  const char* method;
  bool plain_zip;
  const char* listed;  // the method name list shows for the files
};
// Test names and failures show the method and the container, not raw bytes.
void PrintTo(const MethodCase& c, std::ostream* os) { *os << c.method << (c.plain_zip ? ", plain ZIP" : ", data file"); }

// Adds no code of its own; it joins the fixture's source tree with the parameter that TEST_P reads
// through GetParam.
class PackRoundTripTest : public QvtoolTest, public ::testing::WithParamInterface<MethodCase> {};

// Packs src, lists the result and extracts it to dest, each step asserting the exit status of the
// one before, so a failure is reported at the command that caused it, with its error text.
TEST_P(PackRoundTripTest, ExtractGivesTheFolderBack) {
  const MethodCase& c = GetParam();
  fs::create_directories(runtime());
  const std::string out = c.plain_zip ? "out.zip" : "out.dat";
  std::vector<std::string> args = {"pack", "--method", c.method, "src", out};
  // Position 1 is right behind the command word, giving pack --zip --method store src out.zip.
  if (c.plain_zip) args.insert(args.begin() + 1, "--zip");
  const test::RunResult packed = RunQvtool(args, runtime());
  ASSERT_EQ(packed.exit_status, 0) << packed.err;

  const test::RunResult listed = RunQvtool({"list", out}, runtime());
  ASSERT_EQ(listed.exit_status, 0) << listed.err;
  EXPECT_TRUE(HasLineWith(listed.out, c.listed, "pics/b.bin")) << listed.out;
  // An empty file is listed as stored whatever method was asked for, so this line does not use
  // c.listed.
  EXPECT_TRUE(HasLineWith(listed.out, "stored", "EMPTY.DAT")) << listed.out;

  const test::RunResult extracted = RunQvtool({"extract", "-d", "dest", out}, runtime());
  ASSERT_EQ(extracted.exit_status, 0) << extracted.err;
  ExpectSameTree("src", "dest");
  // Temporary files made for reading the archive must be gone once the tool has ended, for the
  // data file as for the plain ZIP.
  EXPECT_EQ(LeftOnDriveC(), 0u);

  // A second opinion from a separate unzip program, so that a mistake shared by the packer and the
  // extractor would still show. It is left out where no unzip is found, and for data files, which
  // are not ZIP archives until unscrambled.
  if (c.plain_zip && !test::UnzipPath().empty()) {
    const test::RunResult tested = test::Run(test::UnzipPath(), {"-t", out});
    EXPECT_EQ(tested.exit_status, 0) << tested.out;
  }
}

INSTANTIATE_TEST_SUITE_P(Methods, PackRoundTripTest,
                         ::testing::Values(MethodCase{"store", true, "stored"}, MethodCase{"deflate", true, "deflated"},
                                           MethodCase{"shrink", true, "shrunk"}, MethodCase{"implode", true, "imploded"},
                                           MethodCase{"store", false, "stored"}, MethodCase{"deflate", false, "deflated"},
                                           MethodCase{"shrink", false, "shrunk"}, MethodCase{"implode", false, "imploded"}),
                         [](const ::testing::TestParamInfo<MethodCase>& p) {
                           // The suffix keeps the names unique, as each method appears twice:
                           // storeZip and storeDataFile. googletest accepts only letters, digits
                           // and underscores here, so the text that PrintTo gives would not do.
                           return std::string(p.param.method) + (p.param.plain_zip ? "Zip" : "DataFile");
                         });

TEST_F(QvtoolTest, PackIsReproducibleAndTheDataFileIsTheArchiveScrambled) {
  ASSERT_EQ(RunQvtool({"pack", "--zip", "--method", "implode", "src", "one.zip"}).exit_status, 0);
  ASSERT_EQ(RunQvtool({"pack", "--zip", "--method", "implode", "src", "two.zip"}).exit_status, 0);
  ASSERT_EQ(RunQvtool({"pack", "--method", "implode", "src", "one.dat"}).exit_status, 0);
  const Bytes zip = test::ReadFileBytes("one.zip");
  // Equal byte for byte, so nothing that differs between two runs, such as the time of packing,
  // may get into the archive.
  EXPECT_EQ(test::ReadFileBytes("two.zip"), zip);
  // The data file is an MS-DOS archive scrambled: the same members as the
  // Linux-style --zip archive, with other headers.
  Bytes data = test::ReadFileBytes("one.dat");
  // XOR with one key byte is its own inverse, so the same step that scrambles also gives the
  // archive back.
  for (auto& byte : data) byte ^= common::kScrambleKey;
  test::WriteFileBytes("one-plain.zip", data);
  // The size is tested first, which keeps the indexing within the data. The four bytes are the
  // signature of a ZIP local file header, with which the unscrambled archive has to begin.
  ASSERT_TRUE(data.size() > 4 && data[0] == 'P' && data[1] == 'K' && data[2] == 3 && data[3] == 4);
  // The listings are compared, not the bytes, because the headers of the two archives differ.
  EXPECT_EQ(RunQvtool({"list", "one-plain.zip"}).out, RunQvtool({"list", "one.zip"}).out);
}

TEST_F(QvtoolTest, MethodRulesPickTheMethodPerMember) {
  // The rule is written *.TXT but takes a.txt and sub/deeper/c.txt: case is ignored, and the
  // pattern also reaches files inside folders. A member that no rule matches would get the method
  // store.
  ASSERT_EQ(RunQvtool({"pack", "--zip", "--method", "store", "--method-for", "*.TXT=shrink", "--method-for",
                       "pics/*=implode", "src", "mixed.zip"})
                .exit_status,
            0);
  const test::RunResult listed = RunQvtool({"list", "mixed.zip"});
  EXPECT_TRUE(HasLineWith(listed.out, "shrunk", "a.txt")) << listed.out;
  EXPECT_TRUE(HasLineWith(listed.out, "shrunk", "sub/deeper/c.txt")) << listed.out;
  EXPECT_TRUE(HasLineWith(listed.out, "imploded", "pics/b.bin")) << listed.out;

  // From here MethodFor is asked directly, without running the tool, so the order of the rules can
  // be tested on names that are in no archive.
  PackOptions options;
  options.method = PackMethod::kDeflate;
  options.rules = {{"*.jpg", PackMethod::kStore}, {"pics/x*", PackMethod::kShrink}, {"*", PackMethod::kImplode}};
  // Matches both "*.jpg" and "*"; the earlier rule wins. In the next line pics/x.bin fails the
  // first rule and is taken by the second, before "*" is reached.
  EXPECT_EQ(MethodFor("pics/a.JPG", options), PackMethod::kStore);  // first rule that matches
  EXPECT_EQ(MethodFor("pics/x.bin", options), PackMethod::kShrink);
  EXPECT_EQ(MethodFor("other/x.bin", options), PackMethod::kImplode);
  // With the catch-all rule gone other/x.bin matches nothing, and options.method decides.
  options.rules.pop_back();
  EXPECT_EQ(MethodFor("other/x.bin", options), PackMethod::kDeflate);
}

TEST_F(QvtoolTest, ListShowsEveryField) {
  test::ZipBuilder zip;
  // 26 bytes (three times seven, and five), stored as they are, hence the same figure in both size
  // columns and 0% saved.
  zip.Add("READ.ME", "hello, hello, hello, hello");
  zip.AddDirectory("pics/");
  zip.AddDeflated("pics/a.txt", test::ToBytes(std::string(1000, 'x')));
  zip.WriteTo("fields.zip");
  const test::RunResult listed = RunQvtool({"list", "fields.zip"});
  ASSERT_EQ(listed.exit_status, 0) << listed.err;
  const std::vector<std::string> lines = Lines(listed.out);
  // Three member lines and four around them: the heading, the total at the end and one line on the
  // inner side of each. With a single member the same count gives the 5 expected further down.
  ASSERT_EQ(lines.size(), 7u) << listed.out;
  EXPECT_EQ(lines[0], "      Size     Packed Saved Method     Date       Time     Name");
  EXPECT_EQ(lines[2], "        26         26    0% stored     2024-06-15 12:30:00 READ.ME");
  EXPECT_EQ(lines[3], "         0          0    0% stored     2024-06-15 12:30:00 pics/");
  // Computed here and not written as a number, because the length of deflate output may change
  // with the zlib in use.
  const std::size_t packed = test::ZlibDeflate(test::ToBytes(std::string(1000, 'x'))).size();
  // Pads the figure to the ten columns of the Packed field: a two-digit size gets eight spaces
  // before it.
  EXPECT_EQ(lines[4], "      1000 " + std::string(10 - std::to_string(packed).size(), ' ') + std::to_string(packed) +
                          "   99% deflated   2024-06-15 12:30:00 pics/a.txt");
  EXPECT_TRUE(lines[6].ends_with("3 members")) << lines[6];

  const test::RunResult some = RunQvtool({"list", "fields.zip", "*.ME"});
  EXPECT_EQ(Lines(some.out).size(), 5u) << some.out;
  EXPECT_TRUE(HasLineWith(some.out, "26", "READ.ME"));
  // A spec that matches nothing is a failure with a message, not an empty listing with status 0.
  const test::RunResult none = RunQvtool({"list", "fields.zip", "NOSUCH.TXT"});
  EXPECT_EQ(none.exit_status, 1);
  EXPECT_NE(none.err.find("no member"), std::string::npos);
}

TEST_F(QvtoolTest, SpecsNameFoldersWithSlashes) {
  ASSERT_EQ(RunQvtool({"pack", "--zip", "src", "specs.zip"}).exit_status, 0);
  // Patterns match in case unless -C; the reader's spec never does.
  const test::RunResult exact = RunQvtool({"extract", "-d", "dest", "specs.zip", "PICS/B.BIN"});
  // The default matching is exact in case, so PICS/B.BIN does not find pics/b.bin, and the message
  // repeats the spec as typed.
  EXPECT_EQ(exact.exit_status, 1);
  EXPECT_NE(exact.err.find("no member of specs.zip matches PICS/B.BIN"), std::string::npos) << exact.err;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"extract", "-d", "dest", "specs.zip", "pics/b.bin"},
        std::vector<std::string>{"extract", "specs.zip", "PICS/B.BIN", "-C", "-d", "dest"},
        std::vector<std::string>{"extract", "--reader=kernel", "-d", "dest", "specs.zip", "PICS/B.BIN"}}) {
    // Clears what the last round extracted; otherwise its pics/b.bin would satisfy the check even
    // if this round wrote nothing. The second round also puts the options after the archive and
    // the spec.
    fs::remove_all("dest");
    const test::RunResult one = RunQvtool(args);
    ASSERT_EQ(one.exit_status, 0) << one.err;
    EXPECT_EQ(test::ReadFileBytes("dest/pics/b.bin"), test::ReadFileBytes("src/pics/b.bin"));
    // Shows that the spec really limited the run to the one member.
    EXPECT_FALSE(fs::exists("dest/a.txt"));
  }
  const test::RunResult listed = RunQvtool({"list", "specs.zip", "sub/deeper/c.txt"});
  EXPECT_EQ(listed.exit_status, 0);
  EXPECT_TRUE(HasLineWith(listed.out, "70000", "sub/deeper/c.txt")) << listed.out;
}

TEST_F(QvtoolTest, FlatExtractionDropsTheFolders) {
  ASSERT_EQ(RunQvtool({"pack", "--zip", "src", "flat.zip"}).exit_status, 0);
  const test::RunResult run = RunQvtool({"extract", "-j", "-d", "dest", "flat.zip"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  // The files land directly in dest under their last name part. The source names stay distinct
  // without their folders, so no file replaces another here.
  EXPECT_EQ(test::ReadFileBytes("dest/b.bin"), test::ReadFileBytes("src/pics/b.bin"));
  EXPECT_EQ(test::ReadFileBytes("dest/c.txt"), test::ReadFileBytes("src/sub/deeper/c.txt"));
  EXPECT_FALSE(fs::exists("dest/pics"));
  // A folder member creates nothing in flat extraction, even when it is empty.
  EXPECT_FALSE(fs::exists("dest/emptydir"));
}

TEST_F(QvtoolTest, NeverOverwriteKeepsExistingFiles) {
  ASSERT_EQ(RunQvtool({"pack", "--zip", "src", "keep.zip"}).exit_status, 0);
  fs::create_directories("dest");
  test::WriteFileBytes("dest/a.txt", test::ToBytes("mine"));
  // Keeping a file is not a failure: the status stays 0, the skipped member is named, and the
  // other members are still extracted.
  const test::RunResult kept = RunQvtool({"extract", "-n", "-d", "dest", "keep.zip"});
  EXPECT_EQ(kept.exit_status, 0) << kept.err;
  EXPECT_EQ(test::ReadFileBytes("dest/a.txt"), test::ToBytes("mine"));
  EXPECT_TRUE(HasLineWith(kept.out, "skipping", "a.txt")) << kept.out;
  EXPECT_EQ(test::ReadFileBytes("dest/pics/b.bin"), test::ReadFileBytes("src/pics/b.bin"));

  // The same archive and folder without -n: the existing file is replaced.
  const test::RunResult replaced = RunQvtool({"extract", "keep.zip", "-d", "dest"});
  EXPECT_EQ(replaced.exit_status, 0);
  EXPECT_EQ(test::ReadFileBytes("dest/a.txt"), test::ReadFileBytes("src/a.txt"));
}

TEST_F(QvtoolTest, QuietShowsNothingButExtracts) {
  ASSERT_EQ(RunQvtool({"pack", "--zip", "src", "quiet.zip"}).exit_status, 0);
  const test::RunResult run = RunQvtool({"extract", "-q", "-d", "dest", "quiet.zip"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  // Without this a run that did nothing at all would also pass as quiet.
  ExpectSameTree("src", "dest");
  // The counterpart: the same archive without -q does print its member lines, so the empty output
  // above comes from the option.
  const test::RunResult loud = RunQvtool({"extract", "-d", "again", "quiet.zip"});
  EXPECT_TRUE(HasLineWith(loud.out, "inflating", "pics/b.bin")) << loud.out;
  EXPECT_TRUE(HasLineWith(loud.out, "creating", "emptydir/")) << loud.out;
}

// good, CRC mismatch, reduced, deflate data that is no deflate, good: the
// failures are named with their reasons, the good members are extracted
// (the last one after the reader abandoned its walk), and the status says it.
TEST_F(QvtoolTest, FailedMembersAreNamedAndTheRestExtracted) {
  test::ZipBuilder zip;
  zip.Add("first.txt", "first member");
  // The data is sound and only the recorded CRC is changed, through the entry that Add returns,
  // before WriteTo writes the archive. The mismatch can therefore show only after the data has
  // been read.
  zip.Add("badcrc.txt", "data whose CRC is wrong").crc = 0x12345678;
  zip.AddPacked("unknown.txt", 77, test::ToBytes("xxxx"), test::ToBytes("never read"));
  // Method 8 is deflate. The first three bits of 0xFF say "last block" and block type 3, which the
  // format reserves, so decoding fails at the very first block.
  zip.AddPacked("broken.txt", 8, Bytes(16, 0xFF), test::ToBytes("never read either"));
  zip.Add("last.txt", "last member");
  zip.WriteTo("bad.zip");
  const test::RunResult run = RunQvtool({"extract", "-d", "dest", "bad.zip"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_TRUE(HasLineWith(run.err, "badcrc.txt", "CRC mismatch")) << run.err;
  EXPECT_TRUE(HasLineWith(run.err, "unknown.txt", "unsupported: compression method 77")) << run.err;
  EXPECT_TRUE(HasLineWith(run.err, "broken.txt", "damaged")) << run.err;
  // Three failures of three kinds, counted against all five members.
  EXPECT_NE(run.err.find("3 of 5 members failed"), std::string::npos) << run.err;
  EXPECT_EQ(test::ReadFileBytes("dest/first.txt"), test::ToBytes("first member"));
  EXPECT_EQ(test::ReadFileBytes("dest/last.txt"), test::ToBytes("last member"));
  // A member that fails its check must not stay behind as a file that looks extracted.
  EXPECT_FALSE(fs::exists("dest/badcrc.txt"));
  EXPECT_FALSE(fs::exists("dest/broken.txt"));

  // The status covers the selected members only: the damaged ones in the same archive don't matter
  // when they are not asked for. The new folder keeps the first run's last.txt out of it.
  const test::RunResult good_only = RunQvtool({"extract", "-d", "dest2", "bad.zip", "last.txt"});
  EXPECT_EQ(good_only.exit_status, 0) << good_only.err;
}

// The readers' refusal of a method names its number once, and its name
// where the readers' table has one.
TEST_F(QvtoolTest, TheReadersNameARefusedMethodByItsNumber) {
  test::ZipBuilder zip;
  zip.AddPacked("lzma.txt", 14, test::ToBytes("xxxx"), test::ToBytes("never read"));
  zip.AddPacked("reduced.txt", 2, test::ToBytes("xxxx"), test::ToBytes("never read"));
  zip.Add("last.txt", "last member");
  zip.WriteTo("methods.zip");
  // Both readers have to give the same text. The option itself becomes part of the folder name, so
  // the two runs don't share one.
  for (const char* reader : {"--reader=kernel", "--reader=qvtext"}) {
    SCOPED_TRACE(reader);
    const test::RunResult run = RunQvtool({"extract", reader, "-d", std::string("d") + reader, "methods.zip"});
    EXPECT_EQ(run.exit_status, 1);
    // The search text runs from the program's name to the line's end, so a number or name given
    // twice would fail it. Method 14 appears by number alone, method 2 with its name in brackets.
    EXPECT_NE(run.err.find("qvtool: lzma.txt: compression method 14 is not supported (-6)\n"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("qvtool: reduced.txt: compression method 2 (reduced 1) is not supported (-6)\n"),
              std::string::npos)
        << run.err;
  }
}

TEST_F(QvtoolTest, ScrambledInputIsDetectedWhateverTheKey) {
  fs::create_directories(runtime());
  ASSERT_EQ(RunQvtool({"pack", "--zip", "src", "plain.zip"}).exit_status, 0);
  // One file with a key given on the command line and one with the default key. The loop below
  // tells the tool neither, so it has to find the key in the data.
  ASSERT_EQ(RunQvtool({"scramble", "--key", "0x5A", "plain.zip", "other.dat"}).exit_status, 0);
  ASSERT_EQ(RunQvtool({"scramble", "plain.zip", "ours.dat"}).exit_status, 0);
  for (const char* data_file : {"other.dat", "ours.dat"}) {
    SCOPED_TRACE(data_file);
    const test::RunResult listed = RunQvtool({"list", data_file}, runtime());
    EXPECT_EQ(listed.exit_status, 0) << listed.err;
    EXPECT_TRUE(HasLineWith(listed.out, "deflated", "pics/b.bin")) << listed.out;
    const test::RunResult run = RunQvtool({"extract", "-q", "-d", std::string("dest-") + data_file, data_file}, runtime());
    EXPECT_EQ(run.exit_status, 0) << run.err;
    ExpectSameTree("src", std::string("dest-") + data_file);
    EXPECT_EQ(LeftOnDriveC(), 0u);
  }
  // Scrambling again with the same key, or with the key found in the file,
  // gives the archive back.
  ASSERT_EQ(RunQvtool({"scramble", "ours.dat", "back.zip"}).exit_status, 0);
  EXPECT_EQ(test::ReadFileBytes("back.zip"), test::ReadFileBytes("plain.zip"));
  // Here the default key would be the wrong one, as other.dat was made with 0x5A; auto takes the
  // key from the file.
  ASSERT_EQ(RunQvtool({"scramble", "--key", "auto", "other.dat", "back2.zip"}).exit_status, 0);
  EXPECT_EQ(test::ReadFileBytes("back2.zip"), test::ReadFileBytes("plain.zip"));

  test::WriteFileBytes("notes.txt", test::ToBytes("not an archive at all"));
  // Text that is no archive under any key is refused with a reason, not listed as an empty
  // archive.
  const test::RunResult refused = RunQvtool({"list", "notes.txt"});
  EXPECT_EQ(refused.exit_status, 1);
  EXPECT_NE(refused.err.find("neither a ZIP archive nor a scrambled data file"), std::string::npos) << refused.err;
}

TEST_F(QvtoolTest, NamesTheReaderRefusesAreReadThroughAnAlias) {
  fs::create_directories(runtime());
  ASSERT_EQ(RunQvtool({"pack", "--zip", "src", "plain.zip"}).exit_status, 0);
  // Byte copies of one good archive, so any difference in the result can come only from the name:
  // one without a dot, one with an extra extension before .zip.
  fs::copy_file("plain.zip", "no-dot");
  fs::copy_file("plain.zip", "tool.exe.zip");
  for (const char* name : {"no-dot", "tool.exe.zip"}) {
    SCOPED_TRACE(name);
    const test::RunResult run = RunQvtool({"extract", "-q", "-d", std::string("d-") + name, name}, runtime());
    EXPECT_EQ(run.exit_status, 0) << run.err;
    ExpectSameTree("src", std::string("d-") + name);
    // The same file once more through the kernel reader, into a folder of its own so that the
    // first run's files can't stand in for it.
    const test::RunResult reader =
        RunQvtool({"extract", "--reader=kernel", "-q", "-d", std::string("r-") + name, name}, runtime());
    EXPECT_EQ(reader.exit_status, 0) << reader.err;
    ExpectSameTree("src", std::string("r-") + name);
    // Whatever was made to reach the archive under another name must be removed after both runs.
    EXPECT_EQ(LeftOnDriveC(), 0u);
  }
}

// Each reader's name capacity: a 100-character name is one the graphical
// reader keeps and the text reader (79) does not.
TEST_F(QvtoolTest, EachReaderExtractsWithItsOwnNameCapacity) {
  // 96 and 4 make 100 characters, between the capacities of the two readers.
  const std::string long_name = std::string(96, 'n') + ".txt";
  test::ZipBuilder zip;
  zip.Add("short.txt", "short");
  zip.Add(long_name, "long");
  zip.WriteTo("names.zip");
  const test::RunResult kernel = RunQvtool({"extract", "--reader=kernel", "-d", "k", "names.zip"});
  EXPECT_EQ(kernel.exit_status, 0) << kernel.err;
  EXPECT_EQ(test::ReadFileBytes(fs::path("k") / long_name), test::ToBytes("long"));
  const test::RunResult text = RunQvtool({"extract", "--reader=qvtext", "-d", "t", "names.zip"});
  EXPECT_EQ(text.exit_status, 1);
  EXPECT_NE(text.err.find("its name is longer than the reader keeps (79 characters)"), std::string::npos) << text.err;
  // The name that is too long fails only its own member; the short one before it is still
  // extracted.
  EXPECT_EQ(test::ReadFileBytes("t/short.txt"), test::ToBytes("short"));
  EXPECT_FALSE(fs::exists(fs::path("t") / long_name));
  // An unknown reader is an error in the command line, hence 2, where a member that failed gives
  // 1.
  EXPECT_EQ(RunQvtool({"extract", "--reader=other", "names.zip"}).exit_status, 2);
}

// Both builds of the archive reader are linked into qvtool: a copy of
// qvtool alone in a folder, with no program beside it or installed, still
// extracts as either reader.
TEST_F(QvtoolTest, BothReadersRunInQvtoolItself) {
  fs::create_directories("alone");
  // Only the program is copied, so a reader that needed a second program beside it would fail
  // here.
  fs::copy_file(QVTOOL_PATH, "alone/qvtool");
  test::ZipBuilder zip;
  zip.Add("a.txt", "first");
  zip.WriteTo("one.zip");
  for (const std::string reader : {"kernel", "qvtext"}) {
    SCOPED_TRACE(reader);
    // The copy is named by its absolute path, so it is this one that runs and not the built tool
    // that RunQvtool starts.
    const test::RunResult run = test::Run((fs::current_path() / "alone" / "qvtool").string(),
                                          {"extract", "--reader=" + reader, "-d", reader, "one.zip"});
    EXPECT_EQ(run.exit_status, 0) << run.err;
    // The whole output is compared: a stored member is reported as copying, and nothing else may
    // be printed.
    EXPECT_EQ(run.out, "     copying: a.txt\n");
    EXPECT_EQ(test::ReadFileBytes(fs::path(reader) / "a.txt"), test::ToBytes("first"));
  }
}

TEST_F(QvtoolTest, DamagedArchivesSayWhy) {
  ASSERT_EQ(RunQvtool({"pack", "--zip", "src", "whole.zip"}).exit_status, 0);
  Bytes cut = test::ReadFileBytes("whole.zip");
  // The central directory and the end record lie at the end of a ZIP. The first 200 bytes of an
  // archive this large hold neither, though it still begins like a good one.
  cut.resize(200);
  test::WriteFileBytes("cut.zip", cut);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"list", "cut.zip"}, std::vector<std::string>{"extract", "-d", "dest", "cut.zip"}}) {
    const test::RunResult run = RunQvtool(args);
    EXPECT_EQ(run.exit_status, 1) << args[0];
    EXPECT_NE(run.err.find("no ZIP end record"), std::string::npos) << run.err;
  }
  // The kernel reader gives a reason of its own, about the central directory and not the end
  // record.
  const test::RunResult reader = RunQvtool({"extract", "--reader=kernel", "-d", "dest", "cut.zip"});
  EXPECT_EQ(reader.exit_status, 1);
  EXPECT_NE(reader.err.find("no central directory"), std::string::npos) << reader.err;
  // An archive that can't be opened is a failure of the work, status 1, not a usage error.
  EXPECT_EQ(RunQvtool({"list", "missing.zip"}).exit_status, 1);
}

// Uses no fixture, so there is no source tree and none of the files named below is created by the
// test. The errors have to be found in the arguments themselves.
TEST(QvtoolUsageTest, HelpAndUsageErrors) {
  for (const char* command : {"list", "extract", "pack", "scramble"}) {
    const test::RunResult help = RunQvtool({command, "--help"});
    EXPECT_EQ(help.exit_status, 0) << command;
    EXPECT_TRUE(help.out.starts_with(std::string("usage: qvtool ") + command)) << help.out;
  }
  const test::RunResult usage = RunQvtool({"--help"});
  EXPECT_EQ(usage.exit_status, 0);
  // Each command's line in qvtool's usage: its words, then what it does in
  // the column every line says it in, after a gap of two spaces at least,
  // or on a line of its own when the words reach that far.
  std::vector<std::string> lines;
  std::istringstream text(usage.out);
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  // Column 44, counted from 0, is where the descriptions begin; a line with this much indent only
  // carries a description.
  const std::string indent(44, ' ');
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    // Skips headings and other lines that don't begin with two spaces, and lines that hold
    // description text alone.
    if (!line.starts_with("  ") || line.starts_with(indent)) continue;
    // When the next line is a description line, the words of this one may run past the column, so
    // its layout is not checked.
    if (i + 1 < lines.size() && lines[i + 1].starts_with(indent)) continue;
    // Makes sure columns 42 to 44 exist before they are read: the two blanks of the gap, then the
    // first character of the description.
    ASSERT_GT(line.size(), 44u) << line;
    EXPECT_EQ(line.substr(42, 2), "  ") << line;
    EXPECT_NE(line[44], ' ') << line;
  }
  struct Row {
    std::vector<std::string> args;
  };
  // The first row is the tool with no arguments at all. Others have an unknown letter behind a
  // valid one (-qx), an option whose value is missing, or a key of 256, one more than a byte can
  // hold.
  const Row rows[] = {{{}},
                      {{"frobnicate"}},
                      {{"list"}},
                      {{"extract"}},
                      {{"extract", "-x", "a.zip"}},
                      {{"extract", "a.zip", "-qx"}},
                      {{"extract", "-O", "NO-SUCH-CHARSET", "specs.zip"}},
                      {{"list", "-O", "NO-SUCH-CHARSET", "specs.zip"}},
                      {{"pack", "onlydir"}},
                      {{"pack", "--method", "reduce", "d", "o"}},
                      {{"pack", "--method-for", "nomethod", "d", "o"}},
                      {{"pack", "--implode-dictionary", "16k", "d", "o"}},
                      {{"pack", "--method"}},
                      {{"scramble", "in"}},
                      {{"scramble", "--key", "256", "in", "out"}}};
  for (const Row& row : rows) {
    const test::RunResult run = RunQvtool(row.args);
    // Status 2 is kept for a wrong command line, so a script can tell it from a run that failed
    // with 1. The arguments are printed because the rows have no names.
    EXPECT_EQ(run.exit_status, 2) << ::testing::PrintToString(row.args) << run.err;
    EXPECT_FALSE(run.err.empty());
  }
}

}  // namespace
}  // namespace qv::tools
