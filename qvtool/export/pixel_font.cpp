// Writing the TrueType tables of the pixel font. All numbers big-endian; the
// tables are 4-byte aligned and listed in tag order, each with its checksum,
// and head.checkSumAdjustment makes the whole file sum to 0xB1B0AFBA.
#include "qvtool/export/pixel_font.h"

#include <algorithm>
#include <array>
#include <map>
#include <string>

#include "platform/cp437.h"

namespace qv::tools {
namespace {

constexpr int kCellWidth = 8;
constexpr int kCellHeight = 16;
constexpr int kUnitsPerPixel = 64;
constexpr int kUnitsPerEm = kCellHeight * kUnitsPerPixel;  // 1024: the em is the cell's height
constexpr int kAdvance = kCellWidth * kUnitsPerPixel;      // 512
constexpr int kBaselineRow = 12;                            // rows 0-11 above the baseline, 12-15 below
constexpr int kAscent = kBaselineRow * kUnitsPerPixel;      // 768
constexpr int kDescent = (kCellHeight - kBaselineRow) * kUnitsPerPixel;  // 256
constexpr int kGlyphCount = 256;  // .notdef, then bytes 1-255 as glyphs 1-255

class Bytes {
 public:
  void U8(unsigned v) { out_.push_back(static_cast<std::uint8_t>(v)); }
  void U16(unsigned v) { U8(v >> 8), U8(v); }
  void S16(int v) { U16(static_cast<unsigned>(static_cast<std::uint16_t>(static_cast<std::int16_t>(v)))); }
  void U32(std::uint32_t v) { U16(v >> 16), U16(v & 0xFFFF); }
  void Zeros(std::size_t n) { out_.insert(out_.end(), n, 0); }
  void Append(std::span<const std::uint8_t> bytes) { out_.insert(out_.end(), bytes.begin(), bytes.end()); }
  void PutU16At(std::size_t at, unsigned v) {
    out_[at] = static_cast<std::uint8_t>(v >> 8);
    out_[at + 1] = static_cast<std::uint8_t>(v);
  }
  void PutU32At(std::size_t at, std::uint32_t v) { PutU16At(at, v >> 16), PutU16At(at + 2, v & 0xFFFF); }
  std::size_t size() const { return out_.size(); }
  std::vector<std::uint8_t>& bytes() { return out_; }

 private:
  std::vector<std::uint8_t> out_;
};

std::uint32_t Checksum(std::span<const std::uint8_t> data) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < data.size(); i += 4) {
    std::uint32_t word = 0;
    for (std::size_t k = 0; k < 4; ++k) word = (word << 8) | (i + k < data.size() ? data[i + k] : 0u);
    sum += word;
  }
  return sum;
}

struct Rectangle {
  int column, row, width, height;  // in pixels, row 0 at the top
};

// The ink of one glyph as rectangles: the runs of each row, a run grown
// downwards while the rows below hold the same run.
std::vector<Rectangle> InkRectangles(std::span<const std::uint8_t> rows) {
  std::vector<Rectangle> done;
  std::vector<Rectangle> open;  // runs of the previous row, still growing
  for (int row = 0; row <= kCellHeight; ++row) {
    std::vector<Rectangle> runs;
    if (row < kCellHeight) {
      for (int column = 0; column < kCellWidth;) {
        if (!(rows[static_cast<std::size_t>(row)] & (0x80 >> column))) {
          ++column;
          continue;
        }
        int end = column;
        while (end < kCellWidth && (rows[static_cast<std::size_t>(row)] & (0x80 >> end))) ++end;
        runs.push_back({column, row, end - column, 1});
        column = end;
      }
    }
    std::vector<Rectangle> next;
    for (Rectangle& run : runs) {
      const auto same = std::find_if(open.begin(), open.end(), [&](const Rectangle& r) {
        return r.column == run.column && r.width == run.width;
      });
      if (same != open.end()) {
        ++same->height;
        next.push_back(*same);
        open.erase(same);
      } else {
        next.push_back(run);
      }
    }
    done.insert(done.end(), open.begin(), open.end());
    open = std::move(next);
  }
  return done;
}

// The extent of outlines, in font units.
struct Box {
  int x_min = 0, y_min = 0, x_max = 0, y_max = 0;
};

struct GlyphOutline {
  std::vector<std::uint8_t> data;  // the glyf entry, empty for a blank glyph
  int points = 0;
  int contours = 0;
  Box box;  // all 0 for a blank glyph
};

