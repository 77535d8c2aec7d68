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
  // Both separators count, so "texts\cikk01.txt" and "texts/cikk01.txt" each give "cikk01.txt". A
  // name without either is taken whole.
  const std::size_t slash = member.find_last_of("\\/");
  std::string leaf(slash == std::string_view::npos ? member : member.substr(slash + 1));
  for (char& c : leaf) {
    // Explicit ranges keep the test independent of the locale, and a byte above 127 falls outside
    // them whether char is signed or not.
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                       c == '-' || c == '_';
    if (!plain) c = '_';
  }
  while (!leaf.empty() && leaf.front() == '.') leaf.front() = '_';
  // A name that ends in a separator leaves an empty leaf, which could not name a file.
  return leaf.empty() ? "entry" : leaf;
}

// Number 2 with "cikk01.txt" gives "002-cikk01". The number keeps stems apart when two entries
// name the same member, and FileName cuts the stem at its first '-', so the prefix must stay
// digits and a dash.
std::string StemOf(int number, std::string_view leaf) {
  // Room for any int: at most 11 characters, the dash and the closing zero. Numbers from 1000 on
  // simply get wider.
  char prefix[16];
  std::snprintf(prefix, sizeof prefix, "%03d-", number);
  // Only the last extension goes: "a.b.txt" keeps "a.b".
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

// `facts` must come from examining these same `bytes`: the format and the decodes flag are taken
// from it unchecked. The result holds its own copy, so it may outlive the span.
std::optional<PictureOutput> OutputOfPicture(std::span<const std::uint8_t> bytes, const PictureFacts& facts) {
  if (!facts.decodes) return std::nullopt;
  switch (facts.format) {
    case PictureFormat::kJpeg:
      return PictureOutput{".jpg", "image/jpeg", {bytes.begin(), bytes.end()}, ReaderNote(facts)};
    case PictureFormat::kGif:
      return PictureOutput{".gif", "image/gif", {bytes.begin(), bytes.end()}, ReaderNote(facts)};
    case PictureFormat::kBmp: {
      std::optional<std::vector<std::uint8_t>> png = PngOf(bytes);
      // The full-colour decoding can still fail here after `facts.decodes` was true; the caller
      // then treats the picture as one that does not decode.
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
    // Judged by the problem and not by `bytes`, since a readable member of length zero has no
    // bytes and still counts.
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
  // Trims a copy; `item.title` keeps its padding for the places that show it as the reader draws
  // it. A title of spaces alone is emptied by the first loop and falls back to the member name.
  std::string title = item.title;
  while (!title.empty() && title.back() == ' ') title.pop_back();
  std::size_t start = 0;
  while (start < title.size() && title[start] == ' ') ++start;
  title.erase(0, start);
  return title.empty() ? item.member : title;
}

// Works in three steps: the items are laid out in contents order, the members are read in parallel
// into them, and the warnings are gathered afterwards on one thread. An entry that fails gets a
// `problem` and does not stop the export.
ExportModel BuildExportModel(const IssueArchive& issue, const std::filesystem::path& issue_path) {
  ExportModel model;
  model.issue_path = issue_path;
  model.issue_leaf = SafeLeaf(issue_path.filename().string());
  for (const IssueMember& member : issue.members()) {
    model.newest_dos_date_time = std::max(model.newest_dos_date_time, member.dos_date_time);
  }
  const common::ContentsTable table = ReadContents(issue);
  int number = 0;
  // One item for each entry in the same order, so `items[i]` and `table.entries[i]` belong
  // together; the jobs and the warnings below rely on it.
  for (const common::ContentsEntry& entry : table.entries) {
    ExportItem& item = model.items.emplace_back();
    item.number = ++number;
    item.kind = entry.kind;
    item.title = platform::Cp437ToUtf8(entry.title);
    item.member = platform::Cp437ToUtf8(entry.file);
    // Made from the code page 437 bytes, not the UTF-8 name: an accented letter is one byte here
    // and becomes one '_', not two.
    item.member_leaf = SafeLeaf(entry.file);
    item.stem = StemOf(item.number, item.member_leaf);
  }
  // Each entry's member read (and a picture decoded) on the usable cores,
  // into its own item, then the reader's own screens. The pictures'
  // decoding is most of the work: they go first, so that none is left to
  // end alone.
  const std::size_t cover_job = model.items.size();
  // The reader's screens take the job numbers just past the items: with 3 items they are 3, 4 and
  // 5.
  const std::size_t background_job = cover_job + 1;
  const std::size_t closing_job = cover_job + 2;
  // The three screens lead the queue, then the picture entries, then the rest. For an article, a
  // picture and a file the order is 3, 4, 5, 1, 0, 2.
  std::vector<std::size_t> order = {cover_job, background_job, closing_job};
  for (std::size_t i = 0; i < model.items.size(); ++i) {
    if (model.items[i].kind == common::EntryKind::Picture) order.push_back(i);
  }
  for (std::size_t i = 0; i < model.items.size(); ++i) {
    if (model.items[i].kind != common::EntryKind::Picture) order.push_back(i);
  }
  // A member that cannot be read and one that does not decode both end as nullopt, so the warnings
  // below name both causes.
  const auto screen_picture = [&](const char* name) -> std::optional<ScreenPicture> {
    if (auto bytes = issue.Read(name)) {
      const PictureFacts facts = ExaminePicture(*bytes);
      if (auto output = OutputOfPicture(*bytes, facts)) return ScreenPicture{std::move(*output), facts};
    }
    return std::nullopt;
  };
  // Jobs need no lock because each writes only its own item or screen fields. `items` must not
  // grow while they run, and nothing may be added to the shared `warnings` from here.
  ForEachOnCores(order.size(), 1, [&](std::size_t k) {
    const std::size_t i = order[k];
    if (i == cover_job) {
      const std::optional<std::vector<std::uint8_t>> cover = issue.Read(kCoverName);
      if (!cover) return;
      // The facts are kept even when the cover yields no output, so test `cover` before using
      // them.
      model.cover_facts = ExaminePicture(*cover);
      model.cover = OutputOfPicture(*cover, model.cover_facts);
      return;
    }
    if (i == background_job) {
      model.background = screen_picture(kBackgroundName);
      return;
    }
    if (i == closing_job) {
      model.closing = screen_picture(kClosingName);
      return;
    }
    ExportItem& item = model.items[i];
    // Lookups use the name as the script stores it; `item.member` is its UTF-8 form, for messages
    // and pages.
    const std::string& member = table.entries[i].file;
    switch (item.kind) {
      case common::EntryKind::Article:
        item.article = ReadArticle(issue, member);
        if (!item.article) item.problem = issue.WhyUnread(member);
        break;
      case common::EntryKind::Picture:
        if (const auto bytes = issue.Read(member)) {
          item.picture = ExaminePicture(*bytes);
          item.picture_output = OutputOfPicture(*bytes, item.picture);
          // Read but not decodable, as opposed to the unread member below, whose reason comes from
          // the archive.
          if (!item.picture_output) item.problem = "the picture " + item.member + " does not decode";
        } else {
          item.problem = issue.WhyUnread(member);
        }
        break;
      case common::EntryKind::File:
        if (auto bytes = issue.Read(member)) {
          item.bytes = std::move(*bytes);
        } else {
          item.problem = issue.WhyUnread(member);
        }
        break;
      case common::EntryKind::Section:
      case common::EntryKind::Unknown:
        break;
    }
  });
  // Told in the order of the entries, each by its line as lint names it.
  std::set<std::string> articles_told;
  // Runs after all jobs are done, so the order of the warnings does not depend on which thread
  // finished first.
  for (std::size_t i = 0; i < model.items.size(); ++i) {
    const ExportItem& item = model.items[i];
    const std::string place =
        std::string(kGraphicalScriptName) + ":" + std::to_string(table.entries[i].script_line) + ": ";
    if (!item.problem.empty()) model.warnings.push_back(place + item.problem);
    // The name enters the set only when the article was read. A later entry for the same article
    // skips the pager changes, though its own problem, if any, was already told above.
    if (!item.article || !articles_told.insert(item.member).second) continue;
    // What the reader leaves out or joins, the export does too; said once an article.
    for (const PagerChange& change : PagerChanges(*item.article)) {
      // A change with no line of its own has `line` 0 and is told without a number; otherwise the
      // member reads like "cikk01.txt:7".
      model.warnings.push_back(place + item.member + (change.line > 0 ? ":" + std::to_string(change.line) : "") +
                               ": " + change.problem + "; " + change.effect + " (exported as the reader shows it)");
    }
  }
  if (!model.cover) model.warnings.push_back(std::string("no cover: ") + kCoverName + " is missing or does not decode");
  if (!model.background) {
    model.warnings.push_back(std::string("no background: ") + kBackgroundName + " is missing or does not decode");
  }
  if (!model.closing) {
    model.warnings.push_back(std::string("no closing page: ") + kClosingName + " is missing or does not decode");
  }
  const std::optional<std::vector<std::uint8_t>> font = issue.Read(kFontName);
  // The size test must come before `first`, which requires that many bytes. The font builder takes
  // 256 glyphs of 16 rows, 4096 bytes; anything after them is ignored.
  if (font && font->size() >= gfx::kFontBytes) {
    model.web_font = BuildPixelFont(std::span(*font).first<gfx::kFontBytes>(), kWebFontFamily);
  } else {
    // `web_font` stays empty, which WriteWebSite takes as the sign to write no font file and name
    // none in the style sheet.
    model.warnings.push_back(std::string("no web font: ") + kFontName + " is missing or shorter than 4096 bytes");
  }
  return model;
}

}  // namespace qv::tools
