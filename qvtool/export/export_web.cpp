// The web site of an issue.
#include <algorithm>
#include <cstdio>
#include <utility>

#include "qvtool/export/export_folder.h"
#include "qvtool/export/export_markup.h"
#include "qvtool/export/export_formats.h"
#include "qvtool/pack/whole_file.h"
#include "qvtool/shared/file_sha256.h"

namespace qv::tools {
namespace {

constexpr char kStyleName[] = "style.css";
constexpr char kIndexName[] = "index.html";
constexpr char kCoverStem[] = "media/cover";
constexpr char kBackgroundStem[] = "media/background";
constexpr char kClosingStem[] = "media/closing";
constexpr char kClosingPage[] = "vege.html";
// A file entry is stored under a name no browser or web server takes for a
// page, a picture or a script, whatever the member's own name: plain text
// keeps ".txt", anything else gets ".bin" (application/octet-stream, a
// download), with the dots of its own name as '_' (a server that reads
// every extension of "x.php.bin" finds none but the last).
constexpr char kTextExtension[] = ".txt";
constexpr char kDownloadExtension[] = ".bin";

// The links to the pages before and after the one at `index` in reading
// order, and to the contents; the closing page (at the index past the
// items) comes after the last. `where` tells the two bars of a page apart.
std::string TurnLinks(const ExportModel& model, std::size_t index, std::string_view where) {
  std::string links = "<nav class=\"turn\" aria-label=\"Lapozás " + std::string(where) + "\">";
  for (std::size_t i = index; i-- > 0;) {
    const ExportItem& item = model.items[i];
    if (HasOwnPage(item)) {
      links += "<a rel=\"prev\" href=\"" + ArticlePageName(item, ".html") + "\">← " + Escaped(ShortTitle(item)) +
               "</a> · ";
      break;
    }
  }
  links += "<a href=\"" + std::string(kIndexName) + "#tartalom\">Tartalom</a>";
  std::size_t next = index + 1;
  while (next < model.items.size() && !HasOwnPage(model.items[next])) ++next;
  if (next < model.items.size()) {
    const ExportItem& item = model.items[next];
    links += " · <a rel=\"next\" href=\"" + ArticlePageName(item, ".html") + "\">" + Escaped(ShortTitle(item)) +
             " →</a>";
  } else if (index < model.items.size() && model.closing) {
    links += " · <a rel=\"next\" href=\"" + std::string(kClosingPage) + "\">Vége →</a>";
  }
  return links + "</nav>\n";
}

// A page of the site with the navigation above and below `body`.
std::string TurnedPage(const ExportModel& model, std::size_t index, std::string_view title, const std::string& body) {
  return PageStart(Markup::kHtml, model.metadata, std::string(title) + " – " + model.metadata.title, kStyleName) + TurnLinks(model, index, "fent") +
         "<main>\n" + body + "</main>\n" + TurnLinks(model, index, "lent") + PageEnd();
}

std::string ContentsLine(const ExportItem& item) {
  switch (item.kind) {
    case common::EntryKind::Article:
    case common::EntryKind::Picture:
      if (!HasPage(item)) break;
      return "<li class=\"" + std::string(item.kind == common::EntryKind::Article ? "article" : "picture") +
             "\"><a href=\"" + ArticlePageName(item, ".html") + "\">" + TitleSpan(item) + "</a>" +
             (item.kind == common::EntryKind::Picture ? " <span class=\"about\">" + PictureSizeText(item.picture) +
                                                            " " + PictureFormatName(item.picture.format) + "</span>" +
                                                            ReaderNoteMarkup(*item.picture_output, "span")
                                                      : "") +
             "</li>\n";
    case common::EntryKind::File:
      if (!HasPage(item)) break;
      return "<li class=\"file\"><a href=\"" + FileName(item) + "\" download=\"" + Escaped(item.member_leaf) + "\"" +
             (FileName(item).ends_with(kTextExtension) ? "" : " type=\"application/octet-stream\"") + ">" +
             TitleSpan(item) + "</a> <span class=\"about\">" + FileFacts(item) + "</span></li>\n";
    case common::EntryKind::Section:
    case common::EntryKind::Unknown:
      break;
  }
  return "<li class=\"inert\">" + TitleSpan(item) +
         (item.problem.empty() ? "" : " <span class=\"about\">(" + Escaped(item.problem) + ")</span>") + "</li>\n";
}

// A member's own name as a name no browser or web server runs (see above).
std::string DownloadName(std::string_view leaf) {
  const std::size_t dot = leaf.rfind('.');
  std::string extension(dot == std::string_view::npos ? "" : leaf.substr(dot));
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  const bool text = extension == kTextExtension;
  std::string base(text ? leaf.substr(0, dot) : leaf);
  std::replace(base.begin(), base.end(), '.', '_');
  return base + (text ? kTextExtension : kDownloadExtension);
}

// The issue's own file, as it is, offered for download with its size and
// SHA-256, for those who read it with the readers themselves.
std::string OfferedIssue(const ExportModel& model, ExportFolder& dir) {
  std::string bytes = ReadWholeFile(model.issue_path);
  const std::string facts =
      std::to_string(bytes.size()) + " bájt, SHA-256: <code>" +
      Sha256Hex(Sha256Of(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()))) + "</code>";
  const std::string name = DownloadName(model.issue_leaf);
  dir.Write(name, std::move(bytes));
  return "<h2 id=\"eredeti\">Az újság fájlja</h2>\n<p class=\"original\"><a href=\"" + name + "\" download=\"" +
         Escaped(model.issue_leaf) + "\" type=\"application/octet-stream\">" + Escaped(model.issue_leaf) + "</a>, " +
         facts + "</p>\n";
}

}  // namespace

