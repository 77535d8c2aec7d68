// qvtool's reading of the central directory and the local headers, run as
// a user runs list, test and extract, against Info-ZIP unzip where it is
// installed: the directory read to its end whatever the end record counts,
// a wrong directory offset recovered, ZIP64 signatures in a name or comment
// that are no end record, every local header checked against its central
// entry, split archives named as such, and hostile ZIP64 offsets refused
// with checked arithmetic (the sanitizer build runs these too).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>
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
using test::RunResult;
using test::ZipBuilder;

RunResult Unzip(const std::vector<std::string>& args) {
  std::vector<std::string> full = {"LC_ALL=C.UTF-8", test::UnzipPath()};
  full.insert(full.end(), args.begin(), args.end());
  return test::Run("/usr/bin/env", full);
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string Contents(const fs::path& path) {
  const Bytes bytes = test::ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// Three stored members a.txt, b.txt, c.txt.
ZipBuilder ThreeMembers() {
  ZipBuilder zip;
  zip.Add("a.txt", "alpha");
  zip.Add("b.txt", "bravo");
  zip.Add("c.txt", "charlie");
  return zip;
}

class DirectoryReadingTest : public ::testing::Test {
 protected:
  test::ScratchDir scratch_;
};

TEST_F(DirectoryReadingTest, TheEndRecordsCountIsNotTheEndOfTheDirectory) {
  // Three entries in the directory, counted otherwise; the last row's end
  // record also gives the size of two (the directory at its stored offset,
  // the third entry between that size's end and the end record).
  constexpr std::uint32_t kTwoEntries = 2 * (46 + 5);
  struct Row {
    const char* archive;
    std::uint16_t counted;
    std::optional<std::uint32_t> stated_size;
  };
  const Row rows[] = {{"fewer-counted.zip", 2, std::nullopt},
                      {"more-counted.zip", 4, std::nullopt},
                      {"fewer-counted-and-sized.zip", 2, kTwoEntries}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.archive);
    ZipBuilder zip = ThreeMembers();
    zip.entry_count = row.counted;
    zip.directory_size = row.stated_size;
    zip.WriteTo(row.archive);
    const std::string warning = "qvtool: " + std::string(row.archive) + ": its end record counts " +
                                std::to_string(row.counted) + " entries, but the central directory holds 3";

    const RunResult listed = RunQvtool({"list", row.archive});
    EXPECT_EQ(listed.exit_status, 1);
    EXPECT_TRUE(Has(listed.err, warning)) << listed.err;
    if (row.stated_size) {
      EXPECT_TRUE(Has(listed.err, "its end record gives the central directory 102 bytes, but its entries take 153"))
          << listed.err;
    }
    EXPECT_TRUE(Has(listed.out, "3 members")) << listed.out;
    EXPECT_FALSE(Has(listed.err, "local headers")) << listed.err;  // read from the directory, not recovered

    const RunResult tested = RunQvtool({"test", row.archive});
    EXPECT_EQ(tested.exit_status, 1);
    EXPECT_TRUE(Has(tested.out, "testing: c.txt")) << tested.out;
    EXPECT_TRUE(Has(tested.out, "At least one error was detected")) << tested.out;

    const RunResult extracted = RunQvtool({"extract", "-q", "-d", std::string("o-") + row.archive, row.archive});
    EXPECT_EQ(extracted.exit_status, 1);
    EXPECT_EQ(Contents(std::string("o-") + row.archive + "/c.txt"), "charlie");

    if (!test::UnzipPath().empty()) {
      EXPECT_NE(Unzip({"-t", row.archive}).exit_status, 0);  // "expected central file header signature not found"
    }
  }
}

TEST_F(DirectoryReadingTest, ASixteenBitCountThatWrappedHoldsTheLowBitsOfTheCount) {
  // 70 000 members without ZIP64: the count field holds 70 000 - 65 536.
  constexpr int kMembers = 70000;
  ZipBuilder zip;
  for (int i = 0; i < kMembers; ++i) zip.Add(std::to_string(i), "");
  zip.entry_count = kMembers & 0xFFFF;
  zip.WriteTo("wrapped.zip");
  const RunResult listed = RunQvtool({"list", "wrapped.zip"});
  EXPECT_EQ(listed.exit_status, 0) << listed.err;
  EXPECT_TRUE(Has(listed.out, "70000 members")) << listed.out.substr(listed.out.size() > 200 ? listed.out.size() - 200 : 0);
  EXPECT_EQ(listed.err, "");
  if (!test::UnzipPath().empty()) {
    EXPECT_EQ(Unzip({"-qq", "-t", "wrapped.zip"}).exit_status, 0);
  }
}

TEST_F(DirectoryReadingTest, EntriesLongerThanAReadOfTheDirectoryAreReadWhole) {
  // The directory is read a block at a time: entries of 65 KiB (the
  // longest comment) cross every border and are longer than a block, the
  // last one also past a stated size too small.
  ZipBuilder zip;
  for (const char* name : {"a.txt", "b.txt", "c.txt"})
    zip.Add(name, name).central_comment = std::string(65535 - 9, 'x') + "end of " + std::string(name, 1) + ".";
  zip.directory_size = 2 * (46 + 5 + 65535);
  zip.WriteTo("long.zip");
  const RunResult listed = RunQvtool({"list", "-v", "long.zip"});
  EXPECT_EQ(listed.exit_status, 1);  // the stated size
  EXPECT_TRUE(Has(listed.err, "but its entries take " + std::to_string(3 * (46 + 5 + 65535)))) << listed.err;
  for (const char* tail : {"xend of a.", "xend of b.", "xend of c.", "3 members"})
    EXPECT_TRUE(Has(listed.out, tail)) << tail;
  const RunResult extracted = RunQvtool({"extract", "-q", "-d", "out", "long.zip"});
  EXPECT_EQ(Contents("out/c.txt"), "c.txt");
}

TEST_F(DirectoryReadingTest, AWrongDirectoryOffsetIsRecoveredFromTheLocalHeaders) {
  ZipBuilder zip = ThreeMembers();
  zip.Add("d.txt", "delta");
  const std::uint32_t directory_at = 4 * (30 + 5) + 5 + 5 + 7 + 5;  // four local headers, names of 5, the data
  struct Row {
    const char* archive;
    std::function<void(ZipBuilder&)> damage;
    const char* words;
  };
  const Row rows[] = {
      {"past.zip", [&](ZipBuilder& z) { z.directory_offset = directory_at + 1000; },
       "its end record puts the central directory at offset 1162, but it starts at 162"},
      {"before.zip", [](ZipBuilder& z) { z.directory_offset = 5; },
       "its end record puts the central directory at offset 5, but it starts at 162"},
      // Every offset wrong: the members are found by walking the local headers.
      {"all-wrong.zip",
       [](ZipBuilder& z) {
         z.directory_offset = 7;
         for (test::ZipMember& m : z.members) m.header_offset = 3;
       },
       "the members were read from their local headers"},
      // Behind a stub the offsets do not count, a directory offset that no
      // shift of the members' offsets makes hold.
      {"stub-and-wrong.zip",
       [](ZipBuilder& z) {
         z.prefix.assign(5000, 'S');
         z.directory_offset = 0xFFFFFC18;
         std::uint32_t at = 0;
         for (test::ZipMember& m : z.members) {
           m.header_offset = at;
           at += static_cast<std::uint32_t>(30 + m.name.size() + m.packed.size());
         }
       },
       "the members were read from their local headers"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.archive);
    ZipBuilder damaged = zip;
    row.damage(damaged);
    damaged.WriteTo(row.archive);
    const RunResult listed = RunQvtool({"list", row.archive});
    EXPECT_EQ(listed.exit_status, 1);
    EXPECT_TRUE(Has(listed.err, row.words)) << listed.err;
    EXPECT_FALSE(Has(listed.err, "bytes before the archive skipped")) << listed.err;  // no stub is made up
    EXPECT_TRUE(Has(listed.out, "4 members")) << listed.out;
    const std::string target = std::string("o-") + row.archive;
    const RunResult extracted = RunQvtool({"extract", "-q", "-d", target, row.archive});
    EXPECT_EQ(extracted.exit_status, 1);
    EXPECT_FALSE(Has(extracted.err, "failed")) << extracted.err;
    EXPECT_EQ(Contents(target + "/a.txt"), "alpha");
    EXPECT_EQ(Contents(target + "/d.txt"), "delta");
  }
}

TEST_F(DirectoryReadingTest, AnOffsetMovedOutOfTheFileIsNamedAsMoved) {
  // Every offset stored 1000 too far, as the directory's is, but a.txt's:
  // moved as the others are, it would lie before the file.
  ZipBuilder zip = ThreeMembers();
  const std::uint32_t local_at[] = {0, 30 + 5 + 5, 2 * (30 + 5) + 5 + 5};
  zip.directory_offset = 3 * (30 + 5) + 5 + 5 + 7 + 1000;
  zip.members[1].header_offset = local_at[1] + 1000;
  zip.members[2].header_offset = local_at[2] + 1000;
  zip.WriteTo("one-moved-out.zip");
  const RunResult tested = RunQvtool({"test", "one-moved-out.zip"});
  EXPECT_EQ(tested.exit_status, 1);
  EXPECT_TRUE(Has(tested.out, "testing: a.txt") &&
              Has(tested.out, "no local header where its central entry points (offset 0, moved as the directory's "
                              "offset is, gives -1000: outside the file)"))
      << tested.out;
  EXPECT_TRUE(Has(tested.out, "testing: c.txt                  OK")) << tested.out;
}

TEST_F(DirectoryReadingTest, Zip64SignaturesInANameOrCommentAreNoEndRecord) {
  // The last entry's name or comment lies right before the end record: its
  // last 20 bytes look like a ZIP64 locator there, and 56 bytes before them
  // lies what looks like a ZIP64 end record (in the second row one whose
  // size field is the right 44).
  auto lookalike = [](std::uint64_t record_size) {
    Bytes bytes;
    test::PutLittle(bytes, 0x06064B50, 4);
    test::PutLittle(bytes, record_size, 8);
    bytes.resize(56, 'z');
    test::PutLittle(bytes, 0x07064B50, 4);
    bytes.resize(76, 'z');
    return std::string(bytes.begin(), bytes.end());
  };
  struct Row {
    const char* archive;
    bool in_comment;
    std::uint64_t record_size;
  };
  const Row rows[] = {{"in-name.zip", false, 0x7A7A7A7A7A7A7A7A}, {"in-comment.zip", true, 44}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.archive);
    ZipBuilder zip;
    test::ZipMember& script = zip.Add("run.sh", "#!/bin/sh\n");
    script.host_system = 3;
    script.external_attributes = 0100755u << 16;
    test::ZipMember& last = zip.Add(row.in_comment ? "last.txt" : "last" + lookalike(row.record_size), "last");
    if (row.in_comment) last.central_comment = lookalike(row.record_size);
    zip.WriteTo(row.archive);
    const RunResult listed = RunQvtool({"list", "-v", row.archive});
    EXPECT_EQ(listed.exit_status, 0) << listed.err;
    EXPECT_EQ(listed.err, "");
    EXPECT_TRUE(Has(listed.out, "-rwxr-xr-x")) << listed.out;  // the Unix mode of the central entry
    EXPECT_TRUE(Has(listed.out, "2 members")) << listed.out;
  }
  const std::string target = "o-in-comment.zip";
  ASSERT_EQ(RunQvtool({"extract", "-q", "-d", target, "in-comment.zip"}).exit_status, 0);
  struct stat st{};
  ASSERT_EQ(::stat((target + "/run.sh").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0100, 0100u);
}

TEST_F(DirectoryReadingTest, TheLocalHeaderMustAgreeWithTheCentralEntry) {
  // One field of f.txt's local header changed at a time; where a data
  // descriptor defers the CRC and sizes, those of the local header are not
  // compared. `words` empty: the member is sound.
  struct Row {
    const char* what;
    bool deflated;
    test::Descriptor descriptor;
    std::function<void(test::ZipMember&)> change;
    std::string words;
    bool unzip_notices;  // unzip -t fails the archive too (it compares sizes of stored members only)
  };
  const auto none = test::Descriptor::kNone;
  const Row rows[] = {
      {"name", false, none, [](auto& m) { m.local_name = "g.txt"; }, "its local header gives another name", true},
      {"longer name", true, none, [](auto& m) { m.local_name = "f.txt.sh"; }, "its local header gives another name", true},
      {"method", false, none, [](auto& m) { m.local_method = 8; }, "says method 8, its central entry method 0", true},
      {"UTF-8 flag", false, none, [](auto& m) { m.local_flags = 0x0800; }, "says flags 0x0800, its central entry flags 0x0000",
       true},
      {"encryption flag", true, none, [](auto& m) { m.local_flags = 0x0001; },
       "says flags 0x0001, its central entry flags 0x0000", false},
      {"descriptor flag", false, none, [](auto& m) { m.local_flags = 0x0008; },
       "says flags 0x0008, its central entry flags 0x0000", true},
      {"CRC", false, none, [](auto& m) { m.local_crc = 0x12345678; }, "says CRC 12345678, its central entry CRC", true},
      {"CRC, deflated", true, none, [](auto& m) { m.local_crc = 0x12345678; }, "says CRC 12345678", true},
      {"compressed size", true, none, [](auto& m) { m.local_packed_size = static_cast<std::uint32_t>(m.packed.size() - 1); },
       "says compressed size", false},
      {"size", false, none, [](auto& m) { m.local_size = 3; }, "says size 3, its central entry size 200", true},
      {"size, deflated", true, none, [](auto& m) { m.local_size = 201; }, "says size 201, its central entry size 200", false},
      {"ZIP64 sizes that disagree", false, none,
       [](auto& m) {
         m.local_packed_size = m.local_size = 0xFFFFFFFF;
         m.local_extra = test::Zip64Extra({m.data.size() + 1, m.packed.size()});
       },
       "says size 201, its central entry size 200", true},
      // Sound members.
      {"ZIP64 sizes that agree", false, none,
       [](auto& m) {
         m.local_packed_size = m.local_size = 0xFFFFFFFF;
         m.local_extra = test::Zip64Extra({m.data.size(), m.packed.size()});
       },
       "", false},
      {"level hint of deflated data", true, none, [](auto& m) { m.local_flags = 0x0002; }, "", false},
      {"CRC deferred to a descriptor", true, test::Descriptor::kSigned, [](auto& m) { m.local_crc = 0x12345678; }, "",
       false},
      {"sizes deferred to a descriptor", false, test::Descriptor::kUnsigned,
       [](auto& m) { m.local_packed_size = m.local_size = 99; }, "", false},
  };
  const Bytes data = test::ToBytes(std::string(20, 'f') + std::string(180, 'x'));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ZipBuilder zip;
    zip.Add("before.txt", "before");
    test::ZipMember& m = row.deflated ? zip.AddDeflated("f.txt", data) : zip.Add("f.txt", data);
    m.descriptor = row.descriptor;
    row.change(m);
    zip.Add("after.txt", "after");
    zip.WriteTo("mutant.zip");
    const bool sound = row.words.empty();
    fs::remove_all("o");

    const RunResult tested = RunQvtool({"test", "mutant.zip"});
    EXPECT_EQ(tested.exit_status, sound ? 0 : 1) << tested.out;
    EXPECT_TRUE(Has(tested.out, sound ? "f.txt                  OK" : "f.txt                  damaged: ")) << tested.out;
    EXPECT_TRUE(Has(tested.out, row.words)) << tested.out;
    const RunResult extracted = RunQvtool({"extract", "-q", "-d", "o", "mutant.zip"});
    EXPECT_EQ(extracted.exit_status, sound ? 0 : 1) << extracted.err;
    EXPECT_EQ(fs::exists("o/f.txt"), sound);
    EXPECT_EQ(Contents("o/after.txt"), "after");
    if (!sound) {
      EXPECT_TRUE(Has(extracted.err, "f.txt: damaged: ")) << extracted.err;
      EXPECT_TRUE(Has(extracted.err, row.words)) << extracted.err;
    }

    if (test::UnzipPath().empty() || (!sound && !row.unzip_notices)) continue;
    EXPECT_EQ(Unzip({"-qq", "-t", "mutant.zip"}).exit_status == 0, sound);
  }
}

