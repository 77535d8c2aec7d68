// Markup shared by the web site and the e-book.
#include "qvtool/export/export_markup.h"

#include "platform/cp437.h"
#include "qvtool/shared/on_cores.h"

namespace qv::tools {

std::string StyleSheet(std::string_view font_href, std::string_view background_href) {
  std::string css;
  if (!font_href.empty()) {
    css += "@font-face {\n  font-family: \"" + std::string(kWebFontFamily) + "\";\n  src: url(\"" +
           std::string(font_href) + "\") format(\"truetype\");\n}\n";
  }
  // The reader draws every contents and article page over its background
  // picture: here it stands behind the page, around the column of text,
  // which keeps a plain colour of the picture's own under its letters.
  css += "html { background: #101c3c";
  if (!background_href.empty()) css += " url(\"" + std::string(background_href) + "\") center top / cover fixed";
  css += "; }\n"
         "body { margin: 0 auto; padding: 1em; max-width: 60em; background: #101c3c; color: #f4f4f4;\n"
         "       font-family: sans-serif; }\n"
         "a { color: #9cd0ff; }\n"
         ".text { font-family: \"" + std::string(kWebFontFamily) + "\", monospace; font-size: 16px;\n"
         "        line-height: 16px; white-space: pre; }\n"
         "h1.text { color: #ff5050; font-weight: normal; margin: 0.5em 0; }\n"
         // An article's block keeps its 80 columns on one line each: on a
         // screen too narrow for them at 16px the font shrinks with the
         // width (the font's cell is half as wide as high, 80 columns 40em),
         // down to 8px, where the block scrolls by itself.
         "pre.page { margin: 0 0 1em 0; padding: 8px; min-width: min(80ch, calc(100% - 16px));\n"
         "           width: max-content; max-width: calc(100% - 16px); overflow-x: auto;\n"
         "           font-size: clamp(8px, calc((100vw - 48px) / 40), 16px); line-height: 1;\n"
         "           background: #000; color: #fff; }\n"
         "@media (max-width: 44em) {\n"
         "  body { padding: 0.5em; }\n"
         "  pre.page { padding: 4px; min-width: min(80ch, calc(100% - 8px)); max-width: calc(100% - 8px);\n"
         "             font-size: clamp(8px, calc((100vw - 24px) / 40), 16px); }\n"
         "}\n"
         ".page-mark { margin: 0.5em 0 0.2em 0; }\n"
         ".page-mark a { color: #00e000; }\n"
         "h2.section { color: #00c000; font-size: 16px; font-weight: normal; margin: 0.8em 0 0.2em 0; }\n"
         ".contents { list-style: none; padding: 0; margin: 0; }\n"
         ".contents li { margin: 0.1em 0; }\n"
         ".contents a { text-decoration: none; }\n"
         ".contents a:hover, .contents a:focus { text-decoration: underline; }\n"
         ".contents .about { color: #b0b0b0; font-size: 0.9em; }\n"
         ".note { display: block; margin: 0.2em 0 0.6em 0; font-size: 0.9em; font-style: italic; }\n"
         ".turn { margin: 0.5em 0; }\n"
         // a digest breaks anywhere rather than widen a phone's page
         ".original code { overflow-wrap: anywhere; }\n"
         "figure { margin: 1em 0; }\n"
         "figcaption { color: #b0b0b0; margin-top: 0.3em; }\n"
         "img { max-width: 100%; height: auto; }\n";
  return css;
}

std::string Escaped(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (const char c : utf8) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

std::string PageStart(Markup markup, const ExportMetadata& metadata, std::string_view title,
                      std::string_view css_href) {
  const std::string language = Escaped(metadata.language);
  std::string page;
  if (markup == Markup::kXhtml) {
    page = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html>\n"
           "<html xmlns=\"http://www.w3.org/1999/xhtml\" xmlns:epub=\"http://www.idpf.org/2007/ops\" "
           "lang=\"" + language + "\" xml:lang=\"" + language + "\">\n";
  } else {
    page = "<!DOCTYPE html>\n<html lang=\"" + language + "\">\n";
  }
  page += "<head>\n<meta charset=\"utf-8\"/>\n";
  if (markup == Markup::kHtml) {
    // No page of the site runs a script, and none may: a belt over the
    // escaping of everything that comes from the issue.
    page += std::string("<meta http-equiv=\"Content-Security-Policy\" content=\"") + kNoScriptPolicy + "\"/>\n"
            "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"/>\n";
    // The issue's metadata as Dublin Core names it (the e-book has it in its
    // package), the author under HTML's own name.
    const auto meta = [&](std::string_view name, const std::string& value) {
      if (!value.empty()) page += "<meta name=\"" + std::string(name) + "\" content=\"" + Escaped(value) + "\"/>\n";
    };
    meta("author", metadata.author);
    meta("dcterms.title", metadata.title);
    meta("dcterms.language", metadata.language);
    meta("dcterms.date", metadata.date);
    meta("dcterms.identifier", metadata.identifier);
    meta("dcterms.publisher", metadata.publisher);
  }
  page += "<title>" + Escaped(title) + "</title>\n<link rel=\"stylesheet\" href=\"" + std::string(css_href) +
          "\"/>\n</head>\n<body>\n";
  return page;
}

std::string PageEnd() { return "</body>\n</html>\n"; }

std::string TitleSpan(const ExportItem& item) { return "<span class=\"text\">" + Escaped(item.title) + "</span>"; }

std::string ReaderNoteMarkup(const PictureOutput& picture, std::string_view element) {
  if (picture.reader_note.empty()) return "";
  const std::string tag(element);
  // The space keeps the note a sentence of its own where no style sheet
  // sets it apart (an e-book's text, a screen reader).
  return " <" + tag + " class=\"note\">" + Escaped(picture.reader_note) + "</" + tag + ">";
}

std::string ImageTag(std::string_view src, const PictureFacts& facts, std::string_view alt) {
  return "<img src=\"" + std::string(src) + "\" width=\"" + std::to_string(facts.width) + "\" height=\"" +
         std::to_string(facts.height) + "\" alt=\"" + Escaped(alt) + "\"/>";
}

std::string PictureFigure(const ExportItem& item, std::string_view src) {
  return "<figure class=\"picture\">" + ImageTag(src, item.picture, ShortTitle(item)) + "\n<figcaption>" +
         PictureSizeText(item.picture) + " " + PictureFormatName(item.picture.format) +
         ReaderNoteMarkup(*item.picture_output, "span") + "</figcaption>\n</figure>\n";
}

std::string ClosingPicture(const ScreenPicture& closing, std::string_view src) {
  return "<h1>Vége</h1>\n<p>" + ImageTag(src, closing.facts, "Viszontlátásra: a szám zárásképe") + "</p>" +
         ReaderNoteMarkup(closing.output, "p") + "\n";
}

std::string FileFacts(const ExportItem& item) {
  return Escaped(item.member) + ", " + std::to_string(item.bytes.size()) + " bájt";
}

std::string ContentsLists(const ExportModel& model, EntryMarkup entry) {
  std::string out;
  std::string list;
  const auto close_list = [&] {
    if (!list.empty()) out += "<ul class=\"contents\">\n" + list + "</ul>\n";
    list.clear();
  };
  for (const ExportItem& item : model.items) {
    if (item.kind == common::EntryKind::Section) {
      close_list();
      out += "<h2 class=\"section text\">" + Escaped(item.title) + "</h2>\n";
    } else {
      list += entry(item);
    }
  }
  close_list();
  return out;
}

std::string PreformattedLines(std::span<const std::string> lines) {
  // An HTML parser drops the line feed right after <pre>.
  std::string out = "<pre class=\"page text\">\n";
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (k != 0) out.push_back('\n');
    out += Escaped(platform::Cp437ToUtf8(lines[k]));
  }
  return out + "</pre>\n";
}

std::string ArticlePages(const common::ArticleLines& article, PageLinesMarkup page_lines) {
  const int page_count = ArticlePageCount(article);
  const std::size_t per_page = static_cast<std::size_t>(common::kLinesPerPage);
  const std::span<const std::string> lines(article.lines);
  std::string out;
  for (int page = 1; page <= page_count; ++page) {
    const std::string id = "oldal-" + std::to_string(page);
    out += "<p class=\"page-mark text\" id=\"" + id + "\"><a href=\"#" + id + "\">Oldal: " + std::to_string(page) +
           "/" + std::to_string(page_count) + "</a></p>\n";
    const std::size_t first = std::min(static_cast<std::size_t>(page - 1) * per_page, lines.size());
    out += page_lines(lines.subspan(first, std::min(per_page, lines.size() - first)));
  }
  return out;
}

std::vector<std::string> ArticlePagesOfAll(const ExportModel& model, PageLinesMarkup page_lines) {
  // Fewer articles than this a thread are marked up on fewer threads.
  constexpr std::size_t kArticlesAThread = 16;
  std::vector<std::string> pages(model.items.size());
  ForEachOnCores(model.items.size(), kArticlesAThread, [&](std::size_t i) {
    const ExportItem& item = model.items[i];
    if (item.kind == common::EntryKind::Article && HasPage(item)) pages[i] = ArticlePages(*item.article, page_lines);
  });
  return pages;
}

}  // namespace qv::tools
