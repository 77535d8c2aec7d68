// An issue made ready for export, once for all three formats: each contents
// entry with its title as the reader draws it (UTF-8), the safe stem of its
// output files ("002-cikk01"), the article's lines as the pager splits them
// or the member's bytes, and why an entry cannot be linked; the cover, the
// web font made from font1.bin, the issue's newest time stamp and what the
// export says of the issue (qvtool/export/export_metadata.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/article_text.h"
#include "common/contents_table.h"
#include "qvtool/export/export_metadata.h"
#include "qvtool/issue/issue_archive.h"
#include "qvtool/issue/issue_contents.h"

namespace qv::tools {

inline constexpr char kWebFontName[] = "quenvora.ttf";
inline constexpr char kWebFontFamily[] = "QuEnVoRa 8x16";

// A picture as it is written out: JPEG and GIF as they are, BMP as PNG of
// its full colours; always the stored picture, also where the graphical
// reader shows something else, which the note then says for the page.
struct PictureOutput {
  std::string extension;   // ".jpg", ".gif", ".png"
  std::string media_type;  // "image/jpeg", ...
  std::vector<std::uint8_t> bytes;
  std::string reader_note;  // UTF-8, Hungarian: how the reader shows it otherwise; empty when whole
};

struct ExportItem {
  int number = 0;  // the entry's number, from 1
  common::EntryKind kind = common::EntryKind::Unknown;
  std::string title;        // UTF-8, all 34 characters
  std::string member;       // UTF-8, the member name of the script
  std::string stem;         // "002-cikk01": number and the name's last part, safe for any file system
  std::string member_leaf;  // "cikk01.txt": the last part of the name, safe likewise
  std::optional<common::ArticleLines> article;  // articles that could be read
  std::vector<std::uint8_t> bytes;              // files that could be read
  PictureFacts picture;
  std::optional<PictureOutput> picture_output;  // pictures that could be read and decoded
  std::string problem;  // why the entry gets no page or link; empty when it does
};

// A picture of the reader's own screens, as it is written out.
struct ScreenPicture {
  PictureOutput output;
  PictureFacts facts;
};

struct ExportModel {
  std::vector<ExportItem> items;
  std::optional<PictureOutput> cover;
  PictureFacts cover_facts;
  std::optional<ScreenPicture> background;  // behind the contents and every article page
  std::optional<ScreenPicture> closing;     // the reader's last screen
  std::filesystem::path issue_path;         // the issue's own file, as named on the command line
  std::string issue_leaf;                   // its name's last part, safe for any file system
  std::vector<std::uint8_t> web_font;  // empty without a usable font1.bin
  std::uint32_t newest_dos_date_time = 0;
  ExportMetadata metadata;  // set by the command, from its sources (ResolveMetadata)
  std::vector<std::string> warnings;   // shown on standard error, one a line
};

// `issue_path` names the file `issue` was opened from. Throws ToolError
// when the issue has no script.ss.
ExportModel BuildExportModel(const IssueArchive& issue, const std::filesystem::path& issue_path);

// A picture the graphical reader loads as a JPEG of the whole screen (a
// picture entry, the cover); nothing for one that is not JPEG, GIF or BMP
// or does not decode.
std::optional<PictureOutput> OutputOfPicture(std::span<const std::uint8_t> bytes, const PictureFacts& facts);

// True for an article that could be read, a picture that decodes, a file
// that could be read: the entries that get a page, picture or file.
bool HasPage(const ExportItem& item);
// True for an article or picture with a page: the entries that have a
// page of their own, in reading order (a file entry is only listed).
bool HasOwnPage(const ExportItem& item);

// The title without its padding, for places that need words (navigation,
// file lists); the member name when the title is blank.
std::string ShortTitle(const ExportItem& item);

}  // namespace qv::tools
