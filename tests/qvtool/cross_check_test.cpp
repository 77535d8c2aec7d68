// Cross-check with Info-ZIP: archives made by zip at levels 1 to 9, by zlib
// with the fixed-code and stored-block strategies, and by our own encoders
// (qvtool pack) decode byte-identical with `unzip -p` when qvtool extracts
// them, and equal the files they were made from.
#include <gtest/gtest.h>

#include <zlib.h>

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

// `name` is a path relative to the corpus root and, with its '/', also the member's name in the
// archives.
struct CorpusFile {
  std::string name;
  Bytes data;
};

// Prose-like text, binary records, random bytes, and the small edges.
std::vector<CorpusFile> Corpus() {
  // The fixed seed makes every call return the same bytes. The tests depend on it: WriteCorpus and
  // the later comparisons each call Corpus() anew. The three big files draw from this one
  // generator in turn, so a change to one loop also changes the files after it.
  std::mt19937 gen(5);
  Bytes text;
  static const char* const kWords[] = {"lemez", "cikk", "olvas", "program", "zene", "kép", "és", "a", "hogy"};
  while (text.size() < 150000) {
    const std::string w = kWords[gen() % std::size(kWords)];
    text.insert(text.end(), w.begin(), w.end());
    text.push_back(gen() % 9 == 0 ? '\n' : ' ');
  }
  Bytes binary;
  // A record is the counter in four bytes, lowest first (258 gives 02 01 00 00), then five fixed
  // bytes and, about one time in three, a random one. Records of 9 or 10 bytes keep the repeats
  // from lying at one fixed distance.
  for (std::uint32_t i = 0; binary.size() < 120000; ++i) {
    for (int k = 0; k < 4; ++k) binary.push_back(static_cast<std::uint8_t>(i >> (8 * k)));
    binary.insert(binary.end(), {0xB8, 0x00, 0x4C, 0xCD, 0x21});
    if (gen() % 3 == 0) binary.push_back(static_cast<std::uint8_t>(gen()));
  }
  Bytes random(40000);
  for (auto& b : random) b = static_cast<std::uint8_t>(gen());
  return {{"text.txt", text},
          {"bin/records.bin", binary},
          {"bin/random.bin", random},
          {"empty.txt", {}},
          {"one.txt", test::ToBytes("1")},
          {"window.bin", Bytes(65536, 0x20)}};
}

void WriteCorpus(const fs::path& root) {
  for (const CorpusFile& f : Corpus()) {
    // The names with "bin/" need their directory before the file can be written.
    fs::create_directories((root / f.name).parent_path());
    test::WriteFileBytes(root / f.name, f.data);
  }
}

// qvtool extracts the archive; every corpus member equals unzip -p's bytes
// and the original.
void ExpectQvtoolMatchesUnzip(const std::string& archive, const std::string& prefix) {
  // A directory for each archive, so that files left by an earlier one cannot stand in for members
  // missing from this one.
  const std::string dest = "x-" + archive;
  const test::RunResult run = test::RunQvtool({"extract", "-q", "-d", dest, archive});
  // A failed ASSERT leaves just this helper; the caller's loop goes on with the next archive.
  ASSERT_EQ(run.exit_status, 0) << run.err;
  for (const CorpusFile& f : Corpus()) {
    SCOPED_TRACE(archive + ": " + f.name);
    const Bytes ours = test::ReadFileBytes(fs::path(dest) / prefix / f.name);
    EXPECT_EQ(ours, test::UnzipMember(archive, prefix + f.name));
    // Needed besides the comparison with unzip: if the archive was packed from wrong data, both
    // programs would agree on the wrong bytes.
    EXPECT_EQ(ours, f.data);
  }
}

class CrossCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip in SetUp also keeps the test body from running. `scratch_` is constructed before
    // SetUp, so the relative path "corpus" lies in the scratch directory.
    if (test::UnzipPath().empty()) GTEST_SKIP() << "Info-ZIP unzip is not installed";
    WriteCorpus("corpus");
  }
  test::ScratchDir scratch_;
};

TEST_F(CrossCheckTest, InfoZipZipAtEveryLevel) {
  if (test::ZipPath().empty()) GTEST_SKIP() << "Info-ZIP zip is not installed";
  for (int level = 1; level <= 9; ++level) {
    const std::string archive = "level" + std::to_string(level) + ".zip";
    const test::RunResult zipped = test::Run(test::ZipPath(), {"-q", "-r", "-" + std::to_string(level), archive, "corpus"});
    ASSERT_EQ(zipped.exit_status, 0) << zipped.err;
    // zip -r stores the names with the directory it was given, as in "corpus/one.txt".
    ExpectQvtoolMatchesUnzip(archive, "corpus/");
  }
}

TEST_F(CrossCheckTest, ZlibFixedCodesAndStoredBlocks) {
  struct Strategy {
    const char* archive;
    int level;
    int strategy;
  };
  // Z_FIXED rules out dynamic Huffman codes. Level 0 gives stored blocks within a deflate stream,
  // so the method is still 8. Such a block holds at most 65535 bytes, so window.bin, with 65536,
  // needs more than one.
  const Strategy strategies[] = {{"fixed.zip", 9, Z_FIXED}, {"stored-blocks.zip", 0, Z_DEFAULT_STRATEGY}};
  for (const Strategy& s : strategies) {
    test::ZipBuilder zip;
    for (const CorpusFile& f : Corpus()) zip.AddPacked(f.name, 8, test::ZlibDeflate(f.data, s.level, s.strategy), f.data);
    zip.WriteTo(s.archive);
    ExpectQvtoolMatchesUnzip(s.archive, "");
  }
}

TEST_F(CrossCheckTest, OurEncoders) {
  // The four implode forms pair both dictionary sizes with literals coded and not coded.
  const std::vector<std::vector<std::string>> forms = {
      {"--method", "shrink"},
      {"--method", "implode", "--implode-dictionary", "4k", "--implode-literals", "yes"},
      {"--method", "implode", "--implode-dictionary", "4k", "--implode-literals", "no"},
      {"--method", "implode", "--implode-dictionary", "8k", "--implode-literals", "yes"},
      {"--method", "implode", "--implode-dictionary", "8k", "--implode-literals", "no"},
      {"--method", "deflate"},
  };
  for (std::size_t i = 0; i < forms.size(); ++i) {
    const std::string archive = "ours" + std::to_string(i) + ".zip";
    std::vector<std::string> args = {"pack", "--zip"};
    args.insert(args.end(), forms[i].begin(), forms[i].end());
    args.insert(args.end(), {"corpus", archive});
    const test::RunResult packed = test::RunQvtool(args);
    ASSERT_EQ(packed.exit_status, 0) << packed.err;
    // unzip checks the whole archive before the members are compared one by one. EXPECT lets that
    // comparison run even if this fails, to show which members differ.
    const test::RunResult tested = test::Run(test::UnzipPath(), {"-t", archive});
    EXPECT_EQ(tested.exit_status, 0) << tested.out;
    // pack names the members relative to the directory it is given, so there is no "corpus/" in
    // front.
    ExpectQvtoolMatchesUnzip(archive, "");
  }
}

}  // namespace
}  // namespace qv::tools
