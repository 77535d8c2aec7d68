// The graphical pager's changes to an article, from the facts its split
// records.
#include "qvtool/issue/pager_changes.h"

#include <string_view>

namespace qv::tools {
namespace {

// "the line is", "2 lines are ... (the first is here)".
std::string Lines(std::size_t count, std::string_view one, std::string_view more, std::string_view rest) {
  // The rest is joined on without a separator, so the caller must start it with a space.
  return count == 1 ? "the line " + std::string(one) + std::string(rest)
                    : std::to_string(count) + " lines " + std::string(more) + std::string(rest) + " (the first is here)";
}

}  // namespace

PagerChange LinesCut(const common::LinesMet& lines, std::size_t capacity) {
  const std::string characters = std::to_string(capacity) + " characters";
  return {static_cast<long>(lines.first), Lines(lines.count, "is", "are", " longer than " + characters),
          "the reader shows the first " + characters + (lines.count == 1 ? " of it" : " of each")};
}

PagerChange LinesJoined(const common::LinesMet& lines) {
  return {static_cast<long>(lines.first), Lines(lines.count, "holds", "hold", " line ends of LF alone"),
          "the reader takes an LF alone for a character: it joins the lines around it into one and draws the glyph "
          "of byte 10 (◙) in its place"};
}

std::vector<PagerChange> PagerChanges(const common::ArticleLines& article) {
  std::vector<PagerChange> changes;
  const long after_last = static_cast<long>(article.lines.size()) + 1;
  // Excludes the test of unended bytes further down, which needs at least one line, so the same
  // lost text is reported once. Without a CR, more than one unended line can only come from LFs,
  // hence the two wordings.
  if (article.lines.empty() && article.unended_bytes > 0) {
    changes.push_back({1, article.unended_lines > 1
                              ? "the article has no CR: its " + std::to_string(article.unended_lines) +
                                    " lines end in LF alone"
                              : std::string("the article has no line end (CR)"),
                       article.unended_lines > 1
                           ? "the reader takes an LF alone for a character and shows no line of the article"
                           : "the reader shows no line of it"});
  }
  if (article.cut_lines.count > 0) changes.push_back(LinesCut(article.cut_lines, common::kArticleLineCapacity));
  if (article.lines_with_line_feeds.count > 0) changes.push_back(LinesJoined(article.lines_with_line_feeds));
  if (!article.lines.empty() && article.unended_bytes > 0) {
    const std::size_t lost = article.unended_lines;
    changes.push_back({after_last,
                       lost == 1 ? "the last line has no line end (CR LF)"
                                 : "the last " + std::to_string(lost) + " lines have no line end (CR LF)",
                       lost == 1 ? "the reader does not show it" : "the reader does not show them"});
  }
  // Placed at the first line that is lost. The limit is also spelled out in the words, so a new
  // value of the constant has to be carried over there.
  if (article.lines_left_out) {
    changes.push_back({static_cast<long>(common::kArticleCapacityLines) + 1, "the article has more than 65536 lines",
                       "the reader shows the first 65536 lines only"});
  }
  if (article.bytes_left_out) {
    changes.push_back({0, "the article is longer than 512 KiB",
                       "the reader reads its first 524288 bytes only"});
  }
  return changes;
}

}  // namespace qv::tools
