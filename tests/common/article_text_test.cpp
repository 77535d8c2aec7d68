// Splitting an article file into lines at carriage returns, including the
// ends the split must stop at whatever the last bytes are.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/article_text.h"

namespace qv::common {
namespace {

ArticleLines Split(const std::string& text) {
  return SplitArticle({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

struct SplitCase {
  const char* name;
  std::string text;
  std::vector<std::string> lines;
};
// Test names and failures show the case's name, not its raw bytes.
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class SplitCases : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitCases, GivenArticle_WhenSplit_ThenLinesAsExpected) {
  const ArticleLines article = Split(GetParam().text);
  EXPECT_EQ(article.lines, GetParam().lines);
  EXPECT_FALSE(article.lines_left_out);
}

INSTANTIATE_TEST_SUITE_P(
    Articles, SplitCases,
    testing::Values(SplitCase{"Empty", "", {}},
                    SplitCase{"NoCarriageReturn", "csak sz\x94veg", {}},
                    SplitCase{"CrLfPairs", "egy\r\nkett\x94\r\n", {"egy", "kett\x94"}},
                    SplitCase{"TextAfterLastCrNotStored", "egy\r\nmarad\x82k", {"egy"}},
                    SplitCase{"CrAsLastByteEndsItsLine", "egy\r\nutols\xA2\r", {"egy", "utols\xA2"}},
                    SplitCase{"LoneCrIsEmptyLine", "\r", {""}},
                    SplitCase{"ByteAfterCrSkippedUnseen", "a\rXb\r\r\rc\r\n", {"a", "b", "", ""}},
                    SplitCase{"LoneLineFeedIsACharacter", "a\nb\r\n", {"a\nb"}},
                    SplitCase{"TabAndControlBytesKept", "\t\x01\xFE\r\n", {"\t\x01\xFE"}}),
    [](const testing::TestParamInfo<SplitCase>& case_info) { return std::string(case_info.param.name); });

TEST(ArticleSplit, GivenLineOver255Characters_WhenSplit_ThenFirst255Kept) {
  const std::string long_line(300, 'x');
  const ArticleLines article = Split(long_line + "\r\nm\xA0sik\r\n");
  ASSERT_EQ(article.lines.size(), 2u);
  EXPECT_EQ(article.lines[0], std::string(255, 'x'));
}

TEST(ArticleSplit, GivenMoreThan65536Lines_WhenSplit_ThenFirst65536KeptAndFlagged) {
  std::string text;
  for (int i = 0; i < 65536 + 10; ++i) text += std::to_string(i) + "\r\n";
  const ArticleLines article = Split(text);
  ASSERT_EQ(article.lines.size(), kArticleCapacityLines);
  EXPECT_EQ(article.lines.back(), "65535");
  EXPECT_TRUE(article.lines_left_out);
}

TEST(ArticleSplit, GivenExactly65536Lines_WhenSplit_ThenNothingFlagged) {
  std::string text;
  for (int i = 0; i < 65536; ++i) text += "\r\n";
  const ArticleLines article = Split(text + "tail");
  EXPECT_EQ(article.lines.size(), kArticleCapacityLines);
  EXPECT_FALSE(article.lines_left_out);
}

// What the split drops or joins, as lint and export report it.
struct DropCase {
  const char* name;
  std::string text;
  LinesMet cut;
  LinesMet with_line_feeds;
  std::size_t unended_bytes;
  std::size_t unended_lines;
  bool ends_in_carriage_return;
};
void PrintTo(const DropCase& c, std::ostream* os) { *os << c.name; }

class DropCases : public testing::TestWithParam<DropCase> {};

TEST_P(DropCases, GivenArticle_WhenSplit_ThenWhatItDropsOrJoinsIsRecorded) {
  const DropCase& c = GetParam();
  const ArticleLines article = Split(c.text);
  EXPECT_EQ(article.cut_lines.count, c.cut.count);
  EXPECT_EQ(article.cut_lines.first, c.cut.first);
  EXPECT_EQ(article.lines_with_line_feeds.count, c.with_line_feeds.count);
  EXPECT_EQ(article.lines_with_line_feeds.first, c.with_line_feeds.first);
  EXPECT_EQ(article.unended_bytes, c.unended_bytes);
  EXPECT_EQ(article.unended_lines, c.unended_lines);
  EXPECT_EQ(article.ends_in_carriage_return, c.ends_in_carriage_return);
  EXPECT_FALSE(article.bytes_left_out);
}

INSTANTIATE_TEST_SUITE_P(
    Articles, DropCases,
    testing::Values(DropCase{"Clean", "egy\r\nkett\x94\r\n", {}, {}, 0, 0, false},
                    DropCase{"LinesOf255And256", "a\r\n" + std::string(255, 'x') + "\r\n" + std::string(256, 'y') +
                                                    "\r\n" + std::string(300, 'z') + "\r\n",
                             {2, 3}, {}, 0, 0, false},
                    DropCase{"LfAloneJoinsLines", "a\r\nb\nc\r\nd\r\ne\n\nf\r\n", {}, {2, 2}, 0, 0, false},
                    DropCase{"LfSkippedAfterCrIsNoJoin", "a\r\n\r\nb\r\n", {}, {}, 0, 0, false},
                    DropCase{"LfPastTheCutStillJoins", std::string(260, 'x') + "\ny\r\n", {1, 1}, {1, 1}, 0, 0, false},
                    DropCase{"OnlyLfLineEnds", "egy\nkett\x94\nh\xA0rom\n", {}, {}, 16, 3, false},
                    DropCase{"TailWithoutLineEnd", "egy\r\nmarad\x82k", {}, {}, 7, 1, false},
                    DropCase{"TailOfLfLines", "egy\r\nk\nh\n", {}, {}, 4, 2, false},
                    DropCase{"LoneCrAtTheEnd", "egy\r\nutols\xA2\r", {}, {}, 0, 0, true},
                    DropCase{"CrSkippedAfterCrIsNoLoneEnd", "egy\r\r", {}, {}, 0, 0, false}),
    [](const testing::TestParamInfo<DropCase>& case_info) { return std::string(case_info.param.name); });

TEST(ArticleSplit, GivenMoreThan512KiB_WhenSplit_ThenTheRestIsNotLookedAt) {
  std::string text(kArticleCapacityBytes - 2, 'x');
  text += "\r\nnot read\r\n";
  const ArticleLines article = Split(text);
  ASSERT_EQ(article.lines.size(), 1u);
  EXPECT_TRUE(article.bytes_left_out);
  EXPECT_EQ(article.cut_lines.count, 1u);
  EXPECT_EQ(article.unended_bytes, 0u);
}

}  // namespace
}  // namespace qv::common
