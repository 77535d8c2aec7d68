// Leaving at once: a close request of the window anywhere in the reader ends
// it as a normal end would, without the end picture: the open member file
// and the DataArchive deleted, the screen closed, exit code 0.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>

#include "gfx/kit.h"
#include "kernel_e2e_common.h"

namespace qv::test::kernel_e2e {
namespace {

namespace fs = std::filesystem;

// before_quit only queues steps; they are played later, inside RunKernel. files_left must be in
// the sorted order FilesHere returns.
struct QuitCase {
  const char* name;
  std::function<void(Script&)> before_quit;  // after the presentation
  std::vector<std::string> files_left;
};
void PrintTo(const QuitCase& c, std::ostream* os) { *os << c.name; }

class QuitAtOnce : public ReaderTest, public ::testing::WithParamInterface<QuitCase> {};

TEST_P(QuitAtOnce, GivenReaderAnywhere_WhenWindowClosed_ThenItEndsCleanlyWithExitZero) {
  // The entries take rows 1 to 3 in this order, and the cases below click them by row number:
  // article, picture, file. Reordering them changes what each case tests.
  Issue()
      .Script(EntryLine('C', "Cikk", "cikk.txt") + EntryLine('G', "K\x82p", "kep1.jpg") +
              EntryLine('Z', "F\xA0jl", "tippek.txt"))
      .Member("cikk.txt", NumberedArticle(30))
      .Member("kep1.jpg", SampleBytes("issue/kep1.jpg"))
      .Member("tippek.txt", "tippek\r\n")
      .WriteDataFile();
  GetParam().before_quit(script());
  // The pause lets the last queued action take effect, so the close request meets the reader in
  // the place the case names.
  script().WaitFrames(3).Quit();
  const RunResult result = RunKernel();
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_FALSE(host_->is_open()) << "the screen is closed";
  EXPECT_EQ(test::LeftOnDriveC(scratch_.drive_c()), std::vector<std::string>{});
  EXPECT_EQ(FilesHere(), GetParam().files_left);
}

// Hands back the same script, so it can be passed straight to Click or chained further.
Script& PastPresentation(Script& s) { return s.Key(kEnter).WaitFrames(2); }

// RowHeld never releases its button, so the close request arrives in the middle of a click.
INSTANTIATE_TEST_SUITE_P(
    Places, QuitAtOnce,
    ::testing::Values(
        QuitCase{"Presentation", [](Script&) {}, {"quenvora.dat"}},
        QuitCase{"Contents", [](Script& s) { PastPresentation(s); }, {"quenvora.dat"}},
        QuitCase{"RowHeld",
                 [](Script& s) { PastPresentation(s).WaitFrames(kSettleFrames).MoveTo(RowAt(1).x, RowAt(1).y).Press(gfx::kLeftButton); },
                 {"quenvora.dat"}},
        QuitCase{"Article",
                 [](Script& s) {
                   Click(PastPresentation(s), RowAt(1).x, RowAt(1).y);
                   Click(s, kNextAt.x, kNextAt.y);
                 },
                 {"quenvora.dat"}},
        QuitCase{"ArticleSaved",
                 [](Script& s) {
                   Click(PastPresentation(s), RowAt(1).x, RowAt(1).y);
                   // The saved article is the user's file and outlives the quit, unlike the
                   // working copies on drive C. It is listed first because 'Q' sorts before 'q'.
                   Click(s, kSaveAt.x, kSaveAt.y);
                 },
                 {"QV#1save.1", "quenvora.dat"}},
        QuitCase{"Picture", [](Script& s) { Click(PastPresentation(s), RowAt(2).x, RowAt(2).y); }, {"quenvora.dat"}},
        QuitCase{"AfterPicture",
                 [](Script& s) {
                   // The extra frames let the picture come up before the press that is meant to
                   // leave it; the release then frees the button before the close request.
                   Click(PastPresentation(s), RowAt(2).x, RowAt(2).y).WaitFrames(2);
                   s.Press(gfx::kLeftButton).Release(gfx::kLeftButton);
                 },
                 {"quenvora.dat"}},
        QuitCase{"AfterFile", [](Script& s) { Click(PastPresentation(s), RowAt(3).x, RowAt(3).y); },
                 {"quenvora.dat", "tippek.txt"}},
        QuitCase{"EndScreen", [](Script& s) { Click(PastPresentation(s), kQuitAt.x, kQuitAt.y); }, {"quenvora.dat"}}),
    [](const ::testing::TestParamInfo<QuitCase>& case_info) { return std::string(case_info.param.name); });

}  // namespace
}  // namespace qv::test::kernel_e2e
