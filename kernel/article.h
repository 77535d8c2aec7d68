// The article pager: an article file split into lines at carriage returns,
// shown 25 lines a page over the frame, turned with the next and previous
// buttons and saved as "QV#1save." + entry number.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "kernel/run_state.h"

namespace qv::kernel {

inline constexpr std::size_t kArticleCapacityBytes = 524288;
inline constexpr std::size_t kArticleCapacityLines = 65536;
inline constexpr int kLinesPerPage = 25;

struct ArticleLines {
  std::vector<std::string> lines;  // line k is lines[k - 1], at most 255 characters
  bool lines_left_out = false;     // more than 65536 lines: the rest is not stored
};

// Each carriage return ends a line and the byte after it is skipped unseen;
// text after the last carriage return is not a line. The split stops at the
// end of the bytes whatever they end with.
ArticleLines SplitArticle(std::span<const std::uint8_t> text);

struct ArticleView {
  std::string file;
  std::string title;
  ArticleLines text;
  std::int32_t page = 1;
  std::int32_t page_count = 1;  // ArticleLineCount div 25 + 1
};

// Extracts the article to its working copy on drive C:, pages it until the
// quit button, then deletes the copy and redraws the contents page. A missing member stops with error 2,
// and so does a name that would reach outside the current directory.
void ShowArticle(KernelRun& run, std::string file, std::string title);
// The two ends of ShowArticle: up to the first page drawn (the working copy
// stays), and from the quit button on.
ArticleView OpenArticle(KernelRun& run, std::string file, std::string title);
void CloseArticle(KernelRun& run, ArticleView& article);
void DrawArticlePage(const KernelRun& run, const ArticleView& article);
// Copies the article file to "QV#1save." + OpenedEntry, in the current
// directory, in 65520-byte blocks: under a temporary name beside it,
// renamed over an earlier save (of that name in any case) once whole. A
// failure stops with its error and leaves the earlier save as it was; a
// symlink of that name stops with error 5.
void SaveArticle(const KernelRun& run, const std::string& article_file);

}  // namespace qv::kernel
