// qvtool unpack and pack: an issue unpacked and packed again gives the
// same members (names, data, times, attributes), the sample's and the big
// issue's; what cannot come back is refused before anything is written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "qvtool/issue/issue_archive.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/zip_builder.h"
#include "tool_runner.h"

namespace qv::tools {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

// A member as the readers read it, with the fields pack makes from a file.
struct Member {
  // The parts of a name come with '\' between them: the ZIP name x/y.txt is read as x\y.txt.
  std::string name;
  bool is_directory = false;
  // The DOS date is in the upper 16 bits and the time in the lower 16, so one comparison covers
  // both.
  std::uint32_t dos_date_time = 0;
  // DOS bits: 0x01 read-only, 0x02 hidden, 0x10 folder, 0x20 archive.
  std::uint8_t attributes = 0;
  Bytes bytes;
};

std::vector<Member> MembersOf(const std::string& path) {
  const IssueArchive issue(path);
  std::vector<Member> members;
  for (std::size_t i = 0; i < issue.members().size(); ++i) {
    const IssueMember& m = issue.members()[i];
    // A folder's data is not read; its bytes stay empty, so folders compare equal in this field.
    members.push_back({m.name, m.is_directory, m.dos_date_time, m.attributes,
                       m.is_directory ? Bytes{} : issue.ReadMember(i).value()});
  }
  return members;
}

// Compares by position, so the order of the members counts as well as their content. It suits only
// issues whose members already stand in the order that pack writes.
void ExpectSameMembers(const std::string& original, const std::string& repacked) {
  const std::vector<Member> want = MembersOf(original);
  const std::vector<Member> got = MembersOf(repacked);
  // Checked first and fatal, because the loop uses one index for both lists.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(want[i].name);
    EXPECT_EQ(got[i].name, want[i].name);
    EXPECT_EQ(got[i].is_directory, want[i].is_directory);
    EXPECT_EQ(got[i].dos_date_time, want[i].dos_date_time);
    EXPECT_EQ(got[i].attributes, want[i].attributes);
    // EXPECT_EQ would print both byte vectors on a mismatch; this prints only their sizes.
    EXPECT_TRUE(got[i].bytes == want[i].bytes) << got[i].bytes.size() << " bytes, want " << want[i].bytes.size();
  }
}

// unpack ISSUE DIR, then pack DIR OUT, both with or without UTF-8.
void UnpackAndPack(const std::string& issue, bool utf8, const fs::path& runtime_dir, const std::string& dir,
                   const std::string& out) {
  std::vector<std::string> unpack = {"unpack", issue, dir};
  std::vector<std::string> pack = {"pack", dir, out};
  if (utf8) {
    // Inserting at begin() + 1 puts the option after the command word: unpack --to-utf8 ISSUE DIR.
    unpack.insert(unpack.begin() + 1, "--to-utf8");
    pack.insert(pack.begin() + 1, "--from-utf8");
  }
  const test::RunResult unpacked = test::RunQvtool(unpack, runtime_dir);
  // A failed ASSERT leaves only this helper; the calling test goes on to its comparison, which
  // then has no packed file to read.
  ASSERT_EQ(unpacked.exit_status, 0) << unpacked.err;
  EXPECT_EQ(unpacked.err, "");  // nothing that pack gives back otherwise
  const test::RunResult packed = test::RunQvtool(pack, runtime_dir);
  ASSERT_EQ(packed.exit_status, 0) << packed.err;
}

TEST(Unpack, TheSampleComesBackMemberForMember) {
  const test::ScratchDir scratch;
  for (const bool utf8 : {false, true}) {
    SCOPED_TRACE(utf8 ? "--to-utf8" : "as stored");
    // Each pass has its own folder, since unpack refuses one that is not empty.
    const std::string dir = utf8 ? "utf8" : "stored";
    UnpackAndPack(QV_SAMPLE_DATA_FILE, utf8, scratch.path(), dir, dir + ".dat");
    ExpectSameMembers(QV_SAMPLE_DATA_FILE, dir + ".dat");
    if (!utf8) continue;
    // The sources the sample is kept in are what --to-utf8 writes.
    for (const fs::directory_entry& source : fs::directory_iterator(QV_SAMPLE_SOURCE_DIR)) {
      SCOPED_TRACE(source.path().filename().string());
      // The walk goes over the sources, so each of them must have been unpacked under its own file
      // name with the same bytes.
      EXPECT_EQ(test::ReadFileBytes(dir / source.path().filename()), test::ReadFileBytes(source.path()));
    }
  }
}

