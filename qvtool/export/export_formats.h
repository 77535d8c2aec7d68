// The three ways qvtool export writes an issue: a static web site (no
// server, no script; it works from file:// and from any static host), an
// EPUB 3 e-book, and plain UTF-8 text files.
#pragma once

#include <filesystem>

#include "qvtool/export/export_model.h"

namespace qv::tools {

class ExportFolder;

// index.html (the cover and the contents), one page per article, style.css,
// the web font, media/ (the cover and the pictures) and files/ (the file
// entries, under names that are offered for download, never run).
void WriteWebSite(const ExportModel& model, ExportFolder& dir);
// One EPUB file: the cover, the contents as its navigation document, one
// XHTML document per article and picture, the web font.
void WriteEpub(const ExportModel& model, const std::filesystem::path& file);
// index.txt (the contents) and one UTF-8 file with LF line ends per article.
void WriteTextFiles(const ExportModel& model, ExportFolder& dir);

// The output names of an entry, shared by the formats.
std::string ArticlePageName(const ExportItem& item, std::string_view extension);  // "002-cikk01.html"
std::string PictureName(const ExportItem& item, const PictureOutput& output);    // "media/013-kep1.jpg"
std::string FileName(const ExportItem& item);  // "files/015-hasznos.txt", "files/016-prog_exe.bin"

}  // namespace qv::tools
