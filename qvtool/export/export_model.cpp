// Gathering what the three export formats write.
#include "qvtool/export/export_model.h"

#include <cstdio>
#include <set>

#include "gfx/image_decoders.h"
#include "gfx/png_io.h"
#include "platform/cp437.h"
#include "qvtool/export/pixel_font.h"
#include "qvtool/issue/pager_changes.h"
#include "qvtool/shared/on_cores.h"
#include "qvtool/shared/scratch_folder.h"

namespace qv::tools {
namespace {

// The last part of a member name, with every byte but ASCII letters,
// digits, '.', '-' and '_' as '_', and no leading '.'.
std::string SafeLeaf(std::string_view member) {
  const std::size_t slash = member.find_last_of("\\/");
  std::string leaf(slash == std::string_view::npos ? member : member.substr(slash + 1));
  for (char& c : leaf) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                       c == '-' || c == '_';
    if (!plain) c = '_';
  }
  while (!leaf.empty() && leaf.front() == '.') leaf.front() = '_';
  return leaf.empty() ? "entry" : leaf;
}

std::string StemOf(int number, std::string_view leaf) {
  char prefix[16];
  std::snprintf(prefix, sizeof prefix, "%03d-", number);
  const std::size_t dot = leaf.rfind('.');
  return prefix + std::string(dot == std::string_view::npos || dot == 0 ? leaf : leaf.substr(0, dot));
}

std::optional<std::vector<std::uint8_t>> PngOf(std::span<const std::uint8_t> bmp) {
  gfx::RgbPicture picture;
  if (!gfx::DecodeBmpFullColour(bmp, picture)) return std::nullopt;
  return gfx::EncodePng(picture);
}

// What the page says of a picture the reader does not show as it is.
std::string ReaderNote(const PictureFacts& facts) {
  switch (ViewOnScreen(facts)) {
    case ScreenPictureView::kGreyNotJpeg:
      return std::string("A grafikus olvasó csak JPEG képet tölt be: ennek a ") + PictureFormatName(facts.format) +
             " képnek a helyén szürke lapot mutat. Itt a tárolt kép látható.";
    case ScreenPictureView::kOtherSize:
      return "A grafikus olvasó a 640×480-as képernyő bal felső sarkába rajzolja ezt a képet (" +
             PictureSizeText(facts) +
             "): ami túlnyúlik a képernyőn, levágja, ahová nem ér el, ott a tartalomoldal marad. Itt a teljes kép "
             "látható.";
    case ScreenPictureView::kWhole:
    case ScreenPictureView::kGreyNotDecoding:  // nothing is exported of it
      break;
  }
  return "";
}

}  // namespace

std::optional<PictureOutput> OutputOfPicture(std::span<const std::uint8_t> bytes, const PictureFacts& facts) {
  if (!facts.decodes) return std::nullopt;
  switch (facts.format) {
    case PictureFormat::kJpeg:
      return PictureOutput{".jpg", "image/jpeg", {bytes.begin(), bytes.end()}, ReaderNote(facts)};
    case PictureFormat::kGif:
      return PictureOutput{".gif", "image/gif", {bytes.begin(), bytes.end()}, ReaderNote(facts)};
    case PictureFormat::kBmp: {
      std::optional<std::vector<std::uint8_t>> png = PngOf(bytes);
      if (!png) return std::nullopt;
      return PictureOutput{".png", "image/png", std::move(*png), ReaderNote(facts)};
    }
    case PictureFormat::kOther: break;
  }
  return std::nullopt;
}

bool HasPage(const ExportItem& item) {
  switch (item.kind) {
    case common::EntryKind::Article: return item.article.has_value();
    case common::EntryKind::Picture: return item.picture_output.has_value();
    case common::EntryKind::File: return item.problem.empty();
    case common::EntryKind::Section:
    case common::EntryKind::Unknown: break;
  }
  return false;
}

bool HasOwnPage(const ExportItem& item) {
  return (item.kind == common::EntryKind::Article || item.kind == common::EntryKind::Picture) && HasPage(item);
}

std::string ShortTitle(const ExportItem& item) {
  std::string title = item.title;
  while (!title.empty() && title.back() == ' ') title.pop_back();
  std::size_t start = 0;
  while (start < title.size() && title[start] == ' ') ++start;
  title.erase(0, start);
  return title.empty() ? item.member : title;
}