TEST(Unpack, TheBigIssueComesBackMemberForMember) {
  // "&&" makes the shell's status non-zero when either program is missing.
  if (test::Run("sh", {"-c", "command -v python3 && command -v cjpeg"}).exit_status != 0)
    GTEST_SKIP() << "make-big-issue needs python3 and cjpeg";
  const test::ScratchDir scratch;
  // The script is given the folder to fill and the built qvtool; the issue it leaves there is
  // big/quenvora.dat.
  const test::RunResult made = test::Run(QV_MAKE_BIG_ISSUE, {"big", QVTOOL_PATH});
  ASSERT_EQ(made.exit_status, 0) << made.err;
  UnpackAndPack("big/quenvora.dat", true, scratch.path(), "src", "again.dat");
  ExpectSameMembers("big/quenvora.dat", "again.dat");
}

// An article with the bytes whose UTF-8 forms are easy to get wrong: a
// lone CR and LF, 0x7F, ő, ☺, box drawing, and no line end at its end.
constexpr char kScript[] = "@CCikk                              a.txt#\r\n$\r\n";
// In a C++ literal a \x escape takes in every hex digit that follows it. Each one here is followed
// by a character that is no hex digit, so the literal needs no splitting.
constexpr char kAwkwardArticle[] = "Els\x93 sor\r\na\rb\nc\x7F\x01\xC4\r\n\r\nv\x82ge n\x82lk\x81l";

TEST(Unpack, FoldersTimesAndReadOnlyComeBackAndWhatPackChangesIsNoted) {
  const test::ScratchDir scratch;
  // The minutes begin at bit 5 of a DOS time, so 0x20 is one minute.
  constexpr std::uint32_t kFolderTime = test::kDefaultDosTime - 0x20;  // a minute earlier
  // The day fills the lowest five bits of the date, bits 16 to 20 of the whole. Clearing them
  // gives day 0, which no calendar has, so a file cannot carry this time and unpack has to note
  // it.
  constexpr std::uint32_t kDayZero = test::kDefaultDosTime & ~(0x1Fu << 16);
  test::ZipBuilder zip;
  zip.AddDirectory("kepek/").dos_date_time = kFolderTime;
  // back() is the folder just added; 0x10 is the DOS bit for a folder, which pack sets too.
  zip.members.back().external_attributes = 0x10;
  // 0x21 is archive plus read-only, both of which pack can set again from the file. The data
  // starts with a byte above 0x7F, yet no script names this file, so it must stay as it is.
  zip.Add("kepek/kep.bin", "\x93 stays").external_attributes = 0x21;  // read-only
  zip.Add("script.ss", kScript);
  zip.Add("a.txt", kAwkwardArticle);  // after script.ss: not in name order
  zip.Add("x/y.txt", "in a folder with no member of its own").dos_date_time = kDayZero;
  // 0x22 is archive plus hidden. pack does not set hidden, so this member alone draws the note on
  // attributes.
  zip.Add("z.txt", "hidden").external_attributes = 0x22;
  zip.WriteTo("issue.zip");

  const test::RunResult unpacked = test::RunQvtool({"unpack", "--to-utf8", "issue.zip", "src"}, scratch.path());
  ASSERT_EQ(unpacked.exit_status, 0) << unpacked.err;
  // The five files are kep.bin, script.ss, a.txt, y.txt and z.txt; the script and the article it
  // names are the two in UTF-8. Only kepek/ counts as a folder, since x/ is no member.
  EXPECT_EQ(unpacked.out, "src: 5 files (2 in UTF-8) and 1 folder\n");
  for (const char* note : {"note: pack puts the members in the order of their names",
                           "note: pack adds a member for the folder x/, which the issue has not",
                           "note: x/y.txt: its DOS time",
                           "note: pack gives 1 member other DOS attributes (it sets archive or folder, and "
                           "read-only): z.txt\n"}) {
    EXPECT_NE(unpacked.err.find(note), std::string::npos) << note << " in " << unpacked.err;
  }
  struct stat info {};
  ASSERT_EQ(::stat("src/kepek/kep.bin", &info), 0);
  // No write bit for owner, group or others: the DOS read-only bit has become the file's mode.
  EXPECT_EQ(info.st_mode & 0222, 0u);
  // Each CR LF pair becomes a plain line end, while a lone CR turns into ♪ and a lone LF into ◙.
  // That keeps the three apart, so pack can give back the same bytes.
  EXPECT_EQ(test::ReadFileBytes("src/a.txt"), test::ToBytes("Első sor\na♪b◙c⌂☺─\n\nvége nélkül"));

  const test::RunResult packed = test::RunQvtool({"pack", "--from-utf8", "src", "again.dat"}, scratch.path());
  ASSERT_EQ(packed.exit_status, 0) << packed.err;
  std::vector<Member> want = MembersOf("issue.zip");
  const std::vector<Member> got = MembersOf("again.dat");
  ASSERT_EQ(got.size(), want.size() + 1);  // x/ added
  for (const Member& w : want) {
    SCOPED_TRACE(w.name);
    // pack has sorted the members and added one, so positions no longer match and each is looked
    // up by name.
    const auto g = std::find_if(got.begin(), got.end(), [&](const Member& m) { return m.name == w.name; });
    ASSERT_NE(g, got.end());
    EXPECT_TRUE(g->bytes == w.bytes);
    if (w.name == "x\\y.txt") continue;  // its time is noted
    EXPECT_EQ(g->dos_date_time, w.dos_date_time);
    // Only the attributes of z.txt are exempt, as its hidden bit is lost; its data and time are
    // still compared.
    if (w.name != "z.txt") {
      EXPECT_EQ(g->attributes, w.attributes);
    }
  }
}

