// The EPUB 3 e-book of an issue, written with our own ZIP writer: the
// member "mimetype" first and stored (the format's rule), the pictures
// stored as well, the rest deflated.
#include <algorithm>
#include <numeric>

#include "qvtool/export/export_markup.h"
#include "qvtool/export/export_formats.h"
#include "qvtool/export/output_bytes.h"
#include "qvtool/shared/on_cores.h"
#include "qvtool/export/reflowed_lines.h"
#include "qvtool/shared/output_file.h"
#include "qvtool/pack/zip_writer.h"
#include "qvtool/pack/zlib_codec.h"

namespace qv::tools {
namespace {

constexpr char kRoot[] = "OEBPS/";
constexpr char kStyleName[] = "style.css";
constexpr char kNavName[] = "nav.xhtml";
constexpr char kCoverPage[] = "cover.xhtml";
constexpr char kCoverStem[] = "media/cover";
constexpr char kBackgroundStem[] = "media/background";
constexpr char kClosingStem[] = "media/closing";
constexpr char kClosingPage[] = "vege.xhtml";
// Beyond the shared style sheet: the blocks that keep their columns, their
// lines touching so that box drawing joins, scrolling where a reader does
// not size them to fit.
constexpr char kBookStyle[] =
    "pre.fixed { line-height: 1; margin: 0 0 1em 0; overflow-x: auto; }\n";
// Fewer members than this a thread are deflated on fewer threads.
constexpr std::size_t kMembersAThread = 16;
// One of zlib's fast levels: over the big issue's 6.8 MB of pages the
// default level 6 took 109 ms and level 2 40 ms, for 1.49 against 1.70 MB
// (the book 2.5 % larger); level 9 takes ten times as long as 6 over the
// font's repeating outlines.
constexpr int kDeflateLevel = 2;

constexpr char kContainer[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">\n"
    "  <rootfiles>\n"
    "    <rootfile full-path=\"OEBPS/package.opf\" media-type=\"application/oebps-package+xml\"/>\n"
    "  </rootfiles>\n"
    "</container>\n";

struct ManifestItem {
  std::string href;  // below OEBPS/
  std::string media_type;
  std::string properties;
  bool in_spine = false;
};

class Book {
 public:
  Book(const std::filesystem::path& file, std::uint32_t dos_date_time)
      : out_(file), dos_date_time_(dos_date_time), writer_([this](auto bytes) { out_.Write(bytes); }) {
    static constexpr std::string_view kMimetype = "application/epub+zip";
    AddMember("mimetype", OutputBytes::Lasting(Bytes(kMimetype)), false);
    AddMember("META-INF/container.xml", OutputBytes::Lasting(Bytes(kContainer)), true);
  }

  void Add(ManifestItem item, std::string text) { AddItem(std::move(item), OutputBytes::Owned(std::move(text))); }
  // Bytes that stay as they are until Finish (the export model's), taken
  // without a copy.
  void AddLasting(ManifestItem item, std::span<const std::uint8_t> bytes) {
    AddItem(std::move(item), OutputBytes::Lasting(bytes));
  }

  void Finish(const ExportMetadata& metadata) {
    const std::string language = Escaped(metadata.language);
    std::string opf =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\" unique-identifier=\"uid\" xml:lang=\"" +
        language + "\">\n<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
        "<dc:identifier id=\"uid\">" + Escaped(metadata.identifier) + "</dc:identifier>\n"
        "<dc:title>" + Escaped(metadata.title) + "</dc:title>\n<dc:language>" + language + "</dc:language>\n"
        "<dc:date>" + metadata.date + "</dc:date>\n";
    if (!metadata.publisher.empty()) opf += "<dc:publisher>" + Escaped(metadata.publisher) + "</dc:publisher>\n";
    if (!metadata.author.empty()) opf += "<dc:creator>" + Escaped(metadata.author) + "</dc:creator>\n";
    opf += "<meta property=\"dcterms:modified\">" + metadata.modified + "</meta>\n";
    // The cover as EPUB 2 readers find it too.
    for (std::size_t i = 0; i < manifest_.size(); ++i) {
      if (manifest_[i].properties == "cover-image") opf += "<meta name=\"cover\" content=\"" + Id(i) + "\"/>\n";
    }
    opf += "</metadata>\n<manifest>\n";
    for (std::size_t i = 0; i < manifest_.size(); ++i) {
      const ManifestItem& item = manifest_[i];
      opf += "<item id=\"" + Id(i) + "\" href=\"" + Escaped(item.href) + "\" media-type=\"" + item.media_type + "\"" +
             (item.properties.empty() ? "" : " properties=\"" + item.properties + "\"") + "/>\n";
    }
    opf += "</manifest>\n<spine>\n";
    for (std::size_t i = 0; i < manifest_.size(); ++i) {
      if (manifest_[i].in_spine) opf += "<itemref idref=\"" + Id(i) + "\"/>\n";
    }
    opf += "</spine>\n</package>\n";
    AddMember(std::string(kRoot) + "package.opf", OutputBytes::Owned(std::move(opf)), true);
    DeflateAll();
    for (const Member& member : members_) writer_.Add(Entry(member));
    writer_.Finish();
    out_.Commit();
  }

 private:
  static std::string Id(std::size_t i) { return "item" + std::to_string(i + 1); }
  // JPEG, GIF and PNG are compressed already: deflating the big issue's
  // pictures saved 0.3 % of them and took most of the book's time.
  static bool IsPicture(std::string_view media_type) {
    return media_type == "image/jpeg" || media_type == "image/gif" || media_type == "image/png";
  }
  static std::span<const std::uint8_t> Bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
  }

  // A member as it goes into the book; its CRC taken and deflated, once all
  // are in, by DeflateAll.
  struct Member {
    std::string name;
    OutputBytes data;
    bool deflate = false;
    std::uint32_t crc = 0;
    std::vector<std::uint8_t> packed;
  };

  void AddItem(ManifestItem item, OutputBytes bytes) {
    AddMember(kRoot + item.href, std::move(bytes), !IsPicture(item.media_type));
    manifest_.push_back(std::move(item));
  }
  void AddMember(std::string name, OutputBytes data, bool deflate) {
    members_.push_back({std::move(name), std::move(data), deflate, 0, {}});
  }

  // Each member's CRC and deflating on its own, so the members share out
  // among the usable cores and the bytes are those of one after the other;
  // the largest to deflate first, so that none is left to end alone.
  void DeflateAll() {
    std::vector<std::size_t> order(members_.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    const auto work = [this](std::size_t i) { return std::pair(members_[i].deflate, members_[i].data.bytes().size()); };
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return work(a) > work(b); });
    ForEachOnCores(order.size(), kMembersAThread, [&](std::size_t k) {
      Member& member = members_[order[k]];
      member.crc = ZipCrc32(member.data.bytes());
      if (member.deflate) member.packed = DeflateRaw(member.data.bytes(), kDeflateLevel);
    });
  }

