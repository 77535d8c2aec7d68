// The article pager and the saving of an article.
#include "kernel/article.h"

#include <algorithm>

#include "archive/archive.h"
#include "common/data_file.h"
#include "common/member_name.h"
#include "common/program_file.h"
#include "gfx/font.h"
#include "gfx/kit.h"
#include "kernel/contents_screen.h"
#include "kernel/texts.h"
#include "platform/beneath.h"
#include "platform/console.h"
#include "platform/user_file.h"

namespace qv::kernel {

namespace {

constexpr int kConsoleRed = 4;
constexpr std::size_t kSaveBlockBytes = 65520;

}  // namespace

void DrawArticlePage(const KernelRun& run, const ArticleView& article) {
  DrawFrame(run);
  if (!gfx::lfbactive()) gfx::waitretrace();
  gfx::hidepointer();
  const gfx::Pixel white = gfx::rgbpixel(255, 255, 255);
  const std::int64_t first = static_cast<std::int64_t>(article.page - 1) * common::kLinesPerPage + 1;
  const std::int64_t last =
      std::min<std::int64_t>(first + common::kLinesPerPage - 1, static_cast<std::int64_t>(article.text.lines.size()));
  for (std::int64_t line = first; line <= last; ++line) {
    gfx::drawtext(run.text_font, 32, static_cast<std::int32_t>(50 + 16 * (line - first)),
                  article.text.lines[static_cast<std::size_t>(line - 1)], white);
  }
  gfx::drawtext(run.text_font, 30, kStatusLineY, article.title, gfx::rgbpixel(255, 0, 0));
  const std::string page_line =
      std::string(texts::kPageLabel) + NumberText(article.page) + "/" + NumberText(article.page_count);
  gfx::drawtext(run.text_font, 500, kStatusLineY, page_line, gfx::rgbpixel(0, 255, 0));
  gfx::showpointer();
}

void SaveArticle(const KernelRun& run, const std::string& article_file) {
  const std::string target_name = std::string(texts::kSaveFilePrefix) + NumberText(run.screen.opened_entry);
  // Written beside the earlier save and renamed over it once whole, so a
  // save that stops (a full disk) leaves that one as it was; never written
  // through a symlink: one there stops with error 5.
  platform::BeneathFolder here;
  common::StopOnError(platform::BeneathFolder::Open(".", false, here).error);
  platform::UserFile target;
  common::StopOnError(platform::UserFile::Begin(here, target_name, target).error);
  platform::File source = common::OpenReadOrStop(article_file);
  std::vector<std::uint8_t> block(kSaveBlockBytes);
  for (;;) {
    const std::size_t read = common::ReadOrStop(source, block);
    common::WriteAllOrStop(target.file(), std::span(block).first(read));
    if (read != kSaveBlockBytes) break;
  }
  common::CloseOrStop(source);
  common::StopOnError(target.Replace().error);
}

ArticleView OpenArticle(KernelRun& run, std::string file, std::string title) {
  ArticleView article;
  article.file = std::move(file);
  article.title = std::move(title);
  DrawFrame(run);
  common::StopUnlessSafeMemberName(article.file);
  run.open_member_file = common::WorkingCopyName(article.file);
  // The result is not looked at: a missing article shows as the open below failing.
  (void)archive::ExtractFromArchive(common::kDataArchiveName, common::kWorkingDirectory,
                                    archive::ToZeroTerminated(article.file).c_str());
  platform::File source = common::OpenReadOrStop(run.open_member_file);
  {
    const std::int64_t size = common::SizeOrStop(source);
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::int64_t>(size, common::kArticleCapacityBytes));
    std::vector<std::uint8_t> buffer(wanted);
    const std::size_t read = common::ReadOrStop(source, buffer);
    if (static_cast<std::size_t>(size) > common::kArticleCapacityBytes) {
      platform::WriteConsoleLine(std::string(texts::kArticleTooLong) + article.file);
    }
    if (read != wanted) {
      platform::SetConsoleTextColour(kConsoleRed);
      platform::WriteConsoleLine(texts::kFileSizeError);
    }
    article.text = common::SplitArticle(std::span(buffer).first(read));
  }
  if (article.text.lines_left_out) platform::WriteConsoleLine(std::string(texts::kArticleTooManyLines) + article.file);
  article.page = 1;
  article.page_count = static_cast<std::int32_t>(article.text.lines.size() / common::kLinesPerPage + 1);
  common::CloseOrStop(source);
  DrawArticlePage(run, article);
  return article;
}

void CloseArticle(KernelRun& run, ArticleView& article) {
  article.text = {};
  common::DeleteFile(common::WorkingCopyName(article.file));
  run.open_member_file.clear();
  DrawContentsPage(run);
}

void ShowArticle(KernelRun& run, std::string file, std::string title) {
  ArticleView article = OpenArticle(run, std::move(file), std::move(title));
  for (;;) {
    if (ButtonClicked(kNextButton) && article.page != article.page_count) {
      ++article.page;
      DrawArticlePage(run, article);
    }
    if (ButtonClicked(kPreviousButton) && article.page != 1) {
      --article.page;
      DrawArticlePage(run, article);
    }
    if (ButtonClicked(kSaveButton)) SaveArticle(run, common::WorkingCopyName(article.file));
    if (ButtonClicked(kQuitButton)) break;
  }
  CloseArticle(run, article);
}

}  // namespace qv::kernel