// A simple glyph: one clockwise contour of four on-curve points per
// rectangle, coordinates as 16-bit deltas (flag bits 1, 2, 4, 5 clear).
GlyphOutline Outline(std::span<const std::uint8_t> rows) {
  const std::vector<Rectangle> rectangles = InkRectangles(rows);
  GlyphOutline outline;
  if (rectangles.empty()) return outline;
  Box box{kAdvance, kAscent, 0, -kDescent};
  std::vector<std::array<int, 2>> points;
  for (const Rectangle& r : rectangles) {
    const int left = r.column * kUnitsPerPixel;
    const int right = (r.column + r.width) * kUnitsPerPixel;
    const int top = kAscent - r.row * kUnitsPerPixel;
    const int bottom = kAscent - (r.row + r.height) * kUnitsPerPixel;
    points.push_back({left, bottom});
    points.push_back({left, top});
    points.push_back({right, top});
    points.push_back({right, bottom});
    box.x_min = std::min(box.x_min, left), box.x_max = std::max(box.x_max, right);
    box.y_min = std::min(box.y_min, bottom), box.y_max = std::max(box.y_max, top);
  }
  Bytes b;
  b.S16(static_cast<int>(rectangles.size()));
  b.S16(box.x_min), b.S16(box.y_min), b.S16(box.x_max), b.S16(box.y_max);
  for (std::size_t i = 0; i < rectangles.size(); ++i) b.U16(static_cast<unsigned>(i * 4 + 3));  // end points
  b.U16(0);  // no instructions
  for (std::size_t i = 0; i < points.size(); ++i) b.U8(0x01);  // on curve
  int last = 0;
  for (const auto& p : points) b.S16(p[0] - last), last = p[0];
  last = 0;
  for (const auto& p : points) b.S16(p[1] - last), last = p[1];
  while (b.size() % 4 != 0) b.U8(0);
  outline.data = std::move(b.bytes());
  outline.points = static_cast<int>(points.size());
  outline.contours = static_cast<int>(rectangles.size());
  outline.box = box;
  return outline;
}

void NameRecord(Bytes& records, Bytes& strings, unsigned id, const std::u16string& text) {
  records.U16(3), records.U16(1), records.U16(0x0409), records.U16(id);  // Windows, Unicode BMP, en-US
  records.U16(static_cast<unsigned>(text.size() * 2)), records.U16(static_cast<unsigned>(strings.size()));
  for (const char16_t c : text) strings.U16(c);
}