  ZipMember Entry(const Member& member) const {
    ZipMember entry;
    entry.name = member.name;
    entry.method = member.deflate ? kMethodDeflated : kMethodStored;
    entry.dos_date_time = dos_date_time_;
    entry.crc = member.crc;
    entry.uncompressed_size = member.data.bytes().size();
    entry.data = member.deflate ? std::span<const std::uint8_t>(member.packed) : member.data.bytes();
    return entry;
  }

  NamedOutput out_;
  std::uint32_t dos_date_time_;
  ZipWriter writer_;
  std::vector<Member> members_;
  std::vector<ManifestItem> manifest_;
};

std::string Page(const ExportMetadata& metadata, std::string_view title, const std::string& body) {
  return PageStart(Markup::kXhtml, metadata, title, kStyleName) + body + PageEnd();
}

std::string NavLink(const ExportItem& item, const std::string& href) {
  return "<a href=\"" + href + "\">" + Escaped(ShortTitle(item)) + "</a>";
}

// A file entry is only listed, as a book cannot hand out the member well.
std::string ContentsLine(const ExportItem& item) {
  if (HasOwnPage(item)) {
    return "<li><a href=\"" + ArticlePageName(item, ".xhtml") + "\">" + TitleSpan(item) + "</a></li>\n";
  }
  if (item.kind == common::EntryKind::File && HasPage(item)) {
    return "<li class=\"file\">" + TitleSpan(item) + " <span class=\"about\">" + FileFacts(item) + "</span></li>\n";
  }
  return "<li class=\"inert\">" + TitleSpan(item) + "</li>\n";
}

}  // namespace

