// The plain text export: the articles' lines as the pager splits them, in
// UTF-8 with LF, and the contents as index.txt.
#include "platform/cp437.h"
#include "qvtool/export/export_formats.h"
#include "qvtool/export/export_folder.h"

namespace qv::tools {

void WriteTextFiles(const ExportModel& model, ExportFolder& dir) {
  std::string index = model.metadata.title + " – tartalom\n\n";
  for (const ExportItem& item : model.items) {
    std::string about;
    switch (item.kind) {
      case common::EntryKind::Article:
        if (HasPage(item)) {
          std::string text;
          for (const std::string& line : item.article->lines) text += platform::Cp437ToUtf8(line) + "\n";
          dir.Write(ArticlePageName(item, ".txt"), text);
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
  dir.Write("index.txt", index);
}

}  // namespace qv::tools
