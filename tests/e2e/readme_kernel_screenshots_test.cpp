// The graphical reader's pictures in the README: the sample issue's
// presentation, its contents with the pointer on an entry, and the first
// page of an article, on the headless backend.
#include <gtest/gtest.h>

#include "gfx/png_io.h"
#include "kernel_e2e_common.h"
#include "readme_screenshots.h"

namespace qv::test::kernel_e2e {
namespace {

// Row 6 of the sample contents: the article on assembly, with a box-drawn
// listing on its first page.
constexpr int kArticleRow = 6;

class ReadmeScreenshots : public ReaderTest {
 protected:
  void Capture(const std::string& name) {
    script().WaitFrames(2).Check([this, name] {
      MatchScreenshot(gfx::ScreenPicture(host_->shown(), 640, 480, host_->format()), name);
    });
  }
};

TEST_F(ReadmeScreenshots, GivenSampleIssue_ThenTheReadmeShowsItsScreens) {
  WriteSampleIssue();
  Capture("kernel-presentation");
  script().Key(kEnter).WaitFrames(kSettleFrames).MoveTo(RowAt(kArticleRow).x, RowAt(kArticleRow).y);
  Capture("kernel-contents");
  Click(script(), RowAt(kArticleRow).x, RowAt(kArticleRow).y);
  script().WaitFrames(kSettleFrames).MoveTo(kRestAt.x, kRestAt.y);
  Capture("kernel-article");
  Click(script(), kQuitAt.x, kQuitAt.y);
  QuitAndRun();
}

}  // namespace
}  // namespace qv::test::kernel_e2e