void WriteEpub(const ExportModel& model, const std::filesystem::path& file) {
  Book book(file, model.newest_dos_date_time);
  std::string background;
  if (model.background) {
    background = kBackgroundStem + model.background->output.extension;
    book.AddLasting({background, model.background->output.media_type, "", false}, model.background->output.bytes);
  }
  book.Add({kStyleName, "text/css", "", false},
           StyleSheet(model.web_font.empty() ? "" : kWebFontName, background) + kBookStyle);
  if (!model.web_font.empty()) book.AddLasting({kWebFontName, "font/ttf", "", false}, model.web_font);
  if (model.cover) {
    const std::string cover_name = kCoverStem + model.cover->extension;
    book.AddLasting({cover_name, model.cover->media_type, "cover-image", false}, model.cover->bytes);
    book.Add({kCoverPage, "application/xhtml+xml", "", true},
             Page(model.metadata, model.metadata.title,
                  "<p><a href=\"" + std::string(kNavName) + "#tartalom\">" +
                      ImageTag(cover_name, model.cover_facts, "A szám címképe; tovább a tartalomra") + "</a></p>\n" +
                      ReaderNoteMarkup(*model.cover, "p")));
  }

  // The contents: a list of the entries as the reader draws them, and the
  // same as the (hidden) navigation, where a section holds the entries after it.
  // The navigation opens with the cover (or, without one, the contents), so
  // that it has an entry even for an issue without a page.
  const std::string contents = "<h1 id=\"tartalom\">Tartalom</h1>\n" + ContentsLists(model, ContentsLine);
  std::string toc = "<nav epub:type=\"toc\" id=\"toc\" hidden=\"hidden\">\n<h1>Tartalom</h1>\n<ol>\n";
  toc += model.cover ? "<li><a href=\"" + std::string(kCoverPage) + "\">Címlap</a></li>\n"
                     : "<li><a href=\"" + std::string(kNavName) + "#tartalom\">Tartalom</a></li>\n";
  // A section heads the entries after it (a heading without entries is left
  // out of the navigation, which may only point forward in reading order).
  bool in_section = false;
  std::string section_heading;
  std::string section_entries;
  const auto close_section = [&] {
    if (in_section && !section_entries.empty()) {
      toc += "<li>" + section_heading + "\n<ol>\n" + section_entries + "</ol>\n</li>\n";
    }
    section_entries.clear();
    in_section = false;
  };
  std::vector<std::pair<ManifestItem, std::string>> pages;
  const std::vector<std::string> article_pages = ArticlePagesOfAll(model, ReflowedLines);
  for (std::size_t i = 0; i < model.items.size(); ++i) {
    const ExportItem& item = model.items[i];
    if (item.kind == common::EntryKind::Section) {
      close_section();
      section_heading = "<span>" + Escaped(ShortTitle(item)) + "</span>";
      in_section = true;
      continue;
    }
    if (!HasOwnPage(item)) continue;
    const std::string href = ArticlePageName(item, ".xhtml");
    std::string body = "<h1 class=\"text\">" + Escaped(item.title) + "</h1>\n";
    if (item.kind == common::EntryKind::Article) {
      body += article_pages[i];
    } else {
      const std::string picture = PictureName(item, *item.picture_output);
      book.AddLasting({picture, item.picture_output->media_type, "", false}, item.picture_output->bytes);
      body += PictureFigure(item, picture);
    }
    pages.push_back({{href, "application/xhtml+xml", "", true}, Page(model.metadata, ShortTitle(item), body)});
    (in_section ? section_entries : toc) += "<li>" + NavLink(item, href) + "</li>\n";
  }
  close_section();
  // The reader's last screen ends the book.
  if (model.closing) {
    const std::string picture = kClosingStem + model.closing->output.extension;
    book.AddLasting({picture, model.closing->output.media_type, "", false}, model.closing->output.bytes);
    pages.push_back({{kClosingPage, "application/xhtml+xml", "", true},
                     Page(model.metadata, "Vége", ClosingPicture(*model.closing, picture))});
    toc += "<li><a href=\"" + std::string(kClosingPage) + "\">Vége</a></li>\n";
  }
  toc += "</ol>\n</nav>\n";
  book.Add({kNavName, "application/xhtml+xml", "nav", true}, Page(model.metadata, "Tartalom", toc + contents));
  for (auto& [item, page] : pages) book.Add(std::move(item), std::move(page));
  book.Finish(model.metadata);
}

}  // namespace qv::tools
