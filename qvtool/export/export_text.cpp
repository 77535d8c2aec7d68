// The plain text export: the articles' lines as the pager splits them, in
// UTF-8 with LF, and the contents as index.txt.
#include <utility>

#include "platform/cp437.h"
#include "qvtool/export/export_formats.h"
#include "qvtool/export/export_folder.h"
#include "qvtool/shared/on_cores.h"

namespace qv::tools {
namespace {

// Fewer articles than this a thread are made on fewer threads.
constexpr std::size_t kArticlesAThread = 16;

std::string ArticleText(const common::ArticleLines& article) {
  std::string text;
  for (const std::string& line : article.lines) text += platform::Cp437ToUtf8(line) + "\n";
  return text;
}

}  // namespace

void WriteTextFiles(const ExportModel& model, ExportFolder& dir) {
  // The articles' texts, made on the usable cores, by the items' indices.
  std::vector<std::string> texts(model.items.size());
  ForEachOnCores(model.items.size(), kArticlesAThread, [&](std::size_t i) {
    const ExportItem& item = model.items[i];
    if (item.kind == common::EntryKind::Article && HasPage(item)) texts[i] = ArticleText(*item.article);
  });
  std::string index = model.metadata.title + " – tartalom\n\n";
  for (std::size_t i = 0; i < model.items.size(); ++i) {
    const ExportItem& item = model.items[i];
    std::string about;
    switch (item.kind) {
      case common::EntryKind::Article:
        if (HasPage(item)) {
          dir.Write(ArticlePageName(item, ".txt"), std::move(texts[i]));
          about = ArticlePageName(item, ".txt");
        }
        break;
      case common::EntryKind::Picture:
        about = "kép: " + item.member;
        break;
      case common::EntryKind::File:
        about = "fájl: " + item.member;
        break;
      case common::EntryKind::Section:
      case common::EntryKind::Unknown:
        break;
    }
    if (!item.problem.empty()) about += (about.empty() ? "" : ", ") + item.problem;
    index += (item.kind == common::EntryKind::Section ? "" : "  ") + item.title;
    if (!about.empty()) index += "  " + about;
    index += "\n";
  }
  dir.Write("index.txt", std::move(index));
}

}  // namespace qv::tools
