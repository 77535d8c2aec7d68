// Extraction of members into files: the stored method, names and
// directories, refusals and their result codes, data descriptors, damaged
// and truncated archives, and names that would leave the target directory.
#include "archive/extract.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "platform/files.h"
#include "platform/test_hooks.h"
#include "report_log.h"
#include "tests/support/bit_writer.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/zip_builder.h"

namespace qv::archive {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::Descriptor;
using test::ZipBuilder;
using test::Log;
using test::OutcomeOf;

Bytes RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 gen(seed);
  Bytes out(size);
  for (auto& b : out) b = static_cast<std::uint8_t>(gen());
  return out;
}

// Every regular file below `root`, as paths relative to it.
std::set<std::string> FilesBelow(const fs::path& root) {
  std::set<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (!e.is_directory()) out.insert(fs::relative(e.path(), root).string());
  return out;
}

class ExtractTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetArchiveReader();
    Log().clear();
  }
  void TearDown() override { ResetArchiveReader(); }

  // Extracts with the recording hook; the result of the call.
  ArchiveResult Extract(const char* spec = "", const char* dir = ".\\", const char* archive = "a.zip") {
    return ExtractFromArchiveWith(archive, dir, spec, &test::RecordReport, nullptr);
  }

  test::ScratchDir scratch_;
};

TEST_F(ExtractTest, StoredMembersAreByteIdenticalAndCarryTheirTime) {
  ZipBuilder zip;
  const std::vector<std::size_t> sizes = {0, 1, 32767, 32768, 32769, 65536, 100001};
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    test::ZipMember& m = zip.Add("m" + std::to_string(i) + ".bin", RandomBytes(sizes[i], static_cast<unsigned>(i)));
    // 1990-01-01 plus i days and minutes; DOS seconds are even.
    const auto day = static_cast<std::uint32_t>(i);
    m.dos_date_time = ((10u << 9 | 1u << 5 | (1u + day)) << 16) | (8u << 11 | day << 5 | 2u);
  }
  zip.WriteTo("a.zip");
  const fs::path cwd = fs::current_path();
  EXPECT_EQ(ExtractFromArchive("a.zip", ".\\", ""), static_cast<ArchiveResult>(sizes.size()));
  EXPECT_EQ(fs::current_path(), cwd);
  for (const test::ZipMember& m : zip.members) {
    EXPECT_EQ(test::ReadFileBytes(m.name), m.data) << m.name;
    auto time = platform::GetFileDosTime(m.name);
    ASSERT_TRUE(time.ok());
    EXPECT_EQ(time.value, m.dos_date_time) << m.name;
  }
}

TEST_F(ExtractTest, CapitalNameIsMatchedAndWrittenAsStored) {
  ZipBuilder zip;
  zip.Add("FONT1.BIN", "glyphs");
  zip.Add("OTHER.BIN", "other");
  zip.WriteTo("a.zip");
  EXPECT_EQ(ExtractFromArchive("a.zip", ".\\", "font1.bin"), 1);
  EXPECT_EQ(FilesBelow("."), (std::set<std::string>{"FONT1.BIN", "a.zip", }));
  // The caller opens it under the name it asked for.
  auto file = platform::File::OpenRead("font1.bin");
  EXPECT_TRUE(file.ok());
}

TEST_F(ExtractTest, ExistingFileIsReplacedAlsoInAnotherCase) {
  ZipBuilder zip;
  zip.Add("a.txt", "new");
  zip.Add("FONT1.BIN", "new font");
  zip.WriteTo("a.zip");
  test::WriteFileBytes("a.txt", Bytes(1000, 'o'));
  test::WriteFileBytes("font1.bin", Bytes(1000, 'o'));
  EXPECT_EQ(ExtractFromArchive("a.zip", ".\\", ""), 2);
  EXPECT_EQ(test::ReadFileBytes("a.txt"), test::ToBytes("new"));
  EXPECT_EQ(FilesBelow("."), (std::set<std::string>{"a.txt", "a.zip", "font1.bin"}));
  EXPECT_EQ(test::ReadFileBytes("font1.bin"), test::ToBytes("new font"));
}

