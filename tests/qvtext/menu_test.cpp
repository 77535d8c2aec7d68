// The contents menu: pages of 50 in two columns, the vertical header and
// page indicator, the highlight's moves across pages and their limits,
// Enter on each kind, and the colours of the table.
#include "qvtext/menu.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "issue_builder.h"
#include "run_fixture.h"

namespace qv::qvtext {
namespace {

using test::AttributesAre;
using test::kDown;
using test::kEnter;
using test::kEsc;
using test::kLeft;
using test::kRight;
using test::kUp;
using test::NumberedTitle;
using test::ScriptLine;
using test::TextAt;
using test::TextDown;

const std::string kHeader = "QuEnVoRa #1\xF4\xF5Sz\x94veges Ver";

class Menu : public test::ReaderRun {
 protected:
  // Entries 1..n titled "Title 001"...; kind_of gives each its letter.
  void MakeEntries(int n, char (*kind_of)(int) = [](int) { return 'C'; }) {
    std::string script;
    for (int k = 1; k <= n; ++k) script += ScriptLine(kind_of(k), NumberedTitle(k), "a.txt");
    viewer.contents = std::make_unique<ContentsTable>();
    ParseScript(qv::test::ToBytes(script), *viewer.contents);
    ASSERT_EQ(viewer.contents->entry_count, n);
  }
  void Run() {
    keys.Add(kEsc);
    RunContentsMenu(viewer);
  }

