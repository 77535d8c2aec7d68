// The file errors an extraction does not handle (the seek to a member's
// data, its time stamp, closing and removing its output) stop the program,
// each reported at the line of its own call.
#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <string>

#include "archive/archive.h"
#include "platform/dos_error.h"
#include "platform/files.h"
#include "platform/runtime_error.h"
#include "platform/test_hooks.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/zip_builder.h"

namespace qv::archive {
namespace {

struct StopCase {
  const char* what;  // the test's name
  platform::FailingCall call;
  unsigned nth_call;  // counted from the member's start report
  bool crc_fails;     // the member fails its CRC check, so its file is closed and removed
  const char* call_text;
  int occurrence;  // which line holding call_text in the reader's source
};

const StopCase kStops[] = {
    {"SeekToTheData", platform::FailingCall::kSeek, 2, false, "StopOnError(archive.Seek(data_start));", 1},
    {"TimeStamp", platform::FailingCall::kSetTime, 1, false, "StopOnError(platform::SetDosTime(", 1},
    {"CloseAfterSuccess", platform::FailingCall::kClose, 1, false, "StopOnError(output.Close());", 1},
    {"CloseAfterACrcFailure", platform::FailingCall::kClose, 1, true, "StopOnError(output.Close());", 2},
    {"RemovalAfterACrcFailure", platform::FailingCall::kRemove, 1, true, "StopOnError(removed.error);", 1},
};

void PrintTo(const StopCase& stop, std::ostream* os) { *os << stop.what; }

// "archive/extract.cpp:N" for the line of the given call in the source.
std::string LocationOf(const StopCase& stop) {
  std::ifstream source(QV_SOURCE_DIR "/archive/extract.cpp");
  std::string line;
  int seen = 0;
  for (int number = 1; std::getline(source, line); ++number)
    if (line.find(stop.call_text) != std::string::npos && ++seen == stop.occurrence)
      return "archive/extract.cpp:" + std::to_string(number);
  return "not in the source: " + std::string(stop.call_text);
}

void ArmAtMemberStart(void* context, std::int32_t, ExtractReport& report) {
  const StopCase& stop = *static_cast<const StopCase*>(context);
  if (report.status == kReportMemberStart)
    platform::ArmFailingCall(stop.call, stop.nth_call, platform::DosError::kAccessDenied);
}

class ErrorStopTest : public ::testing::TestWithParam<StopCase> {
 protected:
  void TearDown() override { platform::ArmFailingCall(platform::FailingCall::kSeek, 0, platform::DosError::kNone); }
  test::ScratchDir scratch_;
};

TEST_P(ErrorStopTest, ReportsTheLineOfItsCall) {
  const StopCase& stop = GetParam();
  test::ZipBuilder zip;
  test::ZipMember& member = zip.Add("a.txt", "alpha");
  if (stop.crc_fails) member.crc = 1;
  zip.WriteTo("a.zip");
  ReaderOptions options;
  options.report = &ArmAtMemberStart;
  options.context = const_cast<StopCase*>(&stop);
  try {
    (void)ExtractWithOptions("a.zip", "out", "", options);
    ADD_FAILURE() << "no stop";
  } catch (const platform::RuntimeError& e) {
    EXPECT_EQ(e.code(), platform::Code(platform::DosError::kAccessDenied));
    EXPECT_EQ(e.location(), LocationOf(stop));
  }
}

INSTANTIATE_TEST_SUITE_P(EveryStop, ErrorStopTest, ::testing::ValuesIn(kStops),
                         [](const ::testing::TestParamInfo<StopCase>& param) { return std::string(param.param.what); });

}  // namespace
}  // namespace qv::archive
