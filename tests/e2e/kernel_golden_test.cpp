// The main screens of the sample issue, compared pixel for pixel with the
// committed snapshots in tests/kernel/golden. QV_UPDATE_GOLDEN=1 writes the
// snapshots anew instead (look at them before committing).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "gfx/kit.h"
#include "kernel_e2e_common.h"

namespace qv::test::kernel_e2e {
namespace {

namespace fs = std::filesystem;

bool Updating() {
  const char* update = std::getenv("QV_UPDATE_GOLDEN");
  return update != nullptr && std::string(update) == "1";
}

class Golden : public ReaderTest {
 protected:
  void SetUp() override {
    ReaderTest::SetUp();
    WriteSampleIssue();
  }
  void Compare(const std::string& name) {
    script().WaitFrames(2).Check([this, name] {
      if (Updating()) {
        ASSERT_TRUE(host_->SaveSnapshot(GoldenPath(name))) << name;
        return;
      }
      ASSERT_TRUE(fs::exists(GoldenPath(name))) << "no golden snapshot " << name;
      EXPECT_EQ(host_->CompareWithPng(GoldenPath(name)), "") << name;
    });
  }
};

// Row 6 of the sample contents is the six-page article on assembly, row 13
// the first picture.
constexpr int kLongArticleRow = 6;
constexpr int kPictureRow = 13;

TEST_F(Golden, GivenSampleIssue_WhenReadThrough_ThenEveryMainScreenEqualsItsSnapshot) {
  Compare("presentation");
  script().Key(kEnter).WaitFrames(kSettleFrames).MoveTo(kRestAt.x, kRestAt.y);
  Compare("contents");
  Click(script(), RowAt(kLongArticleRow).x, RowAt(kLongArticleRow).y);
  Click(script(), kNextAt.x, kNextAt.y);
  Compare("article");
  Click(script(), kQuitAt.x, kQuitAt.y);
  Click(script(), RowAt(kPictureRow).x, RowAt(kPictureRow).y);
  Compare("picture");
  // A press held through the picture's three waits.
  script().WaitFrames(kSettleFrames).MoveTo(kRestAt.x, kRestAt.y).Press(gfx::kLeftButton).WaitFrames(30).Release(gfx::kLeftButton);
  Click(script(), kQuitAt.x, kQuitAt.y);
  Compare("end");
  script().WaitFrames(kSettleFrames).Press(gfx::kLeftButton);
  const RunResult result = RunKernel();
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_TRUE(script().empty());
}

}  // namespace
}  // namespace qv::test::kernel_e2e
