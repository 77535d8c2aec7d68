// The shared real-world archives: every member listed in MEMBERS.tsv gives
// the outcome listed there (skipped when the folder is absent).
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "report_log.h"
#include "tests/support/fixtures.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/sha256.h"
#include "tests/support/zip_builder.h"

namespace qv::archive {
namespace {

namespace fs = std::filesystem;

struct MemberRow {
  std::string archive;  // empty: the fixtures are absent
  std::string member;   // stored name, '/' between directories
  int method = 0;
  std::string expect;  // ok, refused-method, must-not-escape
  std::string sha256;
  std::size_t size = 0;
};

void PrintTo(const MemberRow& row, std::ostream* os) { *os << row.archive << " " << row.expect; }

// MEMBERS.tsv writes bytes outside ASCII as \xNN and a backslash as \\.
std::string Unescape(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
      out += '\\';
      ++i;
    } else if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
      out += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::vector<MemberRow> LoadRows() {
  const auto dir = test::ZipFixturesDir();
  if (!dir) return {MemberRow{}};
  std::ifstream in(*dir / "MEMBERS.tsv");
  std::vector<MemberRow> rows;
  std::string line;
  std::getline(in, line);  // the header
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::stringstream split(line);
    for (std::string f; std::getline(split, f, '\t');) fields.push_back(f);
    if (fields.size() < 7) continue;
    MemberRow row{fields[0], Unescape(fields[1]), std::stoi(fields[2]), fields[4], fields[5], 0};
    if (fields[6] != "-") row.size = std::stoul(fields[6]);
    rows.push_back(row);
  }
  return rows;
}

std::string RowName(const ::testing::TestParamInfo<MemberRow>& row) {
  std::string name = row.param.archive.empty() ? "absent" : row.param.archive + "_" + row.param.member;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return std::to_string(row.index) + "_" + name.substr(0, 60);
}

std::string Backslashed(std::string name) {
  for (char& c : name)
    if (c == '/') c = '\\';
  return name;
}

std::set<std::string> FilesBelow(const fs::path& root) {
  std::set<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (!e.is_directory()) out.insert(fs::relative(e.path(), root).string());
  return out;
}

class FixtureMemberTest : public ::testing::TestWithParam<MemberRow> {
 protected:
  void SetUp() override {
    ResetArchiveReader();
    test::Log().clear();
  }
  void TearDown() override { ResetArchiveReader(); }
  test::ScratchDir scratch_;
};

TEST_P(FixtureMemberTest, GivesTheListedOutcome) {
  const MemberRow& row = GetParam();
  if (row.archive.empty()) GTEST_SKIP() << "the shared fixture archives are absent";

  // A copy in the scratch directory keeps the archive name short for both capacities.
  fs::copy_file(*test::ZipFixturesDir() / row.archive, row.archive);
  fs::create_directory("target");
  const std::string spec = Backslashed(row.member);
  const ArchiveResult rc = ExtractFromArchiveWith(row.archive.c_str(), "target", spec.c_str(), &test::RecordReport,
                                                  nullptr);
  const fs::path output = fs::path("target") / row.member;

  if (row.expect == "ok") {
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(test::LastOutcome(), 0);
    const test::Bytes bytes = test::ReadFileBytes(output);
    EXPECT_EQ(bytes.size(), row.size);
    EXPECT_EQ(test::Sha256Hex(bytes), row.sha256);
  } else if (row.expect == "refused-method") {
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(test::LastOutcome(), kUnsupportedMethod);
    EXPECT_TRUE(FilesBelow("target").empty());
  } else if (row.expect == "must-not-escape") {
    EXPECT_EQ(rc, 0);
    // A name longer than the capacity is cut in the directory and no longer matches.
    if (row.member.size() <= static_cast<std::size_t>(kNameCapacity)) {
      EXPECT_EQ(test::LastOutcome(), kCannotWrite);
    }
    EXPECT_EQ(FilesBelow(scratch_.path()), (std::set<std::string>{row.archive}));
  } else {
    ADD_FAILURE() << "unknown expectation " << row.expect;
  }
}

INSTANTIATE_TEST_SUITE_P(Members, FixtureMemberTest, ::testing::ValuesIn(LoadRows()), RowName);

// The whole of each archive in one call: every "ok" member lands, nothing
// leaves the target.
TEST(FixtureArchiveTest, WholeArchivesExtractInsideTheTarget) {
  const auto dir = test::ZipFixturesDir();
  if (!dir) GTEST_SKIP() << "the shared fixture archives are absent";
  ResetArchiveReader();
  SetContinueAfterFailure(true);
  std::set<std::string> archives;
  for (const MemberRow& row : LoadRows()) archives.insert(row.archive);
  for (const std::string& archive : archives) {
    SCOPED_TRACE(archive);
    test::ScratchDir scratch;
    fs::copy_file(*dir / archive, archive);
    // Whatever the count, only the files below are looked at.
    (void)ExtractFromArchiveWith(archive.c_str(), "target", "", nullptr, nullptr);
    std::set<std::string> expected = {archive};
    for (const MemberRow& row : LoadRows())
      if (row.archive == archive && row.expect == "ok")
        expected.insert((fs::path("target") / row.member).string());
    EXPECT_EQ(FilesBelow(scratch.path()), expected);
  }
  ResetArchiveReader();
}

}  // namespace
}  // namespace qv::archive
