// Splitting an article's bytes into its lines at carriage returns.
#include "common/article_text.h"

#include <algorithm>
#include <cstring>

namespace qv::common {

namespace {

constexpr std::uint8_t kCarriageReturn = 0x0D;

}  // namespace

ArticleLines SplitArticle(std::span<const std::uint8_t> text) {
  ArticleLines article;
  const std::uint8_t* const begin = text.data();
  const std::size_t size = text.size();
  // One pass to count the lines keeps the table from growing step by step.
  const auto carriage_returns = static_cast<std::size_t>(std::count(text.begin(), text.end(), kCarriageReturn));
  article.lines.reserve(std::min(carriage_returns, kArticleCapacityLines));
  std::size_t position = 0;
  while (position < size) {
    const void* found = std::memchr(begin + position, kCarriageReturn, size - position);
    if (found == nullptr) break;  // text after the last carriage return is no line
    const std::size_t line_end = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - begin);
    if (article.lines.size() == kArticleCapacityLines) {
      article.lines_left_out = true;
      break;
    }
    const std::size_t kept = std::min(line_end - position, kArticleLineCapacity);
    article.lines.emplace_back(reinterpret_cast<const char*>(begin + position), kept);
    position = line_end + 2;  // the byte after the carriage return is skipped unseen
  }
  return article;
}

}  // namespace qv::common
