// An article file of the graphical reader split into its lines, as its
// pager shows them 25 to a page and qvtool exports and lints them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qv::common {

// The bytes of an article that are read; the rest is not looked at.
inline constexpr std::size_t kArticleCapacityBytes = 524288;
inline constexpr std::size_t kArticleCapacityLines = 65536;
// A line keeps its first 255 characters, the capacity of the reader's
// length-prefixed texts.
inline constexpr std::size_t kArticleLineCapacity = 255;
inline constexpr int kLinesPerPage = 25;

struct ArticleLines {
  std::vector<std::string> lines;  // line k is lines[k - 1]
  bool lines_left_out = false;     // more than 65536 lines: the rest is not stored
};

// Each carriage return ends a line and the byte after it is skipped unseen;
// text after the last carriage return is not a line. The split stops at the
// end of the bytes whatever they end with.
ArticleLines SplitArticle(std::span<const std::uint8_t> text);

}  // namespace qv::common
