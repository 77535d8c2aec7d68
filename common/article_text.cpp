// Splitting an article's bytes into its lines at carriage returns.
#include "common/article_text.h"

#include <algorithm>
#include <cstring>

namespace qv::common {

namespace {

constexpr std::uint8_t kCarriageReturn = 0x0D;
constexpr std::uint8_t kLineFeed = 0x0A;

void Meet(LinesMet& met, std::size_t line) {
  if (met.count++ == 0) met.first = line;
}

}  // namespace

ArticleLines SplitArticle(std::span<const std::uint8_t> text) {
  ArticleLines article;
  article.bytes_left_out = text.size() > kArticleCapacityBytes;
  text = text.first(std::min(text.size(), kArticleCapacityBytes));
  const std::uint8_t* const begin = text.data();
  const std::size_t size = text.size();
  // One pass to count the lines keeps the table from growing step by step.
  const auto carriage_returns = static_cast<std::size_t>(std::count(text.begin(), text.end(), kCarriageReturn));
  article.lines.reserve(std::min(carriage_returns, kArticleCapacityLines));
  std::size_t position = 0;
  while (position < size) {
    const void* found = std::memchr(begin + position, kCarriageReturn, size - position);
    if (found == nullptr) {  // text after the last carriage return is no line
      article.unended_bytes = size - position;
      article.unended_lines =
          static_cast<std::size_t>(std::count(text.begin() + static_cast<std::ptrdiff_t>(position), text.end(), kLineFeed)) +
          (text.back() == kLineFeed ? 0 : 1);
      break;
    }
    const std::size_t line_end = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - begin);
    if (article.lines.size() == kArticleCapacityLines) {
      article.lines_left_out = true;
      break;
    }
    const std::size_t length = line_end - position;
    const std::size_t number = article.lines.size() + 1;
    if (length > kArticleLineCapacity) Meet(article.cut_lines, number);
    if (std::memchr(begin + position, kLineFeed, length) != nullptr) Meet(article.lines_with_line_feeds, number);
    article.lines.emplace_back(reinterpret_cast<const char*>(begin + position), std::min(length, kArticleLineCapacity));
    position = line_end + 2;  // the byte after the carriage return is skipped unseen
  }
  article.ends_in_carriage_return = position == size + 1;
  return article;
}

}  // namespace qv::common
