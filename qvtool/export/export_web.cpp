// The web site of an issue.
#include <algorithm>
#include <cstdio>
#include <utility>

#include "qvtool/export/export_folder.h"
#include "qvtool/export/export_markup.h"
#include "qvtool/export/export_formats.h"

namespace qv::tools {
namespace {

constexpr char kStyleName[] = "style.css";
constexpr char kIndexName[] = "index.html";
constexpr char kCoverStem[] = "media/cover";
// A file entry is stored under a name no browser or web server takes for a
// page, a picture or a script, whatever the member's own name: plain text
// keeps ".txt", anything else gets ".bin" (application/octet-stream, a
// download), with the dots of its own name as '_' (a server that reads
// every extension of "x.php.bin" finds none but the last).
constexpr char kTextExtension[] = ".txt";
constexpr char kDownloadExtension[] = ".bin";

// The links to the articles before and after this one, in script order.
std::string TurnLinks(const ExportModel& model, std::size_t index) {
  std::string links = "<nav class=\"turn\">";
  for (std::size_t i = index; i-- > 0;) {
    const ExportItem& item = model.items[i];
    if (item.kind == common::EntryKind::Article && HasPage(item)) {
      links += "<a rel=\"prev\" href=\"" + ArticlePageName(item, ".html") + "\">← " + Escaped(ShortTitle(item)) +
               "</a> · ";
      break;
    }
  }
  links += "<a href=\"" + std::string(kIndexName) + "\">Tartalom</a>";
  for (std::size_t i = index + 1; i < model.items.size(); ++i) {
    const ExportItem& item = model.items[i];
    if (item.kind == common::EntryKind::Article && HasPage(item)) {
      links += " · <a rel=\"next\" href=\"" + ArticlePageName(item, ".html") + "\">" + Escaped(ShortTitle(item)) +
               " →</a>";
      break;
    }
  }
  return links + "</nav>\n";
}

std::string ContentsLine(const ExportItem& item) {
  switch (item.kind) {
    case common::EntryKind::Section:
      return "<li class=\"section\">" + TitleSpan(item) + "</li>\n";
    case common::EntryKind::Article:
      if (!HasPage(item)) break;
      return "<li class=\"article\"><a href=\"" + ArticlePageName(item, ".html") + "\">" + TitleSpan(item) +
             "</a></li>\n";
    case common::EntryKind::Picture:
      if (!HasPage(item)) break;
      return "<li class=\"picture\"><a href=\"" + PictureName(item, *item.picture_output) +
             "\">" + TitleSpan(item) + "</a> <span class=\"about\">" + PictureSizeText(item.picture) + " " +
             PictureFormatName(item.picture.format) + "</span>" + ReaderNoteMarkup(*item.picture_output, "span") + "</li>\n";
    case common::EntryKind::File:
      if (!HasPage(item)) break;
      return "<li class=\"file\"><a href=\"" + FileName(item) + "\" download=\"" + Escaped(item.member_leaf) + "\"" +
             (FileName(item).ends_with(kTextExtension) ? "" : " type=\"application/octet-stream\"") + ">" +
             TitleSpan(item) + "</a> <span class=\"about\">" + std::to_string(item.bytes.size()) +
             " bájt</span></li>\n";
    case common::EntryKind::Unknown:
      break;
  }
  return "<li class=\"inert\">" + TitleSpan(item) +
         (item.problem.empty() ? "" : " <span class=\"about\">(" + Escaped(item.problem) + ")</span>") + "</li>\n";
}

}  // namespace

std::string ArticlePageName(const ExportItem& item, std::string_view extension) {
  return item.stem + std::string(extension);
}

std::string PictureName(const ExportItem& item, const PictureOutput& output) {
  return "media/" + item.stem + output.extension;
}

std::string FileName(const ExportItem& item) {
  const std::string& leaf = item.member_leaf;
  const std::size_t dot = leaf.rfind('.');
  std::string extension = dot == std::string::npos ? "" : leaf.substr(dot);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  const bool text = extension == kTextExtension;
  std::string base = text ? leaf.substr(0, dot) : leaf;
  std::replace(base.begin(), base.end(), '.', '_');
  return "files/" + item.stem.substr(0, item.stem.find('-') + 1) + base + (text ? kTextExtension : kDownloadExtension);
}

void WriteWebSite(const ExportModel& model, ExportFolder& dir) {
  dir.Write(kStyleName, StyleSheet(model.web_font.empty() ? "" : kWebFontName));
  if (!model.web_font.empty()) dir.WriteLasting(kWebFontName, model.web_font);

  std::string index = PageStart(Markup::kHtml, "QuEnVoRa – tartalom", kStyleName);
  if (model.cover) {
    const std::string cover_name = kCoverStem + model.cover->extension;
    dir.WriteLasting(cover_name, model.cover->bytes);
    index += "<header><img src=\"" + cover_name + "\" width=\"" + std::to_string(model.cover_facts.width) +
             "\" height=\"" + std::to_string(model.cover_facts.height) + "\" alt=\"A szám címképe\"/>" +
             ReaderNoteMarkup(*model.cover, "p") + "</header>\n";
  }
  index += "<main>\n<h1>Tartalom</h1>\n<ul class=\"contents\">\n";
  const std::vector<std::string> article_pages = ArticlePagesOfAll(model, PreformattedLines);
  for (std::size_t i = 0; i < model.items.size(); ++i) {
    const ExportItem& item = model.items[i];
    index += ContentsLine(item);
    if (!HasPage(item)) continue;
    if (item.kind == common::EntryKind::Article) {
      std::string page = PageStart(Markup::kHtml, ShortTitle(item) + " – QuEnVoRa", kStyleName);
      page += TurnLinks(model, i) + "<main>\n<h1 class=\"text\">" + Escaped(item.title) + "</h1>\n" +
              article_pages[i] + "</main>\n" + TurnLinks(model, i) + PageEnd();
      dir.Write(ArticlePageName(item, ".html"), std::move(page));
    } else if (item.kind == common::EntryKind::Picture) {
      dir.WriteLasting(PictureName(item, *item.picture_output), item.picture_output->bytes);
    } else if (item.kind == common::EntryKind::File) {
      dir.WriteLasting(FileName(item), item.bytes);
    }
  }
  index += "</ul>\n</main>\n" + PageEnd();
  dir.Write(kIndexName, std::move(index));
}

}  // namespace qv::tools