TEST(Unpack, WhatWouldNotComeBackIsRefusedAndNothingIsWritten) {
  struct Case {
    const char* what;
    // Adds the offending member or members behind a sound first one.
    std::function<void(test::ZipBuilder&)> build;
    const char* words;
  };
  const Case cases[] = {
      {"a backslash", [](auto& zip) { zip.Add("kepek\\kep.bin", "x"); }, "kepek\\kep.bin: the name holds a '\\'"},
      {"a control character", [](auto& zip) { zip.Add("a\x01.txt", "x"); }, "a☺.txt: the name holds a control"},
      {"an empty part", [](auto& zip) { zip.Add("a//b.txt", "x"); }, "a//b.txt: the name has an empty"},
      {"a dot part", [](auto& zip) { zip.Add("./b.txt", "x"); }, "./b.txt: the name has an empty"},
      {"two of one name",
       [](auto& zip) {
         zip.Add("a.txt", "x");
         zip.Add("a.txt", "y");
       },
       "a.txt: two members have this name"},
      {"a file where a folder goes",
       [](auto& zip) {
         // "a" would have to be a file and, for "a/b.txt", a folder as well.
         zip.Add("a", "x");
         zip.Add("a/b.txt", "y");
       },
       "a: a file of this name stands where"},
      {"damaged data", [](auto& zip) { zip.Add("a.txt", "data").crc = 0x1234; }, "a.txt: its data does not decode"},
      {"a zero byte in an article",
       [](auto& zip) {
         // The script names a.txt, which makes it a text to convert; the conversion is what the
         // zero byte stops.
         zip.Add("script.ss", kScript);
         // The length is given because the literal holds a zero byte, where a plain C string would
         // end: four letters, CR, LF, "ab", the zero and "c" make 10. The zero is the third byte
         // of the second line, hence 2:3 in the message.
         zip.Add("a.txt", std::string_view("line\r\nab\0c", 10));
       },
       "a.txt:2:3: the byte 0x00 has no UTF-8 form"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new folder for each case, so an "out" left by one could not be taken for the next one's.
    const test::ScratchDir scratch;
    test::ZipBuilder zip;
    zip.Add("first.txt", "written first, were anything written");
    c.build(zip);
    zip.WriteTo("issue.zip");
    const test::RunResult run = test::RunQvtool({"unpack", "--to-utf8", "issue.zip", "out"}, scratch.path());
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_NE(run.err.find(c.words), std::string::npos) << run.err;
    // Not even the folder may be there, so every check has to come before the first write.
    EXPECT_FALSE(fs::exists("out"));
  }
}

// The scripts name their articles as the readers find them: a "." part,
// '\\' or '/', letters of either case; each is a text source all the same,
// and comes back as it was.
TEST(Unpack, AnArticleIsATextSourceHoweverItsScriptSpellsItsName) {
  const test::ScratchDir scratch;
  test::ZipBuilder zip;
  // The literal is split because "d" and "e" are hex digits and would otherwise be read as part of
  // the escape.
  zip.Add("a.txt", "\x82" "des\r\n");
  zip.AddDirectory("cikk/");
  zip.Add("cikk/b.txt", "\xA0gy\r\n");
  // ".\A.TXT" has to find a.txt: the "." part is dropped and the case of the letters ignored.
  zip.Add("script.ss", "@CEgy                               .\\A.TXT#\r\n");
  // The second script names its article in a folder, with the "." in the middle: cikk\.\B.TXT is
  // cikk/b.txt.
  zip.Add("stext.ss", "@CKet                               cikk\\.\\B.TXT#\r\n");
  zip.WriteTo("issue.zip");
  const test::RunResult unpacked = test::RunQvtool({"unpack", "--to-utf8", "issue.zip", "src"}, scratch.path());
  ASSERT_EQ(unpacked.exit_status, 0) << unpacked.err;
  // Both scripts and both articles are converted. An article that was not matched to its script
  // would lower the count in brackets.
  EXPECT_EQ(unpacked.out, "src: 4 files (4 in UTF-8) and 1 folder\n");
  EXPECT_EQ(test::ReadFileBytes("src/a.txt"), test::ToBytes("\u00e9des\n"));
  EXPECT_EQ(test::ReadFileBytes("src/cikk/b.txt"), test::ToBytes("\u00e1gy\n"));
  const test::RunResult packed = test::RunQvtool({"pack", "--from-utf8", "src", "again.zip"}, scratch.path());
  ASSERT_EQ(packed.exit_status, 0) << packed.err;
  const std::vector<Member> want = MembersOf("issue.zip");
  const std::vector<Member> got = MembersOf("again.zip");
  ASSERT_EQ(got.size(), want.size());
  // The members were added in name order, the order that pack writes, so comparing by position
  // works here.
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].name, want[i].name);
    EXPECT_TRUE(got[i].bytes == want[i].bytes) << want[i].name;
  }
}