TEST_F(DirectoryReadingTest, SplitArchivesAreNamedAsSplit) {
  ZipBuilder last = ThreeMembers();
  last.disk_number = 3;  // the fourth part, its directory on it
  last.WriteTo("last-part.zip");
  ZipBuilder first = ThreeMembers();
  first.prefix = {'P', 'K', 7, 8};
  first.end_record = false;
  first.members.pop_back();  // the third member's header went to the next part
  first.WriteTo("first-part.z01");
  struct Row {
    const char* archive;
    const char* words;
  };
  std::vector<Row> rows = {{"last-part.zip", "part 4 of a split archive"},
                           {"first-part.z01", "the first part of a split archive"}};
  if (!test::ZipPath().empty()) {
    Bytes noise(150000);  // hardly compressible: the archive takes three parts of 64 KiB
    std::uint32_t state = 1;
    for (std::uint8_t& byte : noise) byte = static_cast<std::uint8_t>((state = state * 1103515245u + 12345u) >> 24);
    test::WriteFileBytes("noise.bin", noise);
    ASSERT_EQ(test::Run(test::ZipPath(), {"-q", "-s", "64k", "real.zip", "noise.bin"}).exit_status, 0);
    rows.push_back({"real.zip", "part 3 of a split archive"});
    rows.push_back({"real.z01", "the first part of a split archive"});
  }
  for (const Row& row : rows) {
    for (const char* command : {"list", "test", "extract"}) {
      SCOPED_TRACE(std::string(command) + " " + row.archive);
      std::vector<std::string> args = {command, row.archive};
      if (std::string(command) == "extract") args.insert(args.begin() + 1, {"-d", "o"});
      const RunResult run = RunQvtool(args);
      EXPECT_EQ(run.exit_status, 1);
      EXPECT_TRUE(Has(run.err, row.words)) << run.err;
      EXPECT_EQ(run.out, "");  // no member taken for another part's
      EXPECT_FALSE(fs::exists("o"));
    }
  }
}

