// The EPUB 3 e-book of an issue, written with our own ZIP writer: the
// member "mimetype" first and stored (the format's rule), the pictures
// stored as well, the rest deflated.
#include <algorithm>
#include <future>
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
constexpr char kTitle[] = "QuEnVoRa";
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

  void Finish(const std::string& identifier, const std::string& modified) {
    std::string opf =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\" unique-identifier=\"uid\" xml:lang=\"hu\">\n"
        "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
        "<dc:identifier id=\"uid\">" + identifier + "</dc:identifier>\n"
        "<dc:title>" + std::string(kTitle) + "</dc:title>\n<dc:language>hu</dc:language>\n"
        "<meta property=\"dcterms:modified\">" + modified + "</meta>\n</metadata>\n<manifest>\n";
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

std::string Iso8601(std::uint32_t dos) {
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02uZ", (dos >> 25) + 1980, std::max(1u, (dos >> 21) & 15),
                std::max(1u, (dos >> 16) & 31), (dos >> 11) & 31, (dos >> 5) & 63, (dos & 31) * 2);
  return text;
}

// A name-based identifier: the same issue gives the same book.
std::string Identifier(const ExportModel& model) {
  std::uint64_t a = 0xcbf29ce484222325ull, b = 0x84222325cbf29ce4ull;
  const auto mix = [&](std::string_view text) {
    for (const char c : text) {
      a = (a ^ static_cast<std::uint8_t>(c)) * 0x100000001b3ull;
      b = (b ^ static_cast<std::uint8_t>(c)) * 0x100000001b3ull + 1;
    }
  };
  for (const ExportItem& item : model.items) {
    mix(item.title), mix(item.member);
    if (item.article) for (const std::string& line : item.article->lines) mix(line);
  }
  char text[64];
  std::snprintf(text, sizeof text, "urn:uuid:%08x-%04x-4%03x-%04x-%012llx", static_cast<unsigned>(a >> 32),
                static_cast<unsigned>((a >> 16) & 0xFFFF), static_cast<unsigned>(a & 0xFFF),
                static_cast<unsigned>(0x8000 | ((b >> 48) & 0x3FFF)),
                static_cast<unsigned long long>(b & 0xFFFFFFFFFFFFull));
  return text;
}

std::string Page(std::string_view title, const std::string& body) {
  return PageStart(Markup::kXhtml, title, kStyleName) + body + PageEnd();
}

std::string NavLink(const ExportItem& item, const std::string& href) {
  return "<a href=\"" + href + "\">" + Escaped(ShortTitle(item)) + "</a>";
}

}  // namespace

void WriteEpub(const ExportModel& model, const std::filesystem::path& file) {
  // The identifier hashes every line of every article: worked out meanwhile.
  std::future<std::string> identifier = std::async(std::launch::async, [&model] { return Identifier(model); });
  Book book(file, model.newest_dos_date_time);
  book.Add({kStyleName, "text/css", "", false}, StyleSheet(model.web_font.empty() ? "" : kWebFontName) + kBookStyle);
  if (!model.web_font.empty()) book.AddLasting({kWebFontName, "font/ttf", "", false}, model.web_font);
  if (model.cover) {
    const std::string cover_name = kCoverStem + model.cover->extension;
    book.AddLasting({cover_name, model.cover->media_type, "cover-image", false}, model.cover->bytes);
    book.Add({kCoverPage, "application/xhtml+xml", "", true},
             Page(kTitle, "<p><img src=\"" + cover_name + "\" alt=\"A szám címképe\"/></p>\n" +
                              ReaderNoteMarkup(*model.cover, "p")));
  }

  // The contents: a list of the entries as the reader draws them, and the
  // same as the (hidden) navigation, where a section holds the entries after it.
  // The navigation opens with the cover (or, without one, the contents), so
  // that it has an entry even for an issue without a page.
  std::string contents = "<h1 id=\"tartalom\">Tartalom</h1>\n<ul class=\"contents\">\n";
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
      contents += "<li class=\"section\">" + TitleSpan(item) + "</li>\n";
      section_heading = "<span>" + Escaped(ShortTitle(item)) + "</span>";
      in_section = true;
      continue;
    }
    if (!HasPage(item)) {
      contents += "<li class=\"inert\">" + TitleSpan(item) + "</li>\n";
      continue;
    }
    const std::string href = ArticlePageName(item, ".xhtml");
    std::string body = "<h1 class=\"text\">" + Escaped(item.title) + "</h1>\n";
    if (item.kind == common::EntryKind::Article) {
      body += article_pages[i];
    } else if (item.kind == common::EntryKind::Picture) {
      const std::string picture = PictureName(item, *item.picture_output);
      book.AddLasting({picture, item.picture_output->media_type, "", false}, item.picture_output->bytes);
      body += "<p><img src=\"" + picture + "\" width=\"" + std::to_string(item.picture.width) + "\" height=\"" +
              std::to_string(item.picture.height) + "\" alt=\"" + Escaped(ShortTitle(item)) + "\"/></p>\n" +
              ReaderNoteMarkup(*item.picture_output, "p");
    } else {
      body += "<p>Fájl: " + Escaped(item.member) + ", " + std::to_string(item.bytes.size()) +
              " bájt. Az olvasó a lemezre másolja; az e-könyv nem hozza magával.</p>\n";
    }
    pages.push_back({{href, "application/xhtml+xml", "", true}, Page(ShortTitle(item), body)});
    contents += "<li><a href=\"" + href + "\">" + TitleSpan(item) + "</a></li>\n";
    (in_section ? section_entries : toc) += "<li>" + NavLink(item, href) + "</li>\n";
  }
  close_section();
  toc += "</ol>\n</nav>\n";
  contents += "</ul>\n";
  book.Add({kNavName, "application/xhtml+xml", "nav", true}, Page("Tartalom", toc + contents));
  for (auto& [item, page] : pages) book.Add(std::move(item), std::move(page));
  book.Finish(identifier.get(), Iso8601(model.newest_dos_date_time));
}

}  // namespace qv::tools
