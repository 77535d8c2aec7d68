// The article pager: an article's text file shown 23 lines a page between
// two status bars, paged with the arrow and page keys, closed with Esc.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/text_reader_limits.h"
#include "qvtext/console.h"

namespace qv::qvtext {

inline constexpr int kArticleLineSlots = common::kTextArticleLineSlots;
inline constexpr std::size_t kArticleLineCapacity = common::kTextArticleLineCapacity;
inline constexpr int kLinesPerPage = 23;

// One line slot: a text of at most 73 characters with its length.
struct ArticleLine {
  std::uint8_t length = 0;
  std::array<char, kArticleLineCapacity> text{};
  std::string_view view() const { return {text.data(), length}; }
};

struct ArticleView {
  std::vector<ArticleLine> lines;  // slots 1..1000 at indexes 0..999
  std::uint16_t line_count = 0;    // N, the lines read
  std::uint16_t page = 1;          // p
  std::uint16_t page_count = 1;    // n = N div 23 + 1
  std::string title;
};

// Shows the article until Esc; the caller draws its own screen again.
void OpenArticle(Console& console, std::string_view file_name, std::string_view title);
// Page p: the title bar, the credits bar and lines 23(p-1)+1 to 23p.
void ShowArticlePage(Console& console, const ArticleView& article);

}  // namespace qv::qvtext