TEST_F(ExtractTest, StoredPathsCreateTheirDirectories) {
  ZipBuilder zip;
  zip.AddDirectory("pics/");
  zip.Add("pics/a.jpg", "jpeg");
  zip.Add("deep/er/b.txt", "bee");  // no directory entries of its own
  zip.AddDirectory("empty/");
  zip.WriteTo("a.zip");
  fs::create_directory("target");
  EXPECT_EQ(Extract("", "target"), 4);
  EXPECT_EQ(test::ReadFileBytes("target/pics/a.jpg"), test::ToBytes("jpeg"));
  EXPECT_EQ(test::ReadFileBytes("target/deep/er/b.txt"), test::ToBytes("bee"));
  EXPECT_TRUE(fs::is_directory("target/empty"));
  EXPECT_EQ(FilesBelow("target"), (std::set<std::string>{"pics/a.jpg", "deep/er/b.txt"}));
  // A target directory that does not exist yet is made on the way.
  EXPECT_EQ(Extract("pics\\a.jpg", "new\\sub"), 1);
  EXPECT_EQ(test::ReadFileBytes("new/sub/pics/a.jpg"), test::ToBytes("jpeg"));
  EXPECT_EQ(Extract("pics\\a.jpg", "c:\\on\\drive"), 1);
  EXPECT_EQ(test::ReadFileBytes(scratch_.drive_c() / "on/drive/pics/a.jpg"), test::ToBytes("jpeg"));
}

