// IssueArchive on members that meet by name: case variants, a file where a
// folder goes and the reverse, a name that is a member pattern, failures
// among them. Each member carries the result of its own name's extraction,
// and a name reads what the readers' extraction of every member by its own
// name, one after another in directory order, leaves in one folder.
// Members read from several threads at once each read whole.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/scratch_dir.h"
#include "tests/support/zip_builder.h"
#include "qvtool/issue/issue_archive.h"

namespace qv::tools {
namespace {

using archive::ArchiveResult;
using test::ToBytes;

constexpr std::uint16_t kBzip2 = 12;  // no method of the readers
// Written over a member's crc after Add, so that the stored value and the data disagree and
// extraction ends in kCrcMismatch.
constexpr std::uint32_t kWrongCrc = 0x12345678;

// A meeting of members: build fills an empty ZipBuilder, results is what the archive's members
// must carry, and reads pairs a name with what Read must give. Many of the names to read differ
// from the stored ones in case or in the slash, since that matching is under test.
struct Case {
  const char* name;
  std::function<void(test::ZipBuilder&)> build;
  std::vector<ArchiveResult> results;  // of the members, in directory order
  // std::nullopt means that no file of that name is left; an empty string would instead mean a
  // file of no bytes.
  std::vector<std::pair<std::string, std::optional<std::string>>> reads;
};

// The comma operator finishes its left side first, so members enter the archive in the order
// written, and a field changed through the reference Add returns is set before the next Add. Order
// decides the outcome: an unknown method in the earlier variant hides the later one, in the later
// variant it leaves the earlier file readable.
const Case kCases[] = {
    {"the later of two case variants is read",
     [](test::ZipBuilder& zip) { zip.Add("KEP.TXT", "first"), zip.Add("kep.txt", "second"); },
     {archive::kOk, archive::kOk},
     {{"Kep.Txt", "second"}, {"KEP.TXT", "second"}}},
    {"a damaged earlier variant fails both and leaves neither",
     [](test::ZipBuilder& zip) { zip.Add("A.TXT", "a").crc = kWrongCrc, zip.Add("a.txt", "b"); },
     {archive::kCrcMismatch, archive::kCrcMismatch},
     {{"a.txt", std::nullopt}}},
    {"a damaged later variant takes the earlier one's file away",
     [](test::ZipBuilder& zip) { zip.Add("A.TXT", "a"), zip.Add("a.txt", "b").crc = kWrongCrc; },
     {archive::kCrcMismatch, archive::kCrcMismatch},
     {{"A.txt", std::nullopt}}},
    {"a later variant of an unknown method leaves the earlier one's file",
     [](test::ZipBuilder& zip) { zip.Add("A.TXT", "a"), zip.AddPacked("a.txt", kBzip2, ToBytes("?"), ToBytes("b")); },
     {archive::kUnsupportedMethod, archive::kUnsupportedMethod},
     {{"a.txt", "a"}}},
    {"an earlier variant of an unknown method hides the later one",
     [](test::ZipBuilder& zip) { zip.AddPacked("A.TXT", kBzip2, ToBytes("?"), ToBytes("a")), zip.Add("a.txt", "b"); },
     {archive::kUnsupportedMethod, archive::kUnsupportedMethod},
     {{"a.txt", std::nullopt}}},
    {"a damaged local header abandons the calls of its variants",
     [](test::ZipBuilder& zip) { zip.Add("B.TXT", "b"), zip.Add("b.txt", "c").local_signature = 0; },
     {archive::kAbandoned, archive::kAbandoned},
     {{"b.txt", "b"}}},
    {"a file where a folder would go",
     [](test::ZipBuilder& zip) { zip.Add("doboz", "file"), zip.Add("DOBOZ/belso.txt", "inside"); },
     {archive::kOk, archive::kCannotWrite},
     {{"doboz", "file"}, {"doboz\\belso.txt", std::nullopt}}},
    {"a folder where a file would go, with a directory entry",
     [](test::ZipBuilder& zip) {
       // The directory entry and Mappa/belso.txt share one folder, whatever the case of their
       // names; MAPPA then finds that folder in its place and gets kCannotWrite.
       zip.AddDirectory("mappa/"), zip.Add("Mappa/belso.txt", "inside"), zip.Add("MAPPA", "file");
     },
     {archive::kOk, archive::kOk, archive::kCannotWrite},
     {{"MAPPA/BELSO.TXT", "inside"}, {"mappa\\belso.txt", "inside"}, {"mappa", std::nullopt}}},
    {"a name that is a pattern fails with the first failure of what it matches",
     [](test::ZipBuilder& zip) {
       // "cikk*" matches itself and both other members, so the first member carries the CRC
       // mismatch of CIKK02.TXT although its own bytes read back. cikk01.txt matches only itself
       // and stays kOk.
       zip.Add("cikk*", "pattern"), zip.Add("cikk01.txt", "one"), zip.Add("CIKK02.TXT", "two").crc = kWrongCrc;
     },
     {archive::kCrcMismatch, archive::kOk, archive::kCrcMismatch},
     {{"cikk*", "pattern"}, {"cikk01.txt", "one"}, {"cikk02.txt", std::nullopt}}},
    {"an empty name extracts every member",
     [](test::ZipBuilder& zip) { zip.Add("", "none"), zip.Add("a.txt", "a"), zip.Add("b.txt", "b").crc = kWrongCrc; },
     {archive::kCrcMismatch, archive::kOk, archive::kCrcMismatch},
     {{"a.txt", "a"}, {"b.txt", std::nullopt}}},
    {"data that ends early abandons the call",
     [](test::ZipBuilder& zip) {
       const test::Bytes text = ToBytes(std::string(5000, 'q') + "the end");
       test::Bytes packed = test::ZlibDeflate(text);
       // Keeps the first half of the deflated stream, so the input runs out before the text is
       // complete. Both variants then end in kAbandoned, and even the intact ROVID.TXT leaves
       // nothing to read.
       packed.resize(packed.size() / 2);
       zip.AddPacked("rovid.txt", 8, packed, text), zip.Add("ROVID.TXT", "whole");
     },
     {archive::kAbandoned, archive::kAbandoned},
     {{"rovid.txt", std::nullopt}}},
    {"a name longer than the reader keeps",
     [](test::ZipBuilder& zip) { zip.Add(std::string(258, 'n'), "long"), zip.Add(std::string(300, 'm'), "longer"); },
     {archive::kCannotWrite, archive::kCannotWrite},
     {{std::string(258, 'n'), std::nullopt}}},
    {"a name that leaves the folder",
     [](test::ZipBuilder& zip) { zip.Add("../kint.txt", "out"), zip.Add("bent.txt", "in"); },
     {archive::kCannotWrite, archive::kOk},
     {{"..\\kint.txt", std::nullopt}, {"kint.txt", std::nullopt}, {"bent.txt", "in"}}},
};

TEST(IssueArchive, MembersThatMeetByNameReadAsTheReadersLeaveThem) {
  const test::ScratchDir scratch;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    test::ZipBuilder zip;
    c.build(zip);
    zip.WriteTo("meeting.zip");
    const IssueArchive issue("meeting.zip");
    std::vector<ArchiveResult> results;
    for (const IssueMember& member : issue.members()) results.push_back(member.result);
    EXPECT_EQ(results, c.results);
    for (const auto& [name, want] : c.reads) {
      SCOPED_TRACE(name);
      const std::optional<std::vector<std::uint8_t>> got = issue.Read(name);
      // Checked first and with ASSERT, because got is dereferenced below wherever a value is
      // wanted.
      ASSERT_EQ(got.has_value(), want.has_value());
      if (want) {
        EXPECT_EQ(std::string(got->begin(), got->end()), *want);
      }
    }
  }
}

TEST(IssueArchive, MembersReadFromSeveralThreadsAtOnceReadWhole) {
  // Deflated members of several blocks of input each, so that a read of one
  // meets the others' reads in the middle.
  constexpr int kMembers = 48;
  constexpr int kThreads = 8;
  const test::ScratchDir scratch;
  test::ZipBuilder zip;
  std::vector<test::Bytes> texts;
  for (int m = 0; m < kMembers; ++m) {
    std::string text;
    // The multiplication wraps modulo 2^32, and each m gives another seed, so a read that mixes up
    // members shows as a wrong text.
    for (std::uint32_t state = 2654435761u * (m + 1); text.size() < 40000;) {
      state = state * 1103515245u + 12345u;
      text += static_cast<char>('a' + (state >> 16) % 26);
    }
    texts.push_back(ToBytes(text));
    zip.AddDeflated("cikk" + std::to_string(m) + ".txt", texts.back());
  }
  zip.WriteTo("sok.zip");
  const IssueArchive issue("sok.zip");
  // One list for each thread, so that no two threads write the same vector and no lock is needed.
  std::vector<std::vector<int>> wrong(kThreads);
  {
    // Leaving this block joins the threads, so they are done with issue and wrong before the lists
    // are checked.
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int k = 0; k < kMembers; ++k) {
          // 7 and 48 share no factor, so the 48 steps visit each member once; thread 1 begins 5,
          // 12, 19.
          const int m = (k * 7 + t * 5) % kMembers;  // each thread in an order of its own
          // A read without a value also compares unequal to the text and is counted as wrong.
          if (issue.Read("cikk" + std::to_string(m) + ".txt") != texts[m]) wrong[t].push_back(m);
        }
      });
    }
  }
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[t], std::vector<int>{}) << "thread " << t;
}

}  // namespace
}  // namespace qv::tools
