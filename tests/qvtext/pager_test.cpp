// The article pager: pages of 23 lines between the two bars, the page
// count N div 23 + 1, the keys at the first and last page, long lines, the
// empty and the short article, the 1000-line limit, and the way out.
#include "qvtext/pager.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "issue_builder.h"
#include "platform/runtime_error.h"
#include "run_fixture.h"

namespace qv::qvtext {
namespace {

using test::AttributesAre;
using test::kDown;
using test::kEsc;
using test::kLeft;
using test::kPageDown;
using test::kPageUp;
using test::kRight;
using test::kUp;
using test::NumberedLines;
using test::Rows;
using test::TextAt;

const std::string kTitle = test::NumberedTitle(7);
const std::string kCredits =
    "QuEnVoRa lemez\xA3js\xA0g - sz\x94veges verzi\xA2        K\xA2" "dolta: Kelvador/Darmoss";

// Rows 2..24 of a page whose lines are "Line first" onwards, up to "Line last".
std::string PageRows(int first, int last) {
  std::string text;
  for (int row = 2; row <= 24; ++row) {
    const int line = first + row - 2;
    if (row > 2) text += '|';
    if (line <= last) text += "   Line " + std::to_string(line);
  }
  return text;
}

class Pager : public test::ReaderRun {
 protected:
  void Open(const std::string& article_text) {
    qv::test::ZipBuilder zip;
    zip.Add("cikk.txt", article_text);
    test::WriteDataArchive(zip);
    keys.Add(kEsc);
    OpenArticle(console, "cikk.txt", kTitle);
  }
};

TEST_F(Pager, TwentyFourLinesMakeTwoPages) {
  Press({kDown});
  Open(NumberedLines(24));
  ASSERT_EQ(shots.size(), 2u);
  const TextScreen& page1 = shots[0];
  EXPECT_EQ(TextAt(page1, 1, 1, 80), kTitle + std::string(34, ' ') + "Oldal 1/2   ");
  EXPECT_EQ(Rows(page1, 2, 24), PageRows(1, 23));
  EXPECT_EQ(TextAt(page1, 1, 25, 70), kCredits);
  EXPECT_TRUE(AttributesAre(page1, 1, 1, 80, 0x2F));
  EXPECT_TRUE(AttributesAre(page1, 1, 25, 80, 0x2F));  // column 80 by the direct attribute write
  for (int row = 2; row <= 24; ++row) EXPECT_TRUE(AttributesAre(page1, 1, row, 80, 0x1F)) << row;
  const TextScreen& page2 = shots[1];
  EXPECT_EQ(TextAt(page2, 69, 1, 9), "Oldal 2/2");
  EXPECT_EQ(Rows(page2, 2, 24), PageRows(24, 24));
}

TEST_F(Pager, TwentyThreeAndFortySixLinesEndOnAnEmptyPage) {
  struct Case {
    int lines;
    int pages;
  } cases[] = {{23, 2}, {46, 3}};
  for (const Case& c : cases) {
    shots.clear();
    PressTimes(kDown, c.pages - 1);
    Open(NumberedLines(c.lines));
    const TextScreen& last = shots.back();
    const std::string indicator = "Oldal " + std::to_string(c.pages) + "/" + std::to_string(c.pages);
    EXPECT_EQ(TextAt(last, 69, 1, 9), indicator) << c.lines;
    EXPECT_EQ(Rows(last, 2, 24), std::string(22, '|')) << c.lines;
    EXPECT_EQ(Rows(shots[shots.size() - 2], 2, 24), PageRows(c.lines - 22, c.lines)) << c.lines;
  }
}

TEST_F(Pager, KeysAtTheFirstAndLastPageDrawTheSamePage) {
  Press({kUp, kPageUp, kLeft, kPageDown, kRight, kDown, kPageDown, kRight, kUp, KeyPress::Character('x')});
  Open(NumberedLines(30));
  ASSERT_EQ(shots.size(), 11u);
  const std::string page1 = Rows(shots[0], 1, 25);
  const std::string page2 = Rows(shots[4], 1, 25);
  EXPECT_NE(page1, page2);
  for (int i : {1, 2, 3}) EXPECT_EQ(Rows(shots[i], 1, 25), page1) << i;  // Up, PgUp, Left on page 1
  for (int i : {5, 6, 7, 8}) EXPECT_EQ(Rows(shots[i], 1, 25), page2) << i;  // Right, Down, PgDn, Right on page 2
  EXPECT_EQ(Rows(shots[9], 1, 25), page1);                                  // Up
  EXPECT_EQ(Rows(shots[10], 1, 25), page1);                                 // any other key
}

TEST_F(Pager, LongLinesShowTheirFirst73Characters) {
  const std::string long_line = std::string(73, 'a') + "OVERFLOW";
  Open(long_line + "\r\nnext\r\n");
  EXPECT_EQ(TextAt(shots[0], 4, 2, 73), std::string(73, 'a'));
  EXPECT_EQ(TextAt(shots[0], 77, 2, 4), "    ");  // a line of 73 ends at column 76
  EXPECT_EQ(TextAt(shots[0], 4, 3, 5), "next ");
}

TEST_F(Pager, EmptyArticleIsOnePageWithTheBarsOnly) {
  Open("");
  EXPECT_EQ(TextAt(shots[0], 69, 1, 9), "Oldal 1/1");
  EXPECT_EQ(Rows(shots[0], 2, 24), std::string(22, '|'));
}

TEST_F(Pager, PageOneOfAShortArticleShowsAllItsLines) {
  Open(NumberedLines(5));
  EXPECT_EQ(Rows(shots[0], 2, 24), PageRows(1, 5));
  EXPECT_EQ(TextAt(shots[0], 69, 1, 9), "Oldal 1/1");
}

TEST_F(Pager, ReadingStopsAtThe1000thLine) {
  PressTimes(kPageDown, 50);
  Open(NumberedLines(1100));
  const TextScreen& last = shots.back();
  // n = 1000 div 23 + 1 = 44; with two-digit page numbers the bar is 79 long.
  EXPECT_EQ(TextAt(last, 1, 1, 80), kTitle + std::string(34, ' ') + "Oldal 44/44 ");
  EXPECT_EQ(Rows(last, 2, 24), PageRows(990, 1000));
}

TEST_F(Pager, EscReleasesDeletesTheFileAndLeavesTheReleaseBars) {
  Open(NumberedLines(3));
  const std::string releasing = "Mem\xA2ria felszabad\xA1t\xA0s...";
  EXPECT_EQ(TextAt(console.screen, 1, 1, 25), releasing + " ");
  EXPECT_EQ(TextAt(console.screen, 1, 25, 25), releasing + " ");
  EXPECT_FALSE(std::filesystem::exists("cikk.txt"));
  EXPECT_EQ(console.screen.attribute, 0x1F);
}

TEST_F(Pager, MissingMemberStopsWithTheLoadingBarsShown) {
  qv::test::ZipBuilder zip;
  zip.Add("other.txt", "x");
  test::WriteDataArchive(zip);
  try {
    OpenArticle(console, "cikk.txt", kTitle);
    FAIL() << "opened";
  } catch (const platform::RuntimeError& stop) {
    EXPECT_EQ(stop.code(), 2);
  }
  EXPECT_EQ(TextAt(console.screen, 1, 1, 17), "Cikk bet\x94lt\x82se...");
  EXPECT_EQ(TextAt(console.screen, 1, 25, 17), "Cikk bet\x94lt\x82se...");
}

TEST_F(Pager, ANameReachingOutsideTheCurrentDirectoryIsNeverOpened) {
  // The reader runs in ./work; victim.txt stands beside it and on drive C:.
  const std::filesystem::path outside = scratch.path() / "victim.txt";
  const std::filesystem::path on_drive_c = scratch.drive_c() / "victim.txt";
  for (const std::filesystem::path& victim : {outside, on_drive_c}) {
    qv::test::WriteFileBytes(victim, qv::test::ToBytes("keep me\r\n"));
  }
  std::filesystem::create_directory("work");
  std::filesystem::current_path("work");
  std::filesystem::create_directory("sub");
  qv::test::ZipBuilder zip;
  zip.Add("victim.txt", "x");
  test::WriteDataArchive(zip);
  for (const std::string& name : {std::string("..\\victim.txt"), std::string("../victim.txt"),
                                  std::string("sub\\..\\..\\victim.txt"), std::string("c:victim.txt"),
                                  std::string("C:\\victim.txt"), outside.string()}) {
    try {
      OpenArticle(console, name, kTitle);
      ADD_FAILURE() << name << " opened";
    } catch (const platform::RuntimeError& stop) {
      EXPECT_EQ(stop.code(), 2) << name;
    }
  }
  std::filesystem::current_path("..");
  for (const std::filesystem::path& victim : {outside, on_drive_c}) {
    EXPECT_EQ(qv::test::ReadFileBytes(victim), qv::test::ToBytes("keep me\r\n")) << victim;
  }
}

}  // namespace
}  // namespace qv::qvtext
