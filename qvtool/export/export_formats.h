// The three ways qvtool export writes an issue: a static web site (no
// server, no script; it works from file:// and from any static host), an
// EPUB 3 e-book, and plain UTF-8 text files.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "qvtool/export/export_model.h"

namespace qv::tools {

class ExportFolder;

// index.html (the cover and the contents), one page per article, style.css,
// the web font, media/ (the cover and the pictures) and files/ (the file
// entries, under names that are offered for download, never run). The
// model's bytes are handed to `dir` uncopied: the model stays until its Finish.
void WriteWebSite(const ExportModel& model, ExportFolder& dir);
// One EPUB file: the cover, the contents as its navigation document, one
// XHTML document per article and picture, the web font.
void WriteEpub(const ExportModel& model, const std::filesystem::path& file);
// index.txt (the contents) and one UTF-8 file with LF line ends per article.
void WriteTextFiles(const ExportModel& model, ExportFolder& dir);

// A format as `qvtool export --format NAME` knows it: what its usage says
// of it (after "  --format NAME  ") and its writer, into a folder (which
// lists the files it wrote) or as one file (never one of the inputs).
struct ExportFormat {
  std::string_view name;
  std::string_view help;
  void (*write_folder)(const ExportModel& model, ExportFolder& dir) = nullptr;
  void (*write_file)(const ExportModel& model, const std::filesystem::path& file) = nullptr;
};

// Every format, the default first.
inline constexpr ExportFormat kExportFormats[] = {
    {"html",
     "(the default) a static web site in the folder OUT:\n"
     "                 index.html, one page per article, the pictures, the files\n",
     WriteWebSite, nullptr},
    {"epub", "an EPUB 3 e-book, the file OUT\n", nullptr, WriteEpub},
    {"text", "one UTF-8 file per article and index.txt in the folder OUT\n", WriteTextFiles, nullptr},
};

// The output names of an entry, shared by the formats.
std::string ArticlePageName(const ExportItem& item, std::string_view extension);  // "002-cikk01.html"
std::string PictureName(const ExportItem& item, const PictureOutput& output);    // "media/013-kep1.jpg"
std::string FileName(const ExportItem& item);  // "files/015-hasznos.txt", "files/016-prog_exe.bin"

}  // namespace qv::tools
