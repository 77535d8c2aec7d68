// The article pager: an article file split into lines (common/article_text.h),
// shown 25 lines a page over the frame, turned with the next and previous
// buttons and saved as "QV#1save." + entry number.
#pragma once

#include <cstdint>
#include <string>

#include "common/article_text.h"
#include "kernel/run_state.h"

namespace qv::kernel {

struct ArticleView {
  std::string file;
  std::string title;
  common::ArticleLines text;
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
