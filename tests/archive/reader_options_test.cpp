// Extraction with the options of one call: its own hooks, context and
// flags, apart from the installed hooks and from every other call's, one
// after another and at once on two threads.
#include <gtest/gtest.h>

#include <filesystem>
#include <latch>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "archive/archive.h"
#include "report_log.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/zip_builder.h"

namespace qv::archive {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::ZipBuilder;

// What one call's hooks were told, kept through its context.
struct CallLog {
  std::vector<std::pair<std::int32_t, std::int32_t>> steps;  // (first argument, Status)
  std::vector<std::string> names;
  int queries = 0;
  bool replace = true;  // the overwrite query's answer
};

void LogReport(void* context, std::int32_t code, ExtractReport& report) {
  CallLog& log = *static_cast<CallLog*>(context);
  log.steps.emplace_back(code, report.status);
  log.names.emplace_back(report.name);
}

bool AnswerQuery(void* context, ExtractReport&) {
  CallLog& log = *static_cast<CallLog*>(context);
  ++log.queries;
  return log.replace;
}

ReaderOptions OptionsFor(CallLog& log) {
  ReaderOptions options;
  options.report = &LogReport;
  options.overwrite = &AnswerQuery;
  options.context = &log;
  return options;
}

class ReaderOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetArchiveReader();
    test::Log().clear();
  }
  void TearDown() override { ResetArchiveReader(); }
  test::ScratchDir scratch_;
};

TEST_F(ReaderOptionsTest, OptionValuesUsedInTurnSeeOnlyTheirOwnCalls) {
  ZipBuilder one;
  one.Add("sub/a.txt", "alpha");
  one.WriteTo("one.zip");
  ZipBuilder two;
  two.Add("b.bin", Bytes(40000, 'b'));
  two.WriteTo("two.zip");
  fs::create_directories("out");
  test::WriteFileBytes("out/b.bin", test::ToBytes("old"));
  // The installed hooks and flags are neither used nor emptied by calls
  // with options of their own.
  InstallReportHandler(&test::RecordReport);
  SetFlatExtraction(true);

  CallLog first;
  CallLog second;
  second.replace = false;
  EXPECT_EQ(ExtractWithOptions("one.zip", "out", "", OptionsFor(first)), 1);
  EXPECT_EQ(ExtractWithOptions("two.zip", "out", "", OptionsFor(second)), 1);

  EXPECT_EQ(first.steps, (decltype(first.steps){{-1004, -1004}, {-1000, -1000}, {5, -1001}, {-1002, -1002},
                                                {-1005, -1005}}));
  EXPECT_EQ(first.names[1], "out\\sub\\a.txt");  // not flat: the options say so
  EXPECT_EQ(first.queries, 0);
  EXPECT_EQ(second.steps, (decltype(second.steps){{-1004, -1004}, {-1000, -1000}, {40000, -1001},
                                                  {-1002, -1002}, {-1005, -1005}}));
  EXPECT_EQ(second.names[0], "two.zip");
  EXPECT_EQ(second.queries, 1);
  EXPECT_EQ(test::ReadFileBytes("out/sub/a.txt"), test::ToBytes("alpha"));
  EXPECT_EQ(test::ReadFileBytes("out/b.bin"), test::ToBytes("old"));
  EXPECT_TRUE(test::Log().empty());
  EXPECT_EQ(InstallReportHandler(nullptr), &test::RecordReport);
  EXPECT_TRUE(SetFlatExtraction(false));

  // A listing with options reports to its own context only; without a
  // report hook it has nowhere to report.
  CallLog listed;
  EXPECT_EQ(ListWithOptions("one.zip", "", OptionsFor(listed)), 1);
  EXPECT_EQ(listed.steps, (decltype(listed.steps){{0, 0}, {1, -1005}}));
  EXPECT_EQ(ListWithOptions("one.zip", "", ReaderOptions{}), kEmptyArgument);
}

TEST_F(ReaderOptionsTest, FlatAndGoingOnComeFromTheOptions) {
  ZipBuilder zip;
  zip.Add("bad.txt", "bravo").crc = 1;
  zip.Add("sub/c.txt", "charlie");
  zip.WriteTo("a.zip");
  CallLog log;
  ReaderOptions options = OptionsFor(log);
  options.flat = true;
  options.continue_after_failure = true;
  EXPECT_EQ(ExtractWithOptions("a.zip", "out", "", options), 1);
  EXPECT_EQ(test::ReadFileBytes("out/c.txt"), test::ToBytes("charlie"));
  EXPECT_FALSE(SetContinueAfterFailure(false));  // the installed flags stay as they were
  EXPECT_FALSE(SetFlatExtraction(false));
}

// Members of several sizes, so that each call has its own progress reports.
void WriteArchive(const std::string& name, const std::string& prefix, std::size_t base_size) {
  ZipBuilder zip;
  for (std::size_t i = 0; i < 12; ++i) {
    Bytes data(base_size + i * 9000);
    for (std::size_t j = 0; j < data.size(); ++j) data[j] = static_cast<std::uint8_t>(j * 7 % 251 + i);
    zip.AddDeflated(prefix + std::to_string(i) + ".bin", data);
  }
  zip.WriteTo(name);
}

TEST_F(ReaderOptionsTest, TwoThreadsAtOnceSeeOnlyTheirOwnReports) {
  WriteArchive("one.zip", "one-", 1000);
  WriteArchive("two.zip", "two-", 50000);
  auto run = [](const char* archive, const char* target) {
    CallLog log;
    const ArchiveResult rc = ExtractWithOptions(archive, target, "", OptionsFor(log));
    log.steps.emplace_back(rc, 0);
    return log;
  };
  const CallLog one_alone = run("one.zip", "out1");
  const CallLog two_alone = run("two.zip", "out2");
  ASSERT_EQ(one_alone.steps.back().first, 12);
  ASSERT_EQ(two_alone.steps.back().first, 12);
  ASSERT_NE(one_alone.steps, two_alone.steps);

  for (int round = 0; round < 10; ++round) {
    CallLog one;
    CallLog two;
    std::latch start(2);
    std::thread first([&] {
      start.arrive_and_wait();
      one = run("one.zip", "out1");
    });
    std::thread second([&] {
      start.arrive_and_wait();
      two = run("two.zip", "out2");
    });
    first.join();
    second.join();
    EXPECT_EQ(one.steps, one_alone.steps) << "round " << round;
    EXPECT_EQ(one.names, one_alone.names) << "round " << round;
    EXPECT_EQ(two.steps, two_alone.steps) << "round " << round;
    EXPECT_EQ(two.names, two_alone.names) << "round " << round;
    EXPECT_EQ(one.queries, 12);  // each member's file is there from the run alone
    EXPECT_EQ(two.queries, 12);
  }
}

}  // namespace
}  // namespace qv::archive