TEST_F(ExtractTest, RefusedMembersGiveTheirCodeAndWriteNothing) {
  struct Case {
    const char* what;
    void (*setup)(test::ZipMember&);
    ArchiveResult rc;
    bool existing_file_stays;
  };
  const std::vector<Case> cases = {
      {"encrypted", [](test::ZipMember& m) { m.flags = 1; }, kEncrypted, true},
      {"reduced", [](test::ZipMember& m) { m.method = 2; }, kUnsupportedMethod, true},
      {"reduced 4", [](test::ZipMember& m) { m.method = 5; }, kUnsupportedMethod, true},
      {"tokenized", [](test::ZipMember& m) { m.method = 7; }, kUnsupportedMethod, true},
      {"enhanced deflate", [](test::ZipMember& m) { m.method = 9; }, kUnsupportedMethod, true},
      {"AES method number", [](test::ZipMember& m) { m.method = 99; }, kUnsupportedMethod, true},
      {"method past the set's 32 bits", [](test::ZipMember& m) { m.method = 32; }, kUnsupportedMethod, true},
      {"encrypted with an unknown method",
       [](test::ZipMember& m) {
         m.method = 99;
         m.flags = 1;
       },
       kUnsupportedMethod, true},
      // A failed CRC check removes the file, which was replaced before.
      {"CRC mismatch", [](test::ZipMember& m) { m.crc = 0xDEADBEEF; }, kCrcMismatch, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Log().clear();
    ZipBuilder zip;
    c.setup(zip.Add("m.txt", "member data"));
    zip.WriteTo("a.zip");
    test::WriteFileBytes("M.TXT", test::ToBytes("was here"));
    EXPECT_EQ(Extract(), 0);
    EXPECT_EQ(OutcomeOf(".\\m.txt"), c.rc);
    if (c.existing_file_stays)
      EXPECT_EQ(test::ReadFileBytes("M.TXT"), test::ToBytes("was here"));
    else
      EXPECT_FALSE(fs::exists("M.TXT"));
    EXPECT_FALSE(fs::exists("m.txt"));
    fs::remove("M.TXT");
  }
}

// A full disk: a write that stores fewer bytes than asked fails the member
// with -2, and its partial file goes.
TEST_F(ExtractTest, ShortWriteFailsTheMember) {
  ZipBuilder zip;
  zip.Add("big.bin", RandomBytes(70000, 10));
  zip.WriteTo("a.zip");
  for (unsigned nth : {1u, 2u, 3u}) {
    SCOPED_TRACE(nth);
    Log().clear();
    platform::ArmShortWrite(nth, 100);
    EXPECT_EQ(Extract(), 0);
    platform::ArmShortWrite(0, 0);
    EXPECT_EQ(OutcomeOf(".\\big.bin"), kCannotWrite);
    EXPECT_FALSE(fs::exists("big.bin"));
  }
}

TEST_F(ExtractTest, StoredMembersWithDataDescriptors) {
  ZipBuilder zip;
  zip.Add("signed.bin", RandomBytes(70000, 1)).descriptor = Descriptor::kSigned;
  zip.Add("unsigned.bin", RandomBytes(40000, 2)).descriptor = Descriptor::kUnsigned;
  zip.Add("empty.bin", "").descriptor = Descriptor::kSigned;
  // The descriptor itself is not read: a wrong CRC there changes nothing.
  test::ZipMember& wrong = zip.Add("wrong-descriptor.bin", RandomBytes(100, 3));
  wrong.descriptor = Descriptor::kUnsigned;
  wrong.descriptor_crc = 0x12345678;
  zip.WriteTo("a.zip");
  EXPECT_EQ(Extract(), 4);
  for (const test::ZipMember& m : zip.members) {
    EXPECT_EQ(test::ReadFileBytes(m.name), m.data) << m.name;
    EXPECT_EQ(platform::GetFileDosTime(m.name).value, m.dos_date_time) << m.name;
  }
}

TEST_F(ExtractTest, DataDescriptorMembersCheckTheCentralCrc) {
  ZipBuilder zip;
  test::ZipMember& m = zip.Add("a.bin", RandomBytes(1000, 4));
  m.descriptor = Descriptor::kSigned;
  m.central_crc = 0x0BADC0DE;
  zip.WriteTo("a.zip");
  EXPECT_EQ(Extract(), 0);
  EXPECT_EQ(OutcomeOf(".\\a.bin"), kCrcMismatch);
  EXPECT_FALSE(fs::exists("a.bin"));
}

// A ZIP64 writer leaves 0xFFFFFFFF in the central sizes: they stay unknown,
// and a stored member then reads until the archive runs out.
TEST_F(ExtractTest, DataDescriptorWithUnknownCentralSizeRunsOutOfInput) {
  ZipBuilder zip;
  test::ZipMember& m = zip.Add("a.bin", RandomBytes(1000, 5));
  m.descriptor = Descriptor::kUnsigned;
  m.central_packed_size = 0xFFFFFFFF;
  m.central_size = 0xFFFFFFFF;
  zip.WriteTo("a.zip");
  EXPECT_EQ(Extract(), kAbandoned);
  EXPECT_FALSE(fs::exists("a.bin"));
}

// A shrunk stream of literals only: one 9-bit code per byte (the codes the
// decoder adds along the way are never used). Fewer than 9 padding bits
// follow, so no further code is read.
Bytes ShrinkLiterals(const Bytes& data) {
  test::BitWriter bits;
  for (std::uint8_t b : data) bits.Put(b, 9);
  return bits.bytes();
}

// An imploded stream of literals only, two trees (no literal tree), 4K
// dictionary: the length and distance trees are each 64 codes of 6 bits,
// described as 4 bytes of (16 repeats - 1) << 4 | (6 - 1); then every byte
// is a 1 bit and its 8 raw bits.
Bytes ImplodeLiterals(const Bytes& data) {
  Bytes out;
  for (int tree = 0; tree < 2; ++tree) out.insert(out.end(), {3, 0xF5, 0xF5, 0xF5, 0xF5});
  test::BitWriter bits;
  for (std::uint8_t b : data) {
    bits.Put(1, 1);
    bits.Put(b, 8);
  }
  out.insert(out.end(), bits.bytes().begin(), bits.bytes().end());
  return out;
}

// The local header leaves sizes and CRC to the descriptor; they come from
// the central directory, whether the descriptor is signed or not.
TEST_F(ExtractTest, CompressedMembersWithDataDescriptors) {
  const Bytes text = test::ToBytes("Egy cikk sz\x94vege, egy cikk sz\x94vege.\r\n");
  const Bytes binary = RandomBytes(3000, 6);
  ZipBuilder zip;
  for (Descriptor d : {Descriptor::kSigned, Descriptor::kUnsigned}) {
    const std::string tag = d == Descriptor::kSigned ? "signed" : "unsigned";
    zip.AddDeflated("deflated-" + tag + ".txt", Bytes(100000, 's')).descriptor = d;
    zip.AddDeflated("deflated-" + tag + ".bin", RandomBytes(50000, 7)).descriptor = d;
    zip.AddPacked("shrunk-" + tag + ".txt", 1, ShrinkLiterals(text), text).descriptor = d;
    zip.AddPacked("imploded-" + tag + ".bin", 6, ImplodeLiterals(binary), binary).descriptor = d;
  }
  zip.WriteTo("a.zip");
  EXPECT_EQ(Extract(), 8);
  for (const test::ZipMember& m : zip.members) EXPECT_EQ(test::ReadFileBytes(m.name), m.data) << m.name;
}

// Without the central sizes (a ZIP64 marker there) a shrunk member with a
// descriptor has no known compressed size: -6, and no file.
TEST_F(ExtractTest, ShrunkMemberWithUnknownSizeIsRefused) {
  const Bytes text = test::ToBytes("shrunk");
  ZipBuilder zip;
  test::ZipMember& m = zip.AddPacked("s.txt", 1, ShrinkLiterals(text), text);
  m.descriptor = Descriptor::kUnsigned;
  m.central_packed_size = 0xFFFFFFFF;
  m.central_size = 0xFFFFFFFF;
  zip.WriteTo("a.zip");
  EXPECT_EQ(Extract(), 0);
  EXPECT_EQ(OutcomeOf(".\\s.txt"), kUnsupportedMethod);
  EXPECT_FALSE(fs::exists("s.txt"));
}

TEST_F(ExtractTest, DamagedMemberDataAbandonsTheArchive) {
  struct Case {
    const char* what;
    void (*damage)(test::ZipMember&);
  };
  const std::vector<Case> cases = {
      {"compressed size past the end of the file (-3)",
       [](test::ZipMember& m) { m.local_packed_size = 10'000'000; }},
      {"local header signature wrong (-4)", [](test::ZipMember& m) { m.local_signature = 0x04034B51; }},
      {"local header offset past the end (-4)", [](test::ZipMember& m) { m.header_offset = 0x7FFFFFF0; }},
      {"local header offset near the end (-4)", [](test::ZipMember& m) { m.header_offset = 0xFFFFFFFF; }},
      {"local header offset into member data (-4)", [](test::ZipMember& m) { m.header_offset = 40; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Log().clear();
    ZipBuilder zip;
    zip.Add("first.txt", "first member");
    c.damage(zip.Add("second.txt", RandomBytes(5000, 7)));
    zip.Add("third.txt", "third member");
    zip.WriteTo("a.zip");
    EXPECT_EQ(Extract(), kAbandoned);
    EXPECT_EQ(FilesBelow("."), (std::set<std::string>{"a.zip", "first.txt"}));
    fs::remove("first.txt");
  }
}

// An archive cut anywhere has lost its end record: nothing is extracted
// (and under 4 bytes it does not even start like one).
TEST_F(ExtractTest, TruncatedArchives) {
  ZipBuilder zip;
  zip.Add("a.txt", RandomBytes(300, 8));
  zip.Add("b.txt", RandomBytes(40000, 9));
  zip.Add("c.txt", "short");
  const Bytes whole = zip.Build();
  for (std::size_t cut = 0; cut <= whole.size(); cut += (cut < 200 || whole.size() - cut < 400) ? 1 : 997) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    test::WriteFileBytes("t.zip", Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)));
    fs::create_directory("out");
    EXPECT_EQ(Extract("", "out", "t.zip"), cut < 4 ? kNotAnArchive : cut == whole.size() ? 3 : 0);
    EXPECT_EQ(FilesBelow("out").size(), cut == whole.size() ? 3u : 0u);
    fs::remove_all("out");
  }
}

