// What the graphical reader makes of an issue, for qvtool's export: the
// contents table of script.ss (the reader's own ParseScriptBytes over the
// first 32767 bytes), each article's lines as its pager splits them
// (SplitArticle over the first 524288 bytes), the font, the pictures' kinds
// and sizes as the reader's decoders see them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/article_text.h"
#include "common/contents_table.h"
#include "qvtool/issue/issue_archive.h"

namespace qv::tools {

inline constexpr char kGraphicalScriptName[] = "script.ss";
inline constexpr char kFontName[] = "font1.bin";
inline constexpr char kCoverName[] = "presents.jpg";
inline constexpr int kScreenWidth = 640;
inline constexpr int kScreenHeight = 480;
// The graphical reader's screen behind its contents and article pages, and
// the picture it shows as it closes.
inline constexpr char kBackgroundName[] = "load.jpg";
inline constexpr char kClosingName[] = "end.jpg";

enum class PictureFormat { kJpeg, kGif, kBmp, kOther };

struct PictureFacts {
  PictureFormat format = PictureFormat::kOther;
  bool decodes = false;
  int width = 0;
  int height = 0;
};

// The format by the file's first bytes, and the size when the reader's
// decoder of that format takes it.
PictureFacts ExaminePicture(std::span<const std::uint8_t> bytes);

// What the graphical reader shows of a picture it loads as a JPEG of the
// whole screen (a picture entry, load.jpg, presents.jpg, end.jpg).
enum class ScreenPictureView {
  kWhole,             // a 640×480 JPEG fills the screen
  kGreyNotJpeg,       // another format: loadimage refuses it, a plain grey sheet instead
  kGreyNotDecoding,   // a JPEG that does not decode: the grey sheet as well
  kOtherSize,         // drawn at the top left: cut at the screen's edges or short of them
};
ScreenPictureView ViewOnScreen(const PictureFacts& facts);

// "JPEG", "GIF", "BMP"; for kOther, that the readers know no such format.
const char* PictureFormatName(PictureFormat format);
// "640×480".
std::string PictureSizeText(const PictureFacts& facts);

// The table of script.ss; throws ToolError when the issue has none.
common::ContentsTable ReadContents(const IssueArchive& issue);
// The article's lines; nothing when the member cannot be read.
std::optional<common::ArticleLines> ReadArticle(const IssueArchive& issue, const std::string& member);
// A page count as the pager counts: lines div 25 + 1.
int ArticlePageCount(const common::ArticleLines& article);

}  // namespace qv::tools