TEST(Unpack, WithoutUtf8ATextKeepsTheBytesUtf8CannotCarry) {
  const test::ScratchDir scratch;
  // The same ten bytes that --to-utf8 refuses, with the length given so that the zero byte and the
  // "c" are kept.
  const std::string article("line\r\nab\0c", 10);
  test::ZipBuilder zip;
  zip.Add("script.ss", kScript);
  zip.Add("a.txt", article);
  zip.WriteTo("issue.zip");
  const test::RunResult run = test::RunQvtool({"unpack", "issue.zip", "out"}, scratch.path());
  ASSERT_EQ(run.exit_status, 0) << run.err;
  // Nothing is converted without the option: the CR LF stays as well as the zero byte.
  EXPECT_EQ(test::ReadFileBytes("out/a.txt"), test::ToBytes(article));
}

TEST(Unpack, WritesIntoANewOrEmptyFolderOnlyUnlessToldToOverwrite) {
  const test::ScratchDir scratch;
  test::ZipBuilder zip;
  zip.Add("a.txt", "the issue's");
  // Harmless while the issue lies outside the output folder; further down this name falls on the
  // issue itself.
  zip.Add("issue.zip", "a member named as the issue");
  zip.WriteTo("issue.zip");
  fs::create_directory("empty");
  fs::create_directory("full");
  test::WriteFileBytes("full/mine.txt", test::ToBytes("the user's"));
  test::WriteFileBytes("full/a.txt", test::ToBytes("an earlier a.txt"));
  test::WriteFileBytes("file", test::ToBytes("a file"));

  // A folder that exists already is accepted as long as it is empty.
  EXPECT_EQ(test::RunQvtool({"unpack", "issue.zip", "empty"}, scratch.path()).exit_status, 0);
  EXPECT_EQ(test::ReadFileBytes("empty/a.txt"), test::ToBytes("the issue's"));

  const test::RunResult refused = test::RunQvtool({"unpack", "issue.zip", "full"}, scratch.path());
  EXPECT_EQ(refused.exit_status, 1);
  EXPECT_NE(refused.err.find("full is not empty (--overwrite"), std::string::npos) << refused.err;
  // The refusal comes before any write, so even a file that shares its name with a member is as it
  // was.
  EXPECT_EQ(test::ReadFileBytes("full/a.txt"), test::ToBytes("an earlier a.txt"));

  const test::RunResult overwritten = test::RunQvtool({"unpack", "--overwrite", "issue.zip", "full"}, scratch.path());
  EXPECT_EQ(overwritten.exit_status, 0) << overwritten.err;
  EXPECT_EQ(test::ReadFileBytes("full/a.txt"), test::ToBytes("the issue's"));
  // --overwrite replaces the files that members name and leaves the others; it does not empty the
  // folder.
  EXPECT_EQ(test::ReadFileBytes("full/mine.txt"), test::ToBytes("the user's"));

  // The issue itself among the outputs: refused, the issue kept.
  fs::copy_file("issue.zip", "full/issue.zip", fs::copy_options::overwrite_existing);
  // The run before left the member's text in full/issue.zip; the copy has just put the real issue
  // in its place. Unpacking it into its own folder would write that member over the archive being
  // read.
  const test::RunResult over_issue =
      test::RunQvtool({"unpack", "--overwrite", "full/issue.zip", "full"}, scratch.path());
  EXPECT_EQ(over_issue.exit_status, 1);
  EXPECT_NE(over_issue.err.find("issue.zip"), std::string::npos) << over_issue.err;
  // The copy outside the folder is the reference: the refused run must not have changed a byte of
  // the issue.
  EXPECT_EQ(test::ReadFileBytes("full/issue.zip"), test::ReadFileBytes("issue.zip"));

  // The target exists but is a plain file, which gets its own message.
  const test::RunResult not_folder = test::RunQvtool({"unpack", "issue.zip", "file"}, scratch.path());
  EXPECT_EQ(not_folder.exit_status, 1);
  EXPECT_NE(not_folder.err.find("file is not a folder"), std::string::npos) << not_folder.err;
}

}  // namespace
}  // namespace qv::tools
