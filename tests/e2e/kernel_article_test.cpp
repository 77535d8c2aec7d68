// The article pager end to end: pages of 25 lines, what is a line, saving,
// the files left after quitting, and the article limits.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <ostream>

#include "gfx/kit.h"
#include "kernel_e2e_common.h"

namespace qv::test::kernel_e2e {
namespace {

namespace fs = std::filesystem;

std::string BytesText(std::size_t size, char seed) {
  std::string text(size, ' ');
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>(seed + static_cast<char>(i % 71));
  return text;
}

class Article : public ReaderTest {
 protected:
  // An issue with one article entry on row 1.
  void StartWithArticle(const std::string& text, const std::string& title = "A cikk") {
    Start(EntryLine('C', title, "cikk.txt"), Issue().Member("cikk.txt", text));
  }
  void OpenRow(int row) {
    Click(script(), RowAt(row).x, RowAt(row).y);
    Rest();
  }
  void Turn(Point button) {
    Click(script(), button.x, button.y);
    Rest();
  }
};

struct PagingCase {
  int lines;
  int pages;
};
void PrintTo(const PagingCase& c, std::ostream* os) { *os << c.lines << " lines"; }

class ArticlePages : public Article, public ::testing::WithParamInterface<PagingCase> {};

TEST_P(ArticlePages, GivenArticle_WhenPaged_ThenEveryStoredLineShowsOnItsPage) {
  const int lines = GetParam().lines;
  const int pages = GetParam().pages;
  StartWithArticle(NumberedArticle(lines));
  OpenRow(1);
  script().Check([&] {
    EXPECT_TRUE(ShowsPageLine(1, pages));
    EXPECT_TRUE(ShowsArticleOf("A cikk"));
    for (int k = 1; k <= std::min(lines, 25); ++k) EXPECT_TRUE(ShowsLine(k, "Sor " + std::to_string(k))) << k;
    if (lines < 25) {
      EXPECT_TRUE(BackgroundAt(LineAt(lines + 1)));
    }
  });
  Turn(kPreviousAt);  // the first page stays
  script().Check([&] { EXPECT_TRUE(ShowsPageLine(1, pages)); });
  Turn(kNextAt);
  script().Check([&] {
    EXPECT_TRUE(ShowsPageLine(std::min(2, pages), pages));
    if (lines > 25) {
      EXPECT_TRUE(ShowsLine(1, "Sor 26"));
    }
    if (lines == 25) {
      EXPECT_TRUE(BackgroundAt(LineAt(1))) << "the second page of 25 lines is empty";
    }
  });
  for (int page = 3; page <= pages; ++page) Turn(kNextAt);
  Turn(kNextAt);  // the last page stays
  script().Check([&] { EXPECT_TRUE(ShowsPageLine(pages, pages)); });
  Turn(kPreviousAt);
  script().Check([&] {
    const int back = std::max(1, pages - 1);
    EXPECT_TRUE(ShowsPageLine(back, pages));
    EXPECT_TRUE(ShowsLine(1, "Sor " + std::to_string((back - 1) * 25 + 1)));
  });
  Turn(kQuitAt);
  script().Check([this] {
    EXPECT_TRUE(ShowsIssueLine());
    EXPECT_FALSE(WorkingCopyExists("cikk.txt"));
  });
  QuitAndRun();
}

INSTANTIATE_TEST_SUITE_P(Lengths, ArticlePages,
                         ::testing::Values(PagingCase{1, 1}, PagingCase{24, 1}, PagingCase{25, 2},
                                           PagingCase{26, 2}, PagingCase{50, 3}),
                         [](const ::testing::TestParamInfo<PagingCase>& case_info) {
                           return std::to_string(case_info.param.lines) + "Lines";
                         });

struct LinesCase {
  const char* name;
  std::string text;
  std::vector<std::string> shown;  // lines 1.. of page 1
  int pages;
};
void PrintTo(const LinesCase& c, std::ostream* os) { *os << c.name; }

class ArticleLinesShown : public Article, public ::testing::WithParamInterface<LinesCase> {};

TEST_P(ArticleLinesShown, GivenArticleBytes_WhenOpened_ThenOnlyCarriageReturnsEndLines) {
  const LinesCase& c = GetParam();
  StartWithArticle(c.text);
  OpenRow(1);
  script().Check([&] {
    EXPECT_TRUE(ShowsPageLine(1, c.pages));
    for (std::size_t k = 0; k < c.shown.size(); ++k) EXPECT_TRUE(ShowsLine(static_cast<int>(k) + 1, c.shown[k])) << k;
    EXPECT_TRUE(BackgroundAt(LineAt(static_cast<int>(c.shown.size()) + 1))) << "nothing after the last line";
  });
  Turn(kQuitAt);
  QuitAndRun();
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ArticleLinesShown,
    ::testing::Values(LinesCase{"TextAfterLastCrNotShown", "egy\r\nkett\x94\r\nmarad\x82k", {"egy", "kett\x94"}, 1},
                      LinesCase{"LoneLineFeedDrawnAsCharacter", "k\nt\r\nv\x82ge\r\n", {"k\nt", "v\x82ge"}, 1},
                      LinesCase{"EmptyFile", "", {}, 1},
                      LinesCase{"CrAsLastByte", "egy\r\nutols\xA2\r", {"egy", "utols\xA2"}, 1},
                      LinesCase{"NoCarriageReturn", "csak sz\x94veg", {}, 1}),
    [](const ::testing::TestParamInfo<LinesCase>& case_info) { return std::string(case_info.param.name); });


TEST_F(Article, GivenTwoArticles_WhenSavedTwiceAndFromBoth_ThenOneNumberedCopyEachAndArticleFilesGone) {
  // 70000 bytes take two blocks; 65520 bytes one full block and an empty one.
  const std::string first = BytesText(70000, 'a');
  const std::string second = BytesText(65520, 'A');
  Start(EntryLine('R', "Rovat", "") + EntryLine('C', "Els\x93", "elso.txt") + EntryLine('C', "M\xA0sodik", "masik.txt"),
        Issue().Member("elso.txt", first).Member("masik.txt", second));
  OpenRow(2);
  Turn(kSaveAt);
  script().Check([&] { EXPECT_EQ(test::ReadFileBytes("QV#1save.2"), test::ToBytes(first)); });
  Turn(kSaveAt);
  Turn(kQuitAt);
  OpenRow(3);
  Turn(kSaveAt);
  Turn(kQuitAt);
  QuitAndRun();
  EXPECT_EQ(FilesHere(), (std::vector<std::string>{"QV#1save.2", "QV#1save.3", "quenvora.dat"}));
  EXPECT_EQ(test::ReadFileBytes("QV#1save.2"), test::ToBytes(first));
  EXPECT_EQ(test::ReadFileBytes("QV#1save.3"), test::ToBytes(second));
}

TEST_F(Article, GivenSaveFileOfThatNumber_WhenSaved_ThenItIsOverwritten) {
  test::WriteFileBytes("QV#1save.1", test::ToBytes(std::string(100000, 'x')));
  StartWithArticle("r\xEBvid\r\n");
  OpenRow(1);
  Turn(kSaveAt);
  Turn(kQuitAt);
  QuitAndRun();
  EXPECT_EQ(test::ReadFileBytes("QV#1save.1"), test::ToBytes("r\xEBvid\r\n"));
}

TEST_F(Article, GivenSaveNameTakenByADirectory_WhenSaved_ThenRunTimeErrorStop) {
  fs::create_directory("QV#1save.1");
  StartWithArticle("sor\r\n");
  OpenRow(1);
  Click(script(), kSaveAt.x, kSaveAt.y);
  const RunResult result = RunKernel();
  EXPECT_EQ(result.exit_code, 5) << result.err;
  EXPECT_NE(result.err.find("Runtime error 5 at "), std::string::npos) << result.err;
}

// A disk that fills up while saving: the file size limit of the process
// stores the block that crosses it only in part. That is run-time error 101
// for a full 65520-byte block as for the last, partial one, and the earlier
// save of that number stays as it was, with no temporary beside it.
class SaveOnFullDisk : public Article, public ::testing::WithParamInterface<rlim_t> {
 protected:
  void TearDown() override {
    rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
    setrlimit(RLIMIT_FSIZE, &unlimited);
    std::signal(SIGXFSZ, SIG_DFL);
    Article::TearDown();
  }
};

TEST_P(SaveOnFullDisk, GivenBlockStoredInPart_WhenSaving_ThenRunTimeError101AndTheEarlierSaveIsKept) {
  const test::Bytes earlier = test::ToBytes(BytesText(30000, 'E'));
  test::WriteFileBytes("QV#1save.1", earlier);
  // 150000 bytes: two full blocks (to 131040) and a last one of 18960.
  StartWithArticle(BytesText(150000, 'a'));
  OpenRow(1);
  script().Check([] {
    std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit is then cut short, not a signal
    rlimit limit{GetParam(), RLIM_INFINITY};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  });
  Click(script(), kSaveAt.x, kSaveAt.y);
  const RunResult result = RunKernel();
  EXPECT_EQ(result.exit_code, 101) << result.err;
  EXPECT_NE(result.err.find("Runtime error 101 at kernel/article.cpp:"), std::string::npos) << result.err;
  EXPECT_EQ(FilesHere(), (std::vector<std::string>{"QV#1save.1", "quenvora.dat"}));
  EXPECT_EQ(test::ReadFileBytes("QV#1save.1"), earlier);
}

INSTANTIATE_TEST_SUITE_P(Limits, SaveOnFullDisk, ::testing::Values(rlim_t{100000}, rlim_t{140000}),
                         [](const ::testing::TestParamInfo<rlim_t>& case_info) {
                           return case_info.param < 131040 ? std::string("InAFullBlock")
                                                           : std::string("InTheLastBlock");
                         });

TEST_F(Article, GivenMissingArticleMember_WhenOpened_ThenRunTimeError2) {
  Start(EntryLine('C', "Nincs meg", "nincs.txt"));
  Click(script(), RowAt(1).x, RowAt(1).y);
  const RunResult result = RunKernel();
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_NE(result.err.find("Runtime error 2 at "), std::string::npos) << result.err;
}

TEST_F(Article, GivenArticleOverItsLimits_WhenOpened_ThenWhatFitsShowsAndTheConsoleSaysSo) {
  // 65540 lines of 9 bytes: more lines than kept, and more bytes (589860)
  // than the read buffer holds; the buffer's 524288 bytes hold 58254 lines.
  std::string text;
  for (int i = 1; i <= 65540; ++i) text += "S" + std::string(6 - std::to_string(i).size(), '0') + std::to_string(i) + "\r\n";
  StartWithArticle(text);
  OpenRow(1);
  script().Check([this] {
    EXPECT_TRUE(ShowsPageLine(1, 524288 / 9 / 25 + 1));
    EXPECT_TRUE(ShowsLine(1, "S000001"));
  });
  Turn(kQuitAt);
  const RunResult result = QuitAndRun();
  EXPECT_NE(result.out.find("A cikk túl hosszú, csak az eleje látszik: cikk.txt\n"), std::string::npos) << result.out;
  EXPECT_EQ(FilesHere(), std::vector<std::string>{"quenvora.dat"});
}

TEST_F(Article, GivenMoreThan65536Lines_WhenOpened_ThenTheFirst65536AreKept) {
  std::string text;
  for (int i = 0; i < 65536 + 5; ++i) text += "\r\n";
  StartWithArticle(text);
  OpenRow(1);
  script().Check([this] { EXPECT_TRUE(ShowsPageLine(1, 65536 / 25 + 1)); });
  Turn(kQuitAt);
  const RunResult result = QuitAndRun();
  EXPECT_NE(result.out.find("A cikk 65536 sornál hosszabb, csak az eleje látszik: cikk.txt\n"), std::string::npos)
      << result.out;
}

}  // namespace
}  // namespace qv::test::kernel_e2e
