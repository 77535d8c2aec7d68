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

// Lines of one kind the split met: how many, and the first (from 1).
struct LinesMet {
  std::size_t count = 0;
  std::size_t first = 0;
};

struct ArticleLines {
  std::vector<std::string> lines;  // line k is lines[k - 1]
  bool lines_left_out = false;     // more than 65536 lines: the rest is not stored
  // What the split drops or joins, for the tools that report it.
  bool bytes_left_out = false;     // more than 524288 bytes: the rest is not looked at
  LinesMet cut_lines;              // lines longer than 255 characters, kept cut
  LinesMet lines_with_line_feeds;  // lines holding an LF of their own (an LF alone is a character)
  // The text after the last carriage return, which is no line: its bytes,
  // and its lines as LF alone would end them.
  std::size_t unended_bytes = 0;
  std::size_t unended_lines = 0;
  bool ends_in_carriage_return = false;  // the last byte, with none after it for the split to skip
};

// Each carriage return ends a line and the byte after it is skipped unseen;
// text after the last carriage return is not a line. The split reads the
// first 524288 bytes and stops at their end whatever they end with.
ArticleLines SplitArticle(std::span<const std::uint8_t> text);

}  // namespace qv::common