std::u16string Utf16(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// glyf and loca (long offsets), the most points and contours of a glyph,
// each glyph's left side bearing (its outline's x_min: a rasterizer that
// places outlines by the bearing would otherwise shift the ink left) and
// what hhea and head say of all the ink.
struct GlyphTables {
  Bytes glyf, loca;
  int max_points = 0, max_contours = 0;
  std::vector<int> left_bearings;
  Box ink{kAdvance, kAscent, 0, -kDescent};  // the union of the glyphs' boxes
  int min_right_bearing = kAdvance;
};

GlyphTables BuildGlyphTables(std::span<const std::uint8_t, gfx::kFontBytes> glyphs) {
  GlyphTables tables;
  for (int glyph = 0; glyph < kGlyphCount; ++glyph) {
    tables.loca.U32(static_cast<std::uint32_t>(tables.glyf.size()));
    const GlyphOutline outline =
        glyph == 0 ? GlyphOutline{}  // .notdef: blank
                   : Outline(glyphs.subspan(static_cast<std::size_t>(glyph) * kCellHeight, kCellHeight));
    tables.glyf.Append(outline.data);
    tables.left_bearings.push_back(outline.box.x_min);
    if (outline.data.empty()) continue;
    tables.max_points = std::max(tables.max_points, outline.points);
    tables.max_contours = std::max(tables.max_contours, outline.contours);
    tables.ink.x_min = std::min(tables.ink.x_min, outline.box.x_min);
    tables.ink.y_min = std::min(tables.ink.y_min, outline.box.y_min);
    tables.ink.x_max = std::max(tables.ink.x_max, outline.box.x_max);
    tables.ink.y_max = std::max(tables.ink.y_max, outline.box.y_max);
    tables.min_right_bearing = std::min(tables.min_right_bearing, kAdvance - outline.box.x_max);
  }
  tables.loca.U32(static_cast<std::uint32_t>(tables.glyf.size()));
  if (tables.max_contours == 0) tables.ink = Box{}, tables.min_right_bearing = 0;  // no ink at all
  return tables;
}

// The glyph of each Unicode character a code page 437 byte shows.
std::map<char32_t, int> GlyphsByCodePoint() {
  std::map<char32_t, int> glyph_of;
  for (int byte = 1; byte < kGlyphCount; ++byte) glyph_of.emplace(platform::Cp437ToUnicode(static_cast<std::uint8_t>(byte)), byte);
  return glyph_of;
}

// cmap: format 4, one segment per character, sorted by code point.
Bytes CmapTable(const std::map<char32_t, int>& glyph_of) {
  std::vector<std::array<int, 2>> segments;  // code point, glyph
  for (const auto& [code, glyph] : glyph_of) segments.push_back({static_cast<int>(code), glyph});
  segments.push_back({0xFFFF, 0});
  const unsigned seg_count = static_cast<unsigned>(segments.size());
  unsigned search_range = 1, entry_selector = 0;
  while (search_range * 2 <= seg_count) search_range *= 2, ++entry_selector;
  search_range *= 2;
  Bytes sub;
  sub.U16(4), sub.U16(16 + 8 * seg_count), sub.U16(0);
  sub.U16(seg_count * 2), sub.U16(search_range), sub.U16(entry_selector), sub.U16(seg_count * 2 - search_range);
  for (const auto& s : segments) sub.U16(static_cast<unsigned>(s[0]));  // end codes
  sub.U16(0);                                                          // reserved pad
  for (const auto& s : segments) sub.U16(static_cast<unsigned>(s[0]));  // start codes
  for (const auto& s : segments) sub.U16(static_cast<unsigned>((s[1] - s[0]) & 0xFFFF));  // id deltas
  for (std::size_t i = 0; i < segments.size(); ++i) sub.U16(0);                        // id range offsets
  Bytes cmap;
  cmap.U16(0), cmap.U16(2);
  cmap.U16(0), cmap.U16(3), cmap.U32(20);  // Unicode BMP
  cmap.U16(3), cmap.U16(1), cmap.U32(20);  // Windows Unicode BMP, the same subtable
  cmap.Append(sub.bytes());
  return cmap;
}

// head with checkSumAdjustment 0 (at offset 8), filled in once the font is
// whole, and the box around all the glyphs' ink.
Bytes HeadTable(const Box& ink) {
  Bytes head;
  head.U32(0x00010000), head.U32(0x00010000);
  head.U32(0);  // checkSumAdjustment, filled in at the end
  head.U32(0x5F0F3CF5), head.U16(0x000B), head.U16(kUnitsPerEm);
  head.Zeros(16);  // created, modified: 0, so the same font gives the same bytes
  head.S16(ink.x_min), head.S16(ink.y_min), head.S16(ink.x_max), head.S16(ink.y_max);
  head.U16(0), head.U16(kCellHeight), head.S16(2), head.S16(1), head.S16(0);  // style, lowest ppem, direction, long loca
  return head;
}

// hhea and hmtx: every glyph a cell wide, its left side bearing where its ink begins.
// The least bearings and the extent are those of the glyphs with ink.
Bytes HheaTable(const GlyphTables& glyphs) {
  Bytes hhea;
  hhea.U32(0x00010000), hhea.S16(kAscent), hhea.S16(-kDescent), hhea.S16(0);
  hhea.U16(kAdvance), hhea.S16(glyphs.ink.x_min), hhea.S16(glyphs.min_right_bearing), hhea.S16(glyphs.ink.x_max);
  hhea.S16(1), hhea.S16(0), hhea.S16(0), hhea.Zeros(8), hhea.S16(0), hhea.U16(kGlyphCount);
  return hhea;
}

Bytes HmtxTable(std::span<const int> left_bearings) {
  Bytes hmtx;
  for (const int bearing : left_bearings) hmtx.U16(kAdvance), hmtx.S16(bearing);
  return hmtx;
}

Bytes MaxpTable(int max_points, int max_contours) {
  Bytes maxp;
  maxp.U32(0x00010000), maxp.U16(kGlyphCount), maxp.U16(static_cast<unsigned>(max_points));
  maxp.U16(static_cast<unsigned>(max_contours)), maxp.U16(0), maxp.U16(0), maxp.U16(2);
  maxp.U16(0), maxp.U16(0), maxp.U16(0), maxp.U16(0), maxp.U16(0), maxp.U16(0), maxp.U16(0), maxp.U16(0);
  return maxp;
}

// OS/2 version 4 of a monospaced regular face whose last character is `last_code_point`.
Bytes Os2Table(char32_t last_code_point) {
  Bytes os2;
  os2.U16(4), os2.S16(kAdvance), os2.U16(400), os2.U16(5), os2.U16(0);  // version, avg width, weight, width, fsType
  for (int i = 0; i < 8; ++i) os2.S16(i % 4 < 2 ? kAdvance : 0);  // sub- and superscript sizes and offsets
  os2.S16(kUnitsPerPixel), os2.S16(kAscent / 2), os2.S16(0);  // strikeout size and position, family class
  os2.U8(2), os2.U8(0), os2.U8(5), os2.U8(0), os2.U8(0), os2.U8(0), os2.U8(0), os2.U8(0), os2.U8(0), os2.U8(9);  // panose: monospaced
  os2.U32(0x00000007), os2.U32(0x00007800), os2.U32(0), os2.U32(0);  // Latin, Latin-1, Latin A; box, block, shapes, symbols
  os2.U32(0x51565241);                                                // vendor "QVRA"
  os2.U16(0x0040), os2.U16(0x0020), os2.U16(static_cast<unsigned>(last_code_point));  // regular; first, last
  os2.S16(kAscent), os2.S16(-kDescent), os2.S16(0), os2.U16(kAscent), os2.U16(kDescent);
  os2.U32(0x00000001), os2.U32(0);              // code pages: Latin 1
  os2.S16(kUnitsPerPixel * 7), os2.S16(kUnitsPerPixel * 10), os2.U16(0), os2.U16(' '), os2.U16(0);  // x height, cap height...
  return os2;
}

Bytes PostTable() {
  Bytes post;
  post.U32(0x00030000), post.U32(0), post.S16(-kUnitsPerPixel), post.S16(kUnitsPerPixel);
  post.U32(1), post.Zeros(16);  // fixed pitch
  return post;
}

// name: the family, its style, full and PostScript names and the version.
Bytes NameTable(std::string_view family) {
  Bytes name_records, name_strings;
  const std::u16string family16 = Utf16(family);
  std::string postscript(family);
  std::erase(postscript, ' ');
  NameRecord(name_records, name_strings, 1, family16);
  NameRecord(name_records, name_strings, 2, u"Regular");
  NameRecord(name_records, name_strings, 3, family16 + u" Regular");
  NameRecord(name_records, name_strings, 4, family16);
  NameRecord(name_records, name_strings, 5, u"Version 1.0");
  NameRecord(name_records, name_strings, 6, Utf16(postscript + "-Regular"));
  Bytes name;
  name.U16(0), name.U16(6), name.U16(6 + 6 * 12);
  name.Append(name_records.bytes());
  name.Append(name_strings.bytes());
  return name;
}

struct Table {
  const char* tag;
  Bytes* data;
};
constexpr unsigned kTables = 10;

// The font file: the table directory of `tables` (in tag order, `head`
// among them), the tables 4-byte aligned, and head.checkSumAdjustment.
std::vector<std::uint8_t> Assemble(std::span<const Table, kTables> tables, const Bytes& head) {
  Bytes font;
  font.U32(0x00010000), font.U16(kTables), font.U16(128), font.U16(3), font.U16(kTables * 16 - 128);
  std::size_t offset = 12 + 16 * kTables;
  std::size_t head_offset = 0;
  for (const Table& t : tables) {
    for (int i = 0; i < 4; ++i) font.U8(static_cast<unsigned char>(t.tag[i]));
    font.U32(Checksum(t.data->bytes()));
    font.U32(static_cast<std::uint32_t>(offset));
    font.U32(static_cast<std::uint32_t>(t.data->size()));
    if (t.data == &head) head_offset = offset;
    offset += (t.data->size() + 3) & ~std::size_t{3};
  }
  for (const Table& t : tables) {
    font.Append(t.data->bytes());
    while (font.size() % 4 != 0) font.U8(0);
  }
  font.PutU32At(head_offset + 8, 0xB1B0AFBAu - Checksum(font.bytes()));
  return std::move(font.bytes());
}

}  // namespace

std::vector<std::uint8_t> BuildPixelFont(std::span<const std::uint8_t, gfx::kFontBytes> glyphs,
                                         std::string_view family) {
  GlyphTables glyph_tables = BuildGlyphTables(glyphs);
  const std::map<char32_t, int> glyph_of = GlyphsByCodePoint();
  Bytes cmap = CmapTable(glyph_of);
  Bytes head = HeadTable(glyph_tables.ink);
  Bytes hhea = HheaTable(glyph_tables);
  Bytes hmtx = HmtxTable(glyph_tables.left_bearings);
  Bytes maxp = MaxpTable(glyph_tables.max_points, glyph_tables.max_contours);
  Bytes os2 = Os2Table(glyph_of.rbegin()->first);
  Bytes post = PostTable();
  Bytes name = NameTable(family);
  const Table tables[kTables] = {{"OS/2", &os2}, {"cmap", &cmap}, {"glyf", &glyph_tables.glyf}, {"head", &head},
                          {"hhea", &hhea}, {"hmtx", &hmtx}, {"loca", &glyph_tables.loca}, {"maxp", &maxp},
                          {"name", &name}, {"post", &post}};
  return Assemble(tables, head);
}

}  // namespace qv::tools
