// A member name from a contents script that would leave the current
// directory stops with error 2 (the rule itself is tested in
// tests/platform/dos_names_test.cpp).
#include "common/member_name.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/files.h"
#include "tests/support/scratch_dir.h"

namespace qv::common {
namespace {

TEST(MemberName, AnUnsafeNameStopsWithError2AtTheCallersLine) {
  EXPECT_NO_THROW(StopUnlessSafeMemberName("cikk1.txt"));
  try {
    StopUnlessSafeMemberName("..\\victim.txt");
    FAIL() << "no stop";
  } catch (const platform::RuntimeError& stop) {
    EXPECT_EQ(stop.code(), 2);
    EXPECT_EQ(stop.location(), "tests/common/member_name_test.cpp:" + std::to_string(__LINE__ - 4));
  }
}

// A working copy's name costs the archive reader what ".\\" + name did, so
// the longest member names fit its name capacity as before, and it lands
// directly in drive C:'s directory.
TEST(MemberName, AWorkingCopyIsNamedOnDriveCAtTheCostOfTheCurrentDirectory) {
  test::ScratchDir scratch;
  platform::SetDriveCRoot(scratch.path() / "c");
  const std::string copy = WorkingCopyName("cikk01.txt");
  EXPECT_EQ(copy.size(), std::string(".\\cikk01.txt").size());
  const auto host = platform::HostPath(copy);
  ASSERT_TRUE(host.ok());
  EXPECT_EQ(host.value, platform::DriveCRoot().value / "cikk01.txt");
  platform::SetDriveCRoot({});
}

}  // namespace
}  // namespace qv::common