TEST_F(ExtractTest, FailureEndsTheWalkUnlessToldToGoOn) {
  ZipBuilder zip;
  zip.Add("one.txt", "1");
  zip.Add("bad.txt", "2").crc = 7;
  zip.Add("two.txt", "3");
  zip.WriteTo("a.zip");
  EXPECT_EQ(Extract(), 1);
  EXPECT_FALSE(fs::exists("two.txt"));
  EXPECT_EQ(Log().back().status, kReportClosing);

  fs::remove("one.txt");
  Log().clear();
  EXPECT_FALSE(SetContinueAfterFailure(true));
  EXPECT_EQ(Extract(), 2);
  EXPECT_EQ(OutcomeOf(".\\bad.txt"), kCrcMismatch);
  EXPECT_EQ(FilesBelow("."), (std::set<std::string>{"a.zip", "one.txt", "two.txt"}));
}

// The report hook of the next test: records, and removes a.zip at the
// first report of the status it is armed with.
std::int32_t g_remove_archive_at = 0;
void RecordAndRemoveArchive(std::int32_t code, ExtractReport& report) {
  test::RecordReport(code, report);
  if (report.status != g_remove_archive_at) return;
  fs::remove("a.zip");
  g_remove_archive_at = 0;
}

// The members of a walk are read through one handle, opened at the first
// member extracted: an archive that is gone by then cannot be opened for it
// (-3, abandoned); one that goes later is read on to the end.
TEST_F(ExtractTest, TheArchiveIsOpenedOnceAtTheFirstMemberExtracted) {
  ZipBuilder zip;
  zip.Add("one.txt", "1");
  zip.Add("two.txt", "2");
  zip.Add("three.txt", "3");
  zip.WriteTo("a.zip");
  g_remove_archive_at = kReportMemberStart;
  EXPECT_EQ(ExtractFromArchiveWith("a.zip", ".\\", "", &RecordAndRemoveArchive, nullptr), kAbandoned);
  EXPECT_EQ(Log().back().status, kReportAbandoned);
  EXPECT_TRUE(FilesBelow(".").empty());

  zip.WriteTo("a.zip");
  Log().clear();
  g_remove_archive_at = kReportMemberEnd;
  EXPECT_EQ(ExtractFromArchiveWith("a.zip", ".\\", "", &RecordAndRemoveArchive, nullptr), 3);
  EXPECT_EQ(FilesBelow("."), (std::set<std::string>{"one.txt", "two.txt", "three.txt"}));
  EXPECT_EQ(test::ReadFileBytes("three.txt"), test::ToBytes("3"));
}