  TextViewer viewer{console};
};

// Where the highlight is: the first cell in a highlight colour, and the
// number of such cells.
std::pair<std::pair<int, int>, int> Highlight(const TextScreen& screen) {
  std::pair<int, int> first{0, 0};
  int count = 0;
  for (int y = 1; y <= kRows; ++y) {
    for (int x = 1; x <= kColumns; ++x) {
      const std::uint8_t a = screen.At(x, y).attribute;
      if (a == 0x71 || a == 0x21) {
        if (count++ == 0) first = {x, y};
      }
    }
  }
  return {first, count};
}

std::pair<int, int> HighlightAt(const TextScreen& screen) {
  auto [place, count] = Highlight(screen);
  EXPECT_EQ(count, 34);
  return place;
}

TEST_F(Menu, EmptyScriptShowsHeaderAndPageOneOfOneAndIgnoresKeys) {
  MakeEntries(0);
  Press({kDown, kUp, kRight, kLeft, kEnter});
  Run();
  ASSERT_EQ(shots.size(), 6u);
  const TextScreen& screen = shots[0];
  EXPECT_EQ(TextDown(screen, 2, 1, 25), kHeader);
  EXPECT_EQ(TextDown(screen, 79, 9, 9), "Oldal 1/1");
  EXPECT_EQ(TextDown(screen, 79, 18, 1), " ");
  EXPECT_EQ(TextDown(screen, 79, 1, 8), std::string(8, ' '));
  EXPECT_EQ(Highlight(screen).second, 0);
  for (const Cell& cell : screen.cells) EXPECT_EQ(cell.attribute, 0x1F);
  for (const TextScreen& later : shots) EXPECT_EQ(later.cells, screen.cells);
}

TEST_F(Menu, FiftyEntriesFillOnePageInTwoColumns) {
  MakeEntries(50);
  Run();
  const TextScreen& screen = shots[0];
  EXPECT_EQ(TextDown(screen, 79, 9, 9), "Oldal 1/1");
  EXPECT_EQ(TextAt(screen, 4, 1, 34), NumberedTitle(1));
  EXPECT_EQ(TextAt(screen, 4, 25, 34), NumberedTitle(25));
  EXPECT_EQ(TextAt(screen, 43, 1, 34), NumberedTitle(26));
  EXPECT_EQ(TextAt(screen, 43, 25, 34), NumberedTitle(50));
  EXPECT_EQ(TextAt(screen, 3, 1, 1), " ");
  EXPECT_EQ(TextAt(screen, 38, 1, 5), "     ");
  EXPECT_EQ(HighlightAt(screen), std::make_pair(4, 1));
}

TEST_F(Menu, DownOnFiftyTurnsToPageTwoAndUpOnFiftyOneTurnsBack) {
  MakeEntries(51);
  keys.Add(kRight);
  PressTimes(kDown, 24);
  Press({kDown, kUp});
  Run();
  ASSERT_EQ(shots.size(), 28u);
  EXPECT_EQ(TextDown(shots[0], 79, 9, 9), "Oldal 1/2");
  const TextScreen& at_50 = shots[25];
  EXPECT_EQ(HighlightAt(at_50), std::make_pair(43, 25));
  const TextScreen& at_51 = shots[26];
  EXPECT_EQ(TextDown(at_51, 79, 9, 9), "Oldal 2/2");
  EXPECT_EQ(TextAt(at_51, 4, 1, 34), NumberedTitle(51));
  EXPECT_EQ(HighlightAt(at_51), std::make_pair(4, 1));
  EXPECT_EQ(TextAt(at_51, 4, 2, 34), std::string(34, ' '));
  EXPECT_EQ(TextAt(at_51, 43, 1, 34), std::string(34, ' '));
  const TextScreen& back_at_50 = shots[27];
  EXPECT_EQ(TextDown(back_at_50, 79, 9, 9), "Oldal 1/2");
  EXPECT_EQ(HighlightAt(back_at_50), std::make_pair(43, 25));
  EXPECT_EQ(TextAt(back_at_50, 43, 25, 34), NumberedTitle(50));
  EXPECT_EQ(TextAt(back_at_50, 4, 1, 34), NumberedTitle(1));
}

TEST_F(Menu, RightAndLeftMoveBy25OnlyToEntriesThatExist) {
  MakeEntries(60);
  Press({kLeft, kUp, kRight, kRight, kRight, kLeft});
  PressTimes(kDown, 14);
  Press({kRight});
  Run();
  ASSERT_EQ(shots.size(), 22u);
  // Left in the left column of page 1 and Up on entry 1: nothing.
  EXPECT_EQ(shots[1].cells, shots[0].cells);
  EXPECT_EQ(shots[2].cells, shots[0].cells);
  EXPECT_EQ(HighlightAt(shots[3]), std::make_pair(43, 1));  // 26
  EXPECT_EQ(TextDown(shots[4], 79, 9, 9), "Oldal 2/2");      // 51
  EXPECT_EQ(HighlightAt(shots[4]), std::make_pair(4, 1));
  EXPECT_EQ(shots[5].cells, shots[4].cells);  // 76 is above 60
  EXPECT_EQ(TextDown(shots[6], 79, 9, 9), "Oldal 1/2");  // back to 26
  EXPECT_EQ(HighlightAt(shots[6]), std::make_pair(43, 1));
  EXPECT_EQ(HighlightAt(shots[20]), std::make_pair(43, 15));  // 40
  // 65 is above 60, though page 2 holds entries: nothing happens.
  EXPECT_EQ(shots[21].cells, shots[20].cells);
}

TEST_F(Menu, ColoursOfTheTable) {
  MakeEntries(3, [](int k) { return k == 1 ? 'R' : k == 2 ? 'C' : 'X'; });
  Press({kDown, kDown});
  Run();
  const TextScreen& on_section = shots[0];
  EXPECT_TRUE(AttributesAre(on_section, 4, 1, 34, 0x21));
  EXPECT_TRUE(AttributesAre(on_section, 4, 2, 34, 0x1F));
  EXPECT_TRUE(AttributesAre(on_section, 4, 3, 34, 0x12));  // an unknown kind looks like a section
  EXPECT_TRUE(AttributesAre(on_section, 1, 1, 3, 0x1F));
  EXPECT_TRUE(AttributesAre(on_section, 38, 1, 43, 0x1F));
  EXPECT_TRUE(AttributesAre(on_section, 1, 4, 80, 0x1F));
  const TextScreen& on_article = shots[1];
  EXPECT_TRUE(AttributesAre(on_article, 4, 1, 34, 0x12));
  EXPECT_TRUE(AttributesAre(on_article, 4, 2, 34, 0x71));
  const TextScreen& on_unknown = shots[2];
  EXPECT_TRUE(AttributesAre(on_unknown, 4, 2, 34, 0x1F));
  EXPECT_TRUE(AttributesAre(on_unknown, 4, 3, 34, 0x21));
}

TEST_F(Menu, EnterOnASectionOrAnUnknownKindDoesNothing) {
  MakeEntries(2, [](int k) { return k == 1 ? 'R' : 'Q'; });
  Press({kEnter, kDown, kEnter});
  Run();
  EXPECT_EQ(shots[1].cells, shots[0].cells);
  EXPECT_EQ(shots[3].cells, shots[2].cells);
}

TEST_F(Menu, TheKeyTableTakesCharacterCodesToo) {
  // The table is matched against the code read, whether it came as a scan
  // code or as a character: 'P' (80) moves down like the arrow.
  MakeEntries(2);
  Press({KeyPress::Character('P')});
  Run();
  EXPECT_EQ(HighlightAt(shots[1]), std::make_pair(4, 2));
}

TEST(MenuGeometry, PageCountAndPlaces) {
  EXPECT_EQ(MenuPageCount(0), 1);
  EXPECT_EQ(MenuPageCount(1), 1);
  EXPECT_EQ(MenuPageCount(50), 1);
  EXPECT_EQ(MenuPageCount(51), 2);
  EXPECT_EQ(MenuPageCount(500), 10);
  EXPECT_EQ(EntryPlace(1, 1), std::make_pair(4, 1));
  EXPECT_EQ(EntryPlace(1, 25), std::make_pair(4, 25));
  EXPECT_EQ(EntryPlace(1, 26), std::make_pair(43, 1));
  EXPECT_EQ(EntryPlace(10, 500), std::make_pair(43, 25));
  EXPECT_EQ(EntryPlace(2, 50), std::make_pair(0, 0));
}

}  // namespace
}  // namespace qv::qvtext
