// The four ways qvtool export writes an issue: a static web site (no
// server, no script; it works from file:// and from any static host), an
// EPUB 3 e-book, plain UTF-8 text files, and the readers' own page (both
// readers compiled to WebAssembly, as `make web` builds them).
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "qvtool/export/export_model.h"

namespace qv::tools {

class ExportFolder;

// index.html (the cover, the contents and the issue's own file with its
// SHA-256), one page per article and per picture, the closing page,
// style.css, the web font, media/ (the reader's screens and the pictures)
// and files/ (the file entries, under names that are offered for download,
// never run). The model's bytes are handed to `dir` uncopied: the model
// stays until its Finish.
void WriteWebSite(const ExportModel& model, ExportFolder& dir);
// One EPUB file: the cover, the contents as its navigation document (the
// file entries listed there), one XHTML document per article and picture,
// the closing page, the web font.
void WriteEpub(const ExportModel& model, const std::filesystem::path& file);
// index.txt (the contents) and one UTF-8 file with LF line ends per article.
void WriteTextFiles(const ExportModel& model, ExportFolder& dir);

// The readers' page as `make web` built it, and the issue's file as given.
struct ReaderPage {
  std::map<std::string, std::string> files;  // index.html, reader.js, kernel.js/.wasm, qvtext.js/.wasm
  std::string issue;
};
// Reads the page from the folder `readers` and the issue; throws ToolError
// for a file missing, or when `out` is the folder itself.
ReaderPage LoadReaderPage(const std::filesystem::path& readers, const std::filesystem::path& issue,
                          const std::filesystem::path& out);
// The page's files, the issue as quenvora.dat, and quenvora.html: all of it
// in one file that opens from file://. The page's bytes are handed to `dir`
// uncopied: the page stays until its Finish.
void WriteReaderPage(const ReaderPage& page, ExportFolder& dir);

// A format as `qvtool export --format NAME` knows it: what its usage says
// of it (after "  --format NAME  ") and its writer, into a folder (which
// lists the files it wrote), as one file (never one of the inputs), or the
// readers' page into a folder.
struct ExportFormat {
  std::string_view name;
  std::string_view help;
  void (*write_folder)(const ExportModel& model, ExportFolder& dir) = nullptr;
  void (*write_file)(const ExportModel& model, const std::filesystem::path& file) = nullptr;
  void (*write_reader)(const ReaderPage& page, ExportFolder& dir) = nullptr;
};

// Every format, the default first.
inline constexpr ExportFormat kExportFormats[] = {
    {"html",
     "(the default) a static web site in the folder OUT:\n"
     "                 index.html, one page per article and picture, the files\n",
     WriteWebSite, nullptr},
    {"epub", "an EPUB 3 e-book, the file OUT\n", nullptr, WriteEpub},
    {"text", "one UTF-8 file per article and index.txt in the folder OUT\n", WriteTextFiles, nullptr},
    {"reader",
     "the readers themselves in a web page, in the folder OUT (with --readers DIR,\n"
     "                 the folder make web builds): its files, the issue as quenvora.dat,\n"
     "                 and quenvora.html, all of it in one file that opens from file://\n",
     nullptr, nullptr, WriteReaderPage},
};

// The output names of an entry, shared by the formats.
std::string ArticlePageName(const ExportItem& item, std::string_view extension);  // "002-cikk01.html"
std::string PictureName(const ExportItem& item, const PictureOutput& output);    // "media/013-kep1.jpg"
std::string FileName(const ExportItem& item);  // "files/015-hasznos.txt", "files/016-prog_exe.bin"

}  // namespace qv::tools