TEST_F(ExtractTest, CallsThatFindNoArchive) {
  ZipBuilder zip;
  zip.Add("a.txt", "alpha");
  zip.WriteTo("a.zip");
  zip.end_record = false;
  zip.WriteTo("noend.zip");
  test::WriteFileBytes("plain.txt", test::ToBytes("no archive"));
  EXPECT_EQ(ExtractFromArchive("", ".\\", ""), kEmptyArgument);
  EXPECT_EQ(ExtractFromArchive("a.zip", "", ""), kEmptyArgument);
  EXPECT_EQ(ExtractFromArchive(nullptr, ".\\", ""), kEmptyArgument);
  EXPECT_EQ(ExtractFromArchive("plain.txt", ".\\", ""), kNotAnArchive);
  EXPECT_EQ(ExtractFromArchive("missing.zip", ".\\", ""), kNotAnArchive);
  EXPECT_EQ(ExtractFromArchive("noend.zip", ".\\", ""), 0);  // starts like a ZIP, no directory
  EXPECT_EQ(ExtractFromArchive("a.zip", ".\\", "missing.txt"), 0);
  EXPECT_EQ(FilesBelow("."), (std::set<std::string>{"a.zip", "noend.zip", "plain.txt"}));
}

TEST_F(ExtractTest, SpecSelectsTheMembers) {
  ZipBuilder zip;
  for (const char* name : {"read.me.txt", "notes.txt", "abcdef.gif", "ab.gif", "pics/x.txt"}) zip.Add(name, name);
  zip.WriteTo("a.zip");
  EXPECT_EQ(Extract("*.TXT", "t1"), 2);
  EXPECT_EQ(FilesBelow("t1"), (std::set<std::string>{"notes.txt", "pics/x.txt"}));
  EXPECT_EQ(Extract("abc.*", "t2"), 1);
  EXPECT_EQ(FilesBelow("t2"), (std::set<std::string>{"abcdef.gif"}));
}

// ---- names that would leave the target directory ----

class SafeNamesTest : public ExtractTest {
 protected:
  void SetUp() override {
    ExtractTest::SetUp();
    fs::create_directories("target");
    fs::create_directories("outside");
  }
  // Extracts the one member into target\ and returns its outcome.
  std::int32_t ExtractOne(const std::string& name) {
    Log().clear();
    ZipBuilder zip;
    zip.Add(name, "escaped?");
    zip.WriteTo("a.zip");
    Extract("", "target");
    return test::LastOutcome();
  }
};

