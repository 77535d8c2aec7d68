// The look of the whole-archive progress bar, a table of states and
// widths; and one run on a terminal, where the bar stands alone and is
// cleared at the end.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/scratch_dir.h"
#include "tests/support/zip_builder.h"
#include "pty_runner.h"
#include "qvtool/commands/progress_bar.h"

namespace qv::tools {
namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;

TEST(ProgressBarTest, FormatsStateIntoTheWidth) {
  struct Case {
    ProgressState state;
    int width;
    const char* line;
  };
  const Case cases[] = {
      // Before half a second: no rate and no time left yet.
      {{0, 1000, 0.1, "a.txt"}, 80, "  0% [                    ] 0 B of 1000 B  a.txt"},
      {{kMiB / 2, kMiB, 1.0, "big.bin"}, 100,
       " 50% [##########          ] 512.0 KiB of 1.0 MiB  512.0 KiB/s  0:01 left  big.bin"},
      // Hours; the done bytes never above the total.
      {{kMiB, 4096 * kMiB, 10.0, "iso"}, 100,
       "  0% [                    ] 1.0 MiB of 4.0 GiB  102.4 KiB/s  11:22:30 left  iso"},
      {{2 * kMiB, kMiB, 2.0, "x"}, 100, "100% [####################] 1.0 MiB of 1.0 MiB  512.0 KiB/s  0:00 left  x"},
      // Nothing but folders to make.
      {{0, 0, 0.0, "d/"}, 80, "100% [####################] 0 B of 0 B  d/"},
      // A long name keeps its end; one that would get under 8 columns goes.
      {{0, 1000, 0.0, "pics/holiday/long-name.jpg"}, 60,
       "  0% [                    ] 0 B of 1000 B  ...long-name.jpg"},
      {{0, 1000, 0.0, "pics/holiday/long-name.jpg"}, 50, "  0% [                    ] 0 B of 1000 B"},
      // UTF-8 counts in characters.
      {{0, 1000, 0.0, "árvíztűrő/tükörfúrógép.txt"}, 60, "  0% [                    ] 0 B of 1000 B  ...örfúrógép.txt"},
      // Narrower than the figures: cut, never wrapped.
      {{0, 1000, 0.0, "a"}, 20, "  0% [             "},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatProgressBar(c.state, c.width), c.line) << c.state.name << " " << c.width;
}

TEST(ProgressBarTest, OnATerminalOneBarStandsAloneAndIsClearedAtTheEnd) {
  test::ScratchDir scratch;
  test::ZipBuilder zip;
  zip.AddDeflated("big.bin", test::Bytes(8 * kMiB, 'x'));
  zip.Add("small.txt", "small");
  zip.WriteTo("bar.zip");
  const test::RunResult shown = test::RunQvtoolOnPty({"extract", "-d", "q", "bar.zip"}, "");
  ASSERT_EQ(shown.exit_status, 0) << shown.out;
  EXPECT_NE(shown.out.find("% ["), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find(" of 8.0 MiB"), std::string::npos) << shown.out;
  EXPECT_EQ(shown.out.find("inflating"), std::string::npos) << shown.out;  // no member lines under the bar
  EXPECT_TRUE(shown.out.ends_with("\r\033[K")) << shown.out;
  EXPECT_EQ(test::ReadFileBytes("q/big.bin").size(), 8 * kMiB);

  const test::RunResult quiet = test::RunQvtoolOnPty({"extract", "-q", "-o", "-d", "q", "bar.zip"}, "");
  EXPECT_EQ(quiet.exit_status, 0);
  EXPECT_EQ(quiet.out, "");
}

}  // namespace
}  // namespace qv::tools
