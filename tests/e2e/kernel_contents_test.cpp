// The contents screen end to end: pages and the page line, what counts as a
// click on a row or a button, the shared pixels between click areas,
// section rows and the save button.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <memory>

#include "gfx/kit.h"
#include "kernel/contents_screen.h"
#include "kernel_e2e_common.h"

namespace qv::test::kernel_e2e {
namespace {

namespace fs = std::filesystem;

std::string ArticleEntries(int count, int first = 1) {
  std::string script;
  for (int i = first; i < first + count; ++i) {
    script += EntryLine('C', "Cikk " + std::to_string(i), "cikk" + std::to_string(i) + ".txt");
  }
  return script;
}

class Contents : public ReaderTest {
 protected:
  bool ShowsContentsTitle(int row, const std::string& title, gfx::Pixel colour) const {
    return screen().ShowsText(TitleAt(row).x, TitleAt(row).y, Padded(title), colour);
  }
  bool RowEmpty(int row) const { return BackgroundAt(TitleAt(row)); }
};

struct PagesCase {
  int entries;
  int pages;
  int last_page_rows;
};
void PrintTo(const PagesCase& c, std::ostream* os) { *os << c.entries << " entries"; }

class ContentsPages : public Contents, public ::testing::WithParamInterface<PagesCase> {};

TEST_P(ContentsPages, GivenEntries_WhenPagedToTheEnd_ThenPageLinesAndRowsAsLaidOut) {
  const PagesCase& c = GetParam();
  Start(ArticleEntries(c.entries));
  Rest();
  script().Check([&] {
    EXPECT_TRUE(ShowsPageLine(1, c.pages));
    EXPECT_TRUE(ShowsIssueLine());
    if (c.entries > 0) {
      EXPECT_TRUE(ShowsContentsTitle(1, "Cikk 1", White()));
    }
    if (c.entries >= 50) {
      EXPECT_TRUE(ShowsContentsTitle(50, "Cikk 50", White()));
    }
    if (c.entries == 0) {
      EXPECT_TRUE(RowEmpty(1));
    }
  });
  // Previous on the first page does nothing.
  Click(script(), kPreviousAt.x, kPreviousAt.y);
  Rest();
  script().Check([&] { EXPECT_TRUE(ShowsPageLine(1, c.pages)); });
  for (int page = 2; page <= c.pages; ++page) Click(script(), kNextAt.x, kNextAt.y);
  // Next on the last page does nothing either.
  Click(script(), kNextAt.x, kNextAt.y);
  Rest();
  script().Check([&] {
    EXPECT_TRUE(ShowsPageLine(c.pages, c.pages));
    const int first = (c.pages - 1) * 50 + 1;
    if (c.last_page_rows > 0) {
      EXPECT_TRUE(ShowsContentsTitle(c.last_page_rows, "Cikk " + std::to_string(first + c.last_page_rows - 1),
                                     White()));
    }
    if (c.last_page_rows < 50) {
      EXPECT_TRUE(RowEmpty(c.last_page_rows + 1));
    }
  });
  QuitAndRun();
}

INSTANTIATE_TEST_SUITE_P(Counts, ContentsPages,
                         ::testing::Values(PagesCase{0, 1, 0}, PagesCase{50, 1, 50}, PagesCase{51, 2, 1},
                                           PagesCase{500, 10, 50}),
                         [](const ::testing::TestParamInfo<PagesCase>& case_info) {
                           return std::to_string(case_info.param.entries) + "Entries";
                         });

TEST_F(Contents, GivenNoEntries_WhenRowPlaceClicked_ThenNothingHappens) {
  Start("");
  Click(script(), RowAt(1).x, RowAt(1).y);
  Rest();
  script().Check([this] {
    EXPECT_TRUE(ShowsPageLine(1, 1));
    EXPECT_TRUE(ShowsIssueLine());
  });
  QuitAndRun();
}

struct GestureCase {
  const char* name;
  std::function<void(Script&)> gesture;
};
void PrintTo(const GestureCase& c, std::ostream* os) { *os << c.name; }

class NoClick : public Contents, public ::testing::WithParamInterface<GestureCase> {};

TEST_P(NoClick, GivenArticleRow_WhenGestureIsNoClick_ThenNothingOpensButAClickDoes) {
  Start(ArticleEntries(1), Issue().Member("cikk1.txt", NumberedArticle(3)));
  GetParam().gesture(script());
  Rest();
  script().Check([this] {
    EXPECT_FALSE(WorkingCopyExists("cikk1.txt"));
    EXPECT_TRUE(ShowsIssueLine());
    EXPECT_TRUE(ShowsContentsTitle(1, "Cikk 1", White()));
  });
  Click(script(), RowAt(1).x, RowAt(1).y);
  Rest();
  script().Check([this] {
    EXPECT_TRUE(WorkingCopyExists("cikk1.txt"));
    EXPECT_TRUE(ShowsArticleOf("Cikk 1"));
  });
  Click(script(), kQuitAt.x, kQuitAt.y);
  QuitAndRun();
}

constexpr Point kBetweenColumns{320, 240};

INSTANTIATE_TEST_SUITE_P(
    Gestures, NoClick,
    ::testing::Values(
        GestureCase{"PressInsideReleaseOutside",
                    [](Script& s) {
                      s.WaitFrames(kSettleFrames).MoveTo(RowAt(1).x, RowAt(1).y).Press(gfx::kLeftButton).WaitFrames(2);
                      s.MoveTo(kBetweenColumns.x, kBetweenColumns.y).Release(gfx::kLeftButton);
                    }},
        GestureCase{"PressOutsideMoveInWithTheRelease",
                    [](Script& s) {
                      s.WaitFrames(kSettleFrames).MoveTo(kBetweenColumns.x, kBetweenColumns.y);
                      s.Press(gfx::kLeftButton).WaitFrames(2).Release(gfx::kLeftButton).MoveTo(RowAt(1).x, RowAt(1).y);
                    }},
        GestureCase{"RightButton", [](Script& s) { Click(s, RowAt(1).x, RowAt(1).y, gfx::kRightButton); }},
        GestureCase{"MiddleButton", [](Script& s) { Click(s, RowAt(1).x, RowAt(1).y, gfx::kMiddleButton); }},
        GestureCase{"BothButtons",
                    [](Script& s) { Click(s, RowAt(1).x, RowAt(1).y, gfx::kLeftButton | gfx::kRightButton); }}),
    [](const ::testing::TestParamInfo<GestureCase>& case_info) { return std::string(case_info.param.name); });

// The click test looks where the pointer is on each pass: a press that
// began outside and is dragged in while held is seen inside, so the row acts.
TEST_F(Contents, GivenPressOutside_WhenDraggedInHeldAndReleased_ThenTheRowActs) {
  Start(ArticleEntries(1), Issue().Member("cikk1.txt", NumberedArticle(3)));
  script().WaitFrames(kSettleFrames).MoveTo(kBetweenColumns.x, kBetweenColumns.y).Press(gfx::kLeftButton);
  script().WaitFrames(2).MoveTo(RowAt(1).x, RowAt(1).y).WaitFrames(2).Release(gfx::kLeftButton);
  Rest();
  script().Check([this] { EXPECT_TRUE(ShowsArticleOf("Cikk 1")); });
  Click(script(), kQuitAt.x, kQuitAt.y);
  QuitAndRun();
}

// The screen before a press at `at`, with the pointer already there.
std::shared_ptr<std::vector<std::uint16_t>> ScreenBeforePressAt(Script& script, const Screen& screen, Point at) {
  auto before = std::make_shared<std::vector<std::uint16_t>>();
  script.WaitFrames(kSettleFrames).MoveTo(at.x, at.y).WaitFrames(kSettleFrames).Check([before, screen] {
    *before = screen.Copy();
  });
  return before;
}

std::vector<std::uint16_t> Inverted(std::vector<std::uint16_t> pixels, const kernel::Rect& area) {
  for (int y = area.y1; y <= area.y2; ++y) {
    for (int x = area.x1; x <= std::min(area.x2, 639); ++x) pixels[static_cast<std::size_t>(y) * 640 + x] ^= 0xFFFF;
  }
  return pixels;
}

TEST_F(Contents, GivenRowPressed_WhenHeld_ThenItsAreaShowsInvertedAndComesBack) {
  Start(ArticleEntries(1), Issue().Member("cikk1.txt", NumberedArticle(3)));
  const auto before = ScreenBeforePressAt(script(), screen(), RowAt(1));
  script().Press(gfx::kLeftButton).WaitFrames(3).Check([this, before] {
    EXPECT_TRUE(screen().ShowsPixels(Inverted(*before, {30, 49, 300, 66})));
  });
  script().MoveTo(kBetweenColumns.x, kBetweenColumns.y).WaitFrames(2).Release(gfx::kLeftButton);
  script().WaitFrames(kSettleFrames).MoveTo(RowAt(1).x, RowAt(1).y).WaitFrames(kSettleFrames);
  script().Check([this, before] {
    EXPECT_TRUE(screen().ShowsPixels(*before));
    EXPECT_FALSE(WorkingCopyExists("cikk1.txt"));
  });
  QuitAndRun();
}

struct ColumnCase {
  int x;
  int page;  // from page 2
};
void PrintTo(const ColumnCase& c, std::ostream* os) { *os << "x " << c.x; }

class SharedColumns : public Contents, public ::testing::WithParamInterface<ColumnCase> {};

TEST_P(SharedColumns, GivenPage2_WhenTopRowClickedAtX_ThenOnlyOneButtonActs) {
  Start(ArticleEntries(150));
  Click(script(), kNextAt.x, kNextAt.y);
  Click(script(), GetParam().x, 25);
  Rest();
  script().Check([this] { EXPECT_TRUE(ShowsPageLine(GetParam().page, 3)); });
  QuitAndRun();
}

INSTANTIATE_TEST_SUITE_P(Columns, SharedColumns,
                         ::testing::Values(ColumnCase{538, 2}, ColumnCase{539, 1}, ColumnCase{588, 1},
                                           ColumnCase{589, 3}, ColumnCase{590, 3}, ColumnCase{591, 3},
                                           ColumnCase{639, 3}),
                         [](const ::testing::TestParamInfo<ColumnCase>& case_info) {
                           return "X" + std::to_string(case_info.param.x);
                         });

struct LineCase {
  int x, y;
  int opened;  // entry number, 0 for none
};
void PrintTo(const LineCase& c, std::ostream* os) { *os << "(" << c.x << ", " << c.y << ")"; }

class SharedLines : public Contents, public ::testing::WithParamInterface<LineCase> {};

TEST_P(SharedLines, GivenRows_WhenClickedOnAPixelLine_ThenTheUpperRowActs) {
  Issue issue;
  for (int i : {1, 2, 26, 27}) issue.Member("cikk" + std::to_string(i) + ".txt", NumberedArticle(2));
  Start(ArticleEntries(27), issue);
  Click(script(), GetParam().x, GetParam().y);
  Rest();
  const int opened = GetParam().opened;
  script().Check([this, opened] {
    if (opened == 0) {
      EXPECT_TRUE(ShowsIssueLine());
    } else {
      EXPECT_TRUE(ShowsArticleOf("Cikk " + std::to_string(opened)));
    }
  });
  if (opened != 0) Click(script(), kQuitAt.x, kQuitAt.y);
  QuitAndRun();
}

INSTANTIATE_TEST_SUITE_P(Lines, SharedLines,
                         ::testing::Values(LineCase{60, 49, 1}, LineCase{60, 64, 1}, LineCase{60, 65, 1},
                                           LineCase{60, 66, 1}, LineCase{60, 67, 2}, LineCase{30, 70, 2},
                                           LineCase{300, 70, 2}, LineCase{29, 70, 0}, LineCase{301, 70, 0},
                                           LineCase{340, 65, 26}, LineCase{610, 66, 26}, LineCase{611, 66, 0},
                                           LineCase{400, 67, 27}),
                         [](const ::testing::TestParamInfo<LineCase>& case_info) {
                           return "X" + std::to_string(case_info.param.x) + "Y" + std::to_string(case_info.param.y);
                         });

TEST_F(Contents, GivenSectionAndUnknownRows_WhenPressed_ThenTheyShowButNeverReact) {
  Start(EntryLine('R', "\xFE\xFE Rovat", "cikk1.txt") + EntryLine('x', "Ismeretlen", "cikk1.txt") +
            ArticleEntries(1),
        Issue().Member("cikk1.txt", NumberedArticle(2)));
  Rest();
  script().Check([this] {
    EXPECT_TRUE(ShowsContentsTitle(1, "\xFE\xFE Rovat", Green()));
    EXPECT_TRUE(ShowsContentsTitle(2, "Ismeretlen", White()));
    EXPECT_TRUE(ShowsContentsTitle(3, "Cikk 1", White()));
  });
  for (int row : {1, 2}) {
    const auto before = ScreenBeforePressAt(script(), screen(), RowAt(row));
    script().Press(gfx::kLeftButton).WaitFrames(3).Check([this, before] {
      EXPECT_TRUE(screen().ShowsPixels(*before)) << "no inversion";
    });
    script().Release(gfx::kLeftButton).WaitFrames(kSettleFrames).Check([this, before] {
      EXPECT_TRUE(screen().ShowsPixels(*before));
      EXPECT_FALSE(WorkingCopyExists("cikk1.txt"));
    });
  }
  QuitAndRun();
}

TEST_F(Contents, GivenContentsScreen_WhenSaveClicked_ThenItOnlyInverts) {
  Start(ArticleEntries(1), Issue().Member("cikk1.txt", NumberedArticle(2)));
  const auto before = ScreenBeforePressAt(script(), screen(), kSaveAt);
  script().Press(gfx::kLeftButton).WaitFrames(3).Check([this, before] {
    EXPECT_TRUE(screen().ShowsPixels(Inverted(*before, {50, 0, 99, 49})));
  });
  script().Release(gfx::kLeftButton).WaitFrames(kSettleFrames).Check([this, before] {
    EXPECT_TRUE(screen().ShowsPixels(*before));
    EXPECT_EQ(FilesHere(), std::vector<std::string>{"quenvora.dat"});
  });
  QuitAndRun();
}

TEST_F(Contents, GivenScriptOver32767Bytes_WhenStarted_ThenWhatFitsIsReadAndTheConsoleSaysSo) {
  // 200 lines of 200 bytes; the first 32767 bytes hold 163 whole lines.
  std::string contents;
  for (int i = 1; i <= 200; ++i) {
    const std::string line = EntryLine('C', "Cikk " + std::to_string(i), "cikk.txt");
    contents += std::string(200 - line.size(), ' ') + line;
  }
  Start(contents);
  Rest();
  script().Check([this] { EXPECT_TRUE(ShowsPageLine(1, 4)); });
  for (int page = 2; page <= 4; ++page) Click(script(), kNextAt.x, kNextAt.y);
  Rest();
  script().Check([this] {
    EXPECT_TRUE(ShowsPageLine(4, 4));
    EXPECT_TRUE(ShowsContentsTitle(13, "Cikk 163", White()));
    EXPECT_TRUE(RowEmpty(14));
  });
  const RunResult result = QuitAndRun();
  EXPECT_NE(result.out.find("A tartalomjegyzék túl hosszú, csak az elejét olvasom: 32767\n"), std::string::npos)
      << result.out;
}

TEST_F(Contents, GivenMoreThan500Entries_WhenStarted_ThenTheFirst500ShowAndTheConsoleSaysSo) {
  Start(ArticleEntries(510));
  for (int page = 2; page <= 10; ++page) Click(script(), kNextAt.x, kNextAt.y);
  Rest();
  script().Check([this] {
    EXPECT_TRUE(ShowsPageLine(10, 10));
    EXPECT_TRUE(ShowsContentsTitle(50, "Cikk 500", White()));
  });
  const RunResult result = QuitAndRun();
  EXPECT_NE(result.out.find("500-nál több tétel, a többi kimarad: 10\n"), std::string::npos) << result.out;
}

}  // namespace
}  // namespace qv::test::kernel_e2e