TEST_F(SafeNamesTest, NamesLeavingTheTargetAreRefused) {
  const fs::path root = fs::current_path();
  for (const char* name : {"../evil.txt", "a/../../evil.txt", "a/b/../../../evil.txt", "..\\evil.txt",
                           "a\\..\\..\\evil.txt", "..", "../", "/abs-evil.txt", "\\abs-evil.txt",
                           "//server/evil.txt", "C:evil.txt", "c:/evil.txt", "C:\\evil.txt", "z:evil.txt"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ExtractOne(name), kCannotWrite);
    EXPECT_EQ(FilesBelow(root), (std::set<std::string>{"a.zip"}));
  }
}

TEST_F(SafeNamesTest, NamesThatOnlyLookAlikeAreExtracted) {
  for (const char* name : {"a..b.txt", "...", "..txt", "a/./b.txt", "dots../x.txt", "ab:c.txt"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ExtractOne(name), 0);
  }
  EXPECT_EQ(FilesBelow("target"),
            (std::set<std::string>{"a..b.txt", "...", "..txt", "a/b.txt", "dots../x.txt", "ab:c.txt"}));
}

TEST_F(SafeNamesTest, FlatExtractionKeepsOnlyTheLastPart) {
  SetFlatExtraction(true);
  EXPECT_EQ(ExtractOne("../../up.txt"), 0);
  EXPECT_EQ(Log()[1].name, "target\\up.txt");
  EXPECT_EQ(FilesBelow(fs::current_path()), (std::set<std::string>{"a.zip", "target/up.txt"}));
  EXPECT_EQ(ExtractOne("a/.."), kCannotWrite);
}

TEST_F(SafeNamesTest, SymlinksAreNeverFollowed) {
  fs::create_directory_symlink("../outside", "target/link");
  test::WriteFileBytes("outside/victim.txt", test::ToBytes("keep"));
  fs::create_symlink("../outside/victim.txt", "target/victim.txt");
  fs::create_symlink("../outside/new.txt", "target/new.txt");  // dangling
  EXPECT_EQ(ExtractOne("link/x.txt"), kCannotWrite);
  EXPECT_EQ(ExtractOne("LINK/x.txt"), kCannotWrite);  // found without regard to case
  EXPECT_EQ(ExtractOne("victim.txt"), kCannotWrite);
  EXPECT_EQ(ExtractOne("new.txt"), kCannotWrite);
  EXPECT_EQ(FilesBelow("outside"), (std::set<std::string>{"victim.txt"}));
  EXPECT_EQ(test::ReadFileBytes("outside/victim.txt"), test::ToBytes("keep"));
  EXPECT_TRUE(fs::is_symlink("target/victim.txt"));
}

TEST_F(SafeNamesTest, PathsLongerThanTheCapacityAreRefused) {
  // Components of 50 characters keep every host name short.
  auto name_of_length = [](std::size_t length) {
    std::string name;
    while (name.size() + 51 < length) name += std::string(50, 'd') + "/";
    return name + std::string(length - name.size(), 'f');
  };
  const std::size_t room = kNameCapacity - std::string("target\\").size();
  EXPECT_EQ(ExtractOne(name_of_length(room)), 0);
  EXPECT_EQ(ExtractOne(name_of_length(room + 1)), kCannotWrite);
  EXPECT_EQ(ExtractOne(name_of_length(kNameCapacity + 30)), kCannotWrite);  // cut in the directory
  EXPECT_EQ(FilesBelow("target").size(), 1u);
}

TEST_F(SafeNamesTest, OutputThatCannotBeCreated) {
  test::WriteFileBytes("target/file", test::ToBytes("a file"));
  EXPECT_EQ(ExtractOne("file/inside.txt"), kCannotWrite);
  fs::create_directory("target/dir");
  EXPECT_EQ(ExtractOne("dir"), kCannotWrite);
  EXPECT_EQ(FilesBelow("target"), (std::set<std::string>{"file"}));
}

TEST(ArchiveReaderTest, SupportedMethodSetAndZeroTerminatedCopies) {
  EXPECT_EQ(SupportedMethodSet(), 323u);
  const std::string copy = ToZeroTerminated(std::string_view("font1.bin\0tail", 9));
  EXPECT_STREQ(copy.c_str(), "font1.bin");
  EXPECT_EQ(copy.size(), 9u);
}

}  // namespace
}  // namespace qv::archive
