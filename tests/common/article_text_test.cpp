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

}  // namespace
}  // namespace qv::common
