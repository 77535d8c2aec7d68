// Reading an issue's contents, articles and pictures through the readers' code.
#include "qvtool/issue/issue_contents.h"

#include <algorithm>

#include "gfx/image_decoders.h"
#include "qvtool/shared/tool_error.h"

namespace qv::tools {

// Tells a picture's format from its first bytes, not from a name, and decodes it to learn its
// size; ViewOnScreen and PictureSizeText then work from those facts alone. The contents script and
// the articles are read from an IssueArchive by member name: without the script ReadContents
// throws, while a missing article is an empty result.
PictureFacts ExaminePicture(std::span<const std::uint8_t> bytes) {
  PictureFacts facts;
  const auto starts = [&](std::initializer_list<std::uint8_t> magic) {
    // The size test comes first so that std::equal can't run past the end of short or empty input.
    return bytes.size() >= magic.size() && std::equal(magic.begin(), magic.end(), bytes.begin());
  };
  gfx::Image image;
  if (starts({0xFF, 0xD8})) {
    facts.format = PictureFormat::kJpeg;
    facts.decodes = gfx::DecodeJpeg(bytes, gfx::PixelFormat::kRgb565, image);
  } else if (starts({'G', 'I', 'F', '8'})) {
    facts.format = PictureFormat::kGif;
    facts.decodes = gfx::DecodeGif(bytes, gfx::PixelFormat::kRgb565, image);
  } else if (starts({'B', 'M'})) {
    facts.format = PictureFormat::kBmp;
    facts.decodes = gfx::DecodeBmp(bytes, gfx::PixelFormat::kRgb565, image);
  }
  if (facts.decodes) facts.width = image.width, facts.height = image.height;
  return facts;
}

ScreenPictureView ViewOnScreen(const PictureFacts& facts) {
  // Format is tested before decoding, so a GIF that decodes well is still kGreyNotJpeg; the size
  // means something only after a successful decode.
  if (facts.format != PictureFormat::kJpeg) return ScreenPictureView::kGreyNotJpeg;
  if (!facts.decodes) return ScreenPictureView::kGreyNotDecoding;
  if (facts.width != kScreenWidth || facts.height != kScreenHeight) return ScreenPictureView::kOtherSize;
  return ScreenPictureView::kWhole;
}

const char* PictureFormatName(PictureFormat format) {
  switch (format) {
    case PictureFormat::kJpeg: return "JPEG";
    case PictureFormat::kGif: return "GIF";
    case PictureFormat::kBmp: return "BMP";
    case PictureFormat::kOther: break;
  }
  return "no picture format the readers know";
}

std::string PictureSizeText(const PictureFacts& facts) {
  return std::to_string(facts.width) + "×" + std::to_string(facts.height);
}

common::ContentsTable ReadContents(const IssueArchive& issue) {
  std::optional<std::vector<std::uint8_t>> script = issue.Read(kGraphicalScriptName);
  if (!script) throw ToolError(std::string("the issue has no ") + kGraphicalScriptName);
  common::ContentsTable table;
  // Bytes past kScriptCapacityBytes are ignored; std::min is needed because first() must not ask
  // for more than the script holds.
  common::ParseScriptBytes(std::span(*script).first(std::min(script->size(), common::kScriptCapacityBytes)), table);
  return table;
}

std::optional<common::ArticleLines> ReadArticle(const IssueArchive& issue, const std::string& member) {
  std::optional<std::vector<std::uint8_t>> text = issue.Read(member);
  if (!text) return std::nullopt;
  return common::SplitArticle(*text);
}

// Full pages plus one: an empty article has 1 page, one of exactly kLinesPerPage lines has 2.
int ArticlePageCount(const common::ArticleLines& article) {
  return static_cast<int>(article.lines.size() / common::kLinesPerPage + 1);
}

}  // namespace qv::tools
