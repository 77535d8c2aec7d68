// OpenArticle and ShowArticlePage.
#include "qvtext/pager.h"

#include <algorithm>

#include "common/data_file.h"
#include "common/member_name.h"
#include "qvtext/keys.h"
#include "qvtext/program_files.h"
#include "qvtext/screen_services.h"
#include "qvtext/text_file.h"

namespace qv::qvtext {

namespace {
constexpr char kAllocating[] = "Mem\xA2riafoglal\xA0s...";
constexpr char kLoading[] =
    "Cikk bet\x94lt\x82se... (M\x82g nagyon b\x82na a bet\x94lt\x93rutin, \xA3gyhogy v\xA0rj 1 picit!)";
constexpr char kReleasing[] = "Mem\xA2ria felszabad\xA1t\xA0s...";
constexpr char kCredits[] = "QuEnVoRa lemez\xA3js\xA0g - sz\x94veges verzi\xA2        K\xA2" "dolta: Kelvador/Darmoss";
constexpr int kTextColumn = 4;

void BothBars(Console& console, std::string_view text) {
  StatusBar(console, true, text);
  StatusBar(console, false, text);
}
}  // namespace

void ShowArticlePage(Console& console, const ArticleView& article) {
  TextScreen& screen = console.screen;
  screen.SetForeground(15);
  screen.SetBackground(1);
  screen.Clear();
  const std::string top = article.title + std::string(34, ' ') + "Oldal " + std::to_string(article.page) + "/" +
                          std::to_string(article.page_count);
  StatusBar(console, true, top);
  StatusBar(console, false, kCredits);
  // Every page runs to its 23rd line, page 1 of a short article too; the
  // slots past the last line read are empty and leave their rows blank.
  const int first = kLinesPerPage * (article.page - 1) + 1;
  const int last = std::min(kLinesPerPage * article.page, kArticleLineSlots);
  for (int j = first; j <= last; ++j) {
    WriteAt(console, kTextColumn, j - first + 2, article.lines[static_cast<std::size_t>(j - 1)].view());
  }
}

void OpenArticle(Console& console, std::string_view file_name, std::string_view title) {
  console.screen.SetForeground(15);
  console.screen.SetBackground(1);
  console.screen.Clear();
  BothBars(console, kAllocating);
  console.Show();

  ArticleView article;
  article.title = std::string(title);
  article.lines.assign(kArticleLineSlots, ArticleLine{});  // every slot empty

  BothBars(console, kLoading);
  console.Show();
  // A name from the script that would reach outside the current directory
  // is never opened or deleted: it stops as a member that was not extracted.
  common::StopUnlessSafeMemberName(file_name);
  ExtractMember(file_name);
  {
    TextFileReader reader(file_name);
    // An article has at most 1000 lines: reading stops at the 1000th.
    int n = 0;
    do {
      ++n;
      ArticleLine& line = article.lines[static_cast<std::size_t>(n - 1)];
      line.length = static_cast<std::uint8_t>(reader.ReadLine(line.text));
    } while (!reader.AtEnd() && n < kArticleLineSlots);
    article.line_count = static_cast<std::uint16_t>(n);
    reader.Close();
  }
  common::DeleteFile(file_name);

  article.page = 1;
  article.page_count = static_cast<std::uint16_t>(article.line_count / kLinesPerPage + 1);
  for (;;) {
    ShowArticlePage(console, article);
    const std::uint8_t code = console.ReadKeyOrScan();
    if (code == kKeyEscape) break;
    switch (code) {
      case kScanUp:
      case kScanPageUp:
      case kScanLeft:
        if (article.page > 1) --article.page;
        break;
      case kScanDown:
      case kScanPageDown:
      case kScanRight:
        if (article.page < article.page_count) ++article.page;
        break;
      default: break;
    }
  }
  BothBars(console, kReleasing);
  console.Show();
}

}  // namespace qv::qvtext