std::string ArticlePageName(const ExportItem& item, std::string_view extension) {
  return item.stem + std::string(extension);
}

std::string PictureName(const ExportItem& item, const PictureOutput& output) {
  return "media/" + item.stem + output.extension;
}

std::string FileName(const ExportItem& item) {
  return "files/" + item.stem.substr(0, item.stem.find('-') + 1) + DownloadName(item.member_leaf);
}

void WriteWebSite(const ExportModel& model, ExportFolder& dir) {
  std::string background;
  if (model.background) {
    background = kBackgroundStem + model.background->output.extension;
    dir.WriteLasting(background, model.background->output.bytes);
  }
  dir.Write(kStyleName, StyleSheet(model.web_font.empty() ? "" : kWebFontName, background));
  if (!model.web_font.empty()) dir.WriteLasting(kWebFontName, model.web_font);

  std::string index = PageStart(Markup::kHtml, model.metadata, model.metadata.title + " – tartalom", kStyleName);
  if (model.cover) {
    const std::string cover_name = kCoverStem + model.cover->extension;
    dir.WriteLasting(cover_name, model.cover->bytes);
    index += "<header><a href=\"#tartalom\">" +
             ImageTag(cover_name, model.cover_facts, "A szám címképe; tovább a tartalomra") + "</a>" +
             ReaderNoteMarkup(*model.cover, "p") + "</header>\n";
  }
  index += "<main>\n<h1 id=\"tartalom\">Tartalom</h1>\n" + ContentsLists(model, ContentsLine);
  const std::vector<std::string> article_pages = ArticlePagesOfAll(model, PreformattedLines);
  for (std::size_t i = 0; i < model.items.size(); ++i) {
    const ExportItem& item = model.items[i];
    if (!HasPage(item)) continue;
    const std::string heading = "<h1 class=\"text\">" + Escaped(item.title) + "</h1>\n";
    if (item.kind == common::EntryKind::Article) {
      dir.Write(ArticlePageName(item, ".html"), TurnedPage(model, i, ShortTitle(item), heading + article_pages[i]));
    } else if (item.kind == common::EntryKind::Picture) {
      const std::string picture = PictureName(item, *item.picture_output);
      dir.WriteLasting(picture, item.picture_output->bytes);
      dir.Write(ArticlePageName(item, ".html"),
                TurnedPage(model, i, ShortTitle(item), heading + PictureFigure(item, picture)));
    } else if (item.kind == common::EntryKind::File) {
      dir.WriteLasting(FileName(item), item.bytes);
    }
  }
  if (model.closing) {
    const std::string picture = kClosingStem + model.closing->output.extension;
    dir.WriteLasting(picture, model.closing->output.bytes);
    dir.Write(kClosingPage, TurnedPage(model, model.items.size(), "Vége", ClosingPicture(*model.closing, picture)));
    index += "<p class=\"turn\"><a href=\"" + std::string(kClosingPage) + "\">Vége →</a></p>\n";
  }
  index += OfferedIssue(model, dir) + "</main>\n" + PageEnd();
  dir.Write(kIndexName, std::move(index));
}

}  // namespace qv::tools