ExportModel BuildExportModel(const IssueArchive& issue, const std::filesystem::path& issue_path) {
  ExportModel model;
  model.issue_path = issue_path;
  model.issue_leaf = SafeLeaf(issue_path.filename().string());
  for (const IssueMember& member : issue.members()) {
    model.newest_dos_date_time = std::max(model.newest_dos_date_time, member.dos_date_time);
  }
  const common::ContentsTable table = ReadContents(issue);
  // The pictures' bytes by the index of their item: read one after the
  // other (the issue has one descriptor), decoded below on the usable cores.
  std::vector<std::pair<std::size_t, std::vector<std::uint8_t>>> pictures;
  // Each item's warnings, told in the order of the entries once the
  // pictures are decoded.
  std::vector<std::vector<std::string>> told;
  std::vector<std::string> places;
  int number = 0;
  std::set<std::string> articles_told;
  for (const common::ContentsEntry& entry : table.entries) {
    // An entry is named by its line, as lint names it.
    const std::string place = std::string(kGraphicalScriptName) + ":" + std::to_string(entry.script_line) + ": ";
    std::vector<std::string>& warnings = told.emplace_back();
    places.push_back(place);
    ExportItem item;
    item.number = ++number;
    item.kind = entry.kind;
    item.title = platform::Cp437ToUtf8(entry.title);
    item.member = platform::Cp437ToUtf8(entry.file);
    item.member_leaf = SafeLeaf(entry.file);
    item.stem = StemOf(item.number, item.member_leaf);
    const auto missing = [&] {
      item.problem = issue.WhyUnread(entry.file);
      warnings.push_back(place + item.problem);
    };
    switch (entry.kind) {
      case common::EntryKind::Article:
        item.article = ReadArticle(issue, entry.file);
        if (!item.article) {
          missing();
        } else if (articles_told.insert(item.member).second) {
          // What the reader leaves out or joins, the export does too; said once an article.
          for (const PagerChange& change : PagerChanges(*item.article)) {
            warnings.push_back(place + item.member + (change.line > 0 ? ":" + std::to_string(change.line) : "") +
                               ": " + change.problem + "; " + change.effect + " (exported as the reader shows it)");
          }
        }
        break;
      case common::EntryKind::Picture:
      case common::EntryKind::File:
        if (auto bytes = issue.Read(entry.file)) {
          if (entry.kind == common::EntryKind::File) {
            item.bytes = std::move(*bytes);
          } else {
            pictures.emplace_back(model.items.size(), std::move(*bytes));
          }
        } else {
          missing();
        }
        break;
      case common::EntryKind::Section:
      case common::EntryKind::Unknown:
        break;
    }
    model.items.push_back(std::move(item));
  }
  const std::optional<std::vector<std::uint8_t>> cover = issue.Read(kCoverName);
  ForEachOnCores(pictures.size() + 1, 1, [&](std::size_t i) {
    if (i == pictures.size()) {
      if (!cover) return;
      model.cover_facts = ExaminePicture(*cover);
      model.cover = OutputOfPicture(*cover, model.cover_facts);
      return;
    }
    const std::size_t at = pictures[i].first;
    ExportItem& item = model.items[at];
    item.picture = ExaminePicture(pictures[i].second);
    item.picture_output = OutputOfPicture(pictures[i].second, item.picture);
    if (!item.picture_output) {
      item.problem = "the picture " + item.member + " does not decode";
      told[at].push_back(places[at] + item.problem);
    }
  });
  for (std::vector<std::string>& warnings : told) {
    for (std::string& warning : warnings) model.warnings.push_back(std::move(warning));
  }
  if (!model.cover) model.warnings.push_back(std::string("no cover: ") + kCoverName + " is missing or does not decode");
  const auto screen_picture = [&](const char* name, std::string_view without) -> std::optional<ScreenPicture> {
    if (auto bytes = issue.Read(name)) {
      const PictureFacts facts = ExaminePicture(*bytes);
      if (auto output = OutputOfPicture(*bytes, facts)) return ScreenPicture{std::move(*output), facts};
    }
    model.warnings.push_back(std::string(without) + ": " + name + " is missing or does not decode");
    return std::nullopt;
  };
  model.background = screen_picture(kBackgroundName, "no background");
  model.closing = screen_picture(kClosingName, "no closing page");
  const std::optional<std::vector<std::uint8_t>> font = issue.Read(kFontName);
  if (font && font->size() >= gfx::kFontBytes) {
    model.web_font = BuildPixelFont(std::span(*font).first<gfx::kFontBytes>(), kWebFontFamily);
  } else {
    model.warnings.push_back(std::string("no web font: ") + kFontName + " is missing or shorter than 4096 bytes");
  }
  return model;
}

}  // namespace qv::tools