TEST_F(DirectoryReadingTest, HostileZip64OffsetsAreCheckedNotOverflowed) {
  // a.txt, and b.txt whose local header offset is in a ZIP64 field; the
  // ZIP64 end record after them gives the directory's offset.
  struct Row {
    const char* archive;
    std::uint64_t directory_offset;  // 0: the right one
    std::uint64_t b_offset;          // 0: the right one
    Bytes prefix;                    // before the archive, the offsets not counting it
    const char* words;
  };
  const Row rows[] = {
      {"directory-at-2^63.zip", 1ull << 63, 0, {}, "puts the central directory at offset 9223372036854775808"},
      {"directory-at-2^64-1.zip", ~0ull, 0, {}, "puts the central directory at offset 18446744073709551615"},
      {"member-at-2^63-1.zip", 0, (1ull << 63) - 1, Bytes(16, 'S'),
       "b.txt: no local header where its central entry points (offset 9223372036854775823)"},
      {"member-at-2^64-8.zip", 0, ~0ull - 7, Bytes(16, 'S'), "b.txt: no local header where its central entry points"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.archive);
    ZipBuilder zip;
    zip.Add("a.txt", "alpha");
    test::ZipMember& b = zip.Add("b.txt", "bravo");
    b.header_offset = 0xFFFFFFFF;
    b.central_extra = test::Zip64Extra({row.b_offset != 0 ? row.b_offset : 30 + 5 + 5});
    zip.zip64 = true;
    if (row.directory_offset != 0) zip.directory_offset = row.directory_offset;
    Bytes bytes = zip.Build();
    bytes.insert(bytes.begin(), row.prefix.begin(), row.prefix.end());
    test::WriteFileBytes(row.archive, bytes);

    const RunResult listed = RunQvtool({"list", row.archive});
    EXPECT_EQ(listed.exit_status, 1);
    EXPECT_TRUE(Has(listed.err, row.words)) << listed.err;
    EXPECT_TRUE(Has(listed.out, "2 members")) << listed.out;
    // No stub made up from a wrapped offset: only the real prefix is skipped.
    EXPECT_EQ(Has(listed.err, "bytes before the archive skipped"), !row.prefix.empty()) << listed.err;
    if (!row.prefix.empty()) {
      EXPECT_TRUE(Has(listed.err, "16 bytes before the archive skipped")) << listed.err;
    }
    const std::string target = std::string("o-") + row.archive;
    EXPECT_EQ(RunQvtool({"extract", "-q", "-d", target, row.archive}).exit_status, 1);
    EXPECT_EQ(Contents(target + "/a.txt"), "alpha");
  }
}

}  // namespace
}  // namespace qv::tools
