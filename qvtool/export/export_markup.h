// The markup the web site and the e-book share: one style sheet, the head
// and end of a page (HTML5, or its XHTML form for the e-book; in the
// issue's language, the web page's head with its metadata), the escaping
// of texts, and an article's pages: 25 lines to a block as the pager shows
// them, each block after an anchor with the pager's page line ("Oldal:
// 2/5") and marked up as the format lays lines out. Everything written is
// valid in both HTML5 and XHTML.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qvtool/export/export_model.h"

namespace qv::tools {

enum class Markup { kHtml, kXhtml };

// The Content-Security-Policy of every page of the web site: no script,
// no plug-in, no base or form that points elsewhere.
inline constexpr char kNoScriptPolicy[] = "script-src 'none'; object-src 'none'; base-uri 'none'; form-action 'none'";

// The style sheet, with the web font at `font_href` and the reader's
// background picture behind every page at `background_href` (none when
// empty; both relative to the sheet).
std::string StyleSheet(std::string_view font_href, std::string_view background_href);

std::string Escaped(std::string_view utf8);
std::string PageStart(Markup markup, const ExportMetadata& metadata, std::string_view title,
                      std::string_view css_href);
std::string PageEnd();

// The title as the reader draws it: all 34 characters in the magazine's font.
std::string TitleSpan(const ExportItem& item);
// The picture's reader note in an element of class "note" (a "span" or a
// "p"), after a space; nothing when the reader shows the picture whole.
std::string ReaderNoteMarkup(const PictureOutput& picture, std::string_view element);
// A picture of `facts`'s size at `src`.
std::string ImageTag(std::string_view src, const PictureFacts& facts, std::string_view alt);
// A picture entry's picture at `src`, its title as its text, with a
// caption saying what it is (size and format as stored) and its reader note.
std::string PictureFigure(const ExportItem& item, std::string_view src);
// The closing page's heading and the reader's closing picture at `src`,
// with its reader note.
std::string ClosingPicture(const ScreenPicture& closing, std::string_view src);
// What a file entry's member is: "hasznos.txt, 336 bájt".
std::string FileFacts(const ExportItem& item);

// The contents in script order: each section a heading with the entries
// after it as a list, the entries before the first section a list of
// their own; `entry` marks up each entry's <li>.
using EntryMarkup = std::string (*)(const ExportItem& item);
std::string ContentsLists(const ExportModel& model, EntryMarkup entry);
// The markup of one page's lines (code page 437, as the pager splits them).
using PageLinesMarkup = std::string (*)(std::span<const std::string> lines);
// The lines as they stand, in one block of 80 columns: the web site's page.
std::string PreformattedLines(std::span<const std::string> lines);
// The pages of an article, each an anchor "oldal-P" and its lines as
// `page_lines` marks them up.
std::string ArticlePages(const common::ArticleLines& article, PageLinesMarkup page_lines);
// ArticlePages of each item of the model that is an article with a page,
// made on the usable cores; empty for the others. By the items' indices.
std::vector<std::string> ArticlePagesOfAll(const ExportModel& model, PageLinesMarkup page_lines);

}  // namespace qv::tools
