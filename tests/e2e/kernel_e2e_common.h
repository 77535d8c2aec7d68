// What the end-to-end suites of the graphical reader share beyond the
// harness: a fixture that starts past the presentation and ends cleanly.
#pragma once

#include <filesystem>
#include <string>

#include "kernel_harness.h"

namespace qv::test::kernel_e2e {

inline constexpr int kEnter = 13;

// Where the title of row r of a contents page is drawn.
inline Point TitleAt(int row) { return {row <= 25 ? 30 : 340, 50 + 16 * ((row <= 25 ? row : row - 25) - 1)}; }
// Where line k (1..25) of an article page is drawn.
inline Point LineAt(int k) { return {32, 50 + 16 * (k - 1)}; }

class ReaderTest : public KernelTest {
 protected:
  // Writes the issue with the script and ends the presentation with a key.
  void Start(const std::string& contents, Issue issue = Issue()) {
    issue.Script(contents).WriteDataFile();
    script().Key(kEnter);
  }
  void Rest() { script().WaitFrames(kSettleFrames).MoveTo(kRestAt.x, kRestAt.y).WaitFrames(kSettleFrames); }
  // Quits from the contents screen, leaves the end screen, runs the reader.
  RunResult QuitAndRun(const std::vector<std::string>& arguments = {}) {
    // The press that leaves the end screen also ends its click-or-key wait.
    Click(script(), kQuitAt.x, kQuitAt.y).WaitFrames(kSettleFrames).Press(gfx::kLeftButton);
    RunResult result = RunKernel(arguments);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_TRUE(script().empty()) << "the run ended before its script";
    return result;
  }
  bool ShowsPageLine(int page, int pages) const {
    return screen().ShowsText(500, 457, "Oldal: " + std::to_string(page) + "/" + std::to_string(pages), Green());
  }
  bool ShowsIssueLine() const { return screen().ShowsText(30, 457, " QuEnVoRa #1", Red()); }
  bool ShowsArticleOf(const std::string& title) const { return screen().ShowsText(30, 457, Padded(title), Red()); }
  bool ShowsLine(int k, const std::string& text) const {
    return screen().ShowsText(LineAt(k).x, LineAt(k).y, text, White());
  }
  // The cells of article line k (or of a contents row's title) show the bare
  // background picture.
  bool BackgroundAt(Point at, int cells = 34) const {
    return screen().ShowsPicture(Expected("skin/load.jpg"), gfx::kImageJpeg, at.x, at.y, at.x + cells * 8 - 1,
                                 at.y + 15);
  }
};

}  // namespace qv::test::kernel_e2e
