// loadimage and its decoders on fixtures the tests make: every BMP variant
// from our own writer, GIFs from giflib's encoder and from ImageMagick,
// JPEGs from ImageMagick checked against djpeg and from libjpeg's encoder;
// truncated and corrupt files, and JPEGs with too many scans, must give false.
#include <gif_lib.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include "gfx/image_decoders.h"
#include "gfx/pixel_format.h"
#include "gfx/png_io.h"
#include "kit_fixture.h"
#include "tests/support/bmp_writer.h"

namespace qv::gfx {
namespace {

using test::BmpPicture;
using test::BmpSpec;
using test::KitTest;
using test::Rgb;
using test::TempDir;
using test::WriteBmp;

// Builds picture files with known contents, decodes them and compares each pixel with the colour
// that went in or with what an outside tool makes of the same file. Valid files mostly go through
// Load, which wraps loadimage; damaged ones are mostly handed as byte vectors to DecodeBmp,
// DecodeGif or DecodeJpeg, which take the pixel format as an argument. Expected values come from
// rgbpixel, which follows the open screen's mode, so a test that changes depth calls OpenScreen
// first. Tests that rely on convert or djpeg are skipped where those are not installed.
bool HaveTool(const char* name) { return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0; }
// True only for exit status 0; whatever the command prints is thrown away.
bool RunQuiet(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Stream buffer iterators take the bytes as they are, without skipping white space. A file that
  // cannot be opened gives an empty vector.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Colours exact in 5 bits a channel, so they survive every pixel format.
Rgb Colour(int i) {
  // The factors 7, 13 and 3 are odd, so 32 successive values of i give 32 different colours, and
  // then they repeat: Colour(32) equals Colour(0). Larger palettes therefore hold duplicates,
  // which does no harm, as the tests compare colours and not indices.
  return {Widen5(static_cast<unsigned>(i * 7) % 32), Widen5(static_cast<unsigned>(i * 13 + 5) % 32),
          Widen5(static_cast<unsigned>(i * 3 + 11) % 32)};
}

// A 13x7 picture (odd width, so rows need padding) over `colours` palette
// entries, with runs for the RLE coders and single pixels between them.
BmpPicture TestPicture(int colours) {
  BmpPicture p{13, 7, {}, {}, {}};
  for (int i = 0; i < colours; ++i) p.palette.push_back(Colour(i));
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      // The first five columns of a row share one index and make a run; after that neighbours
      // differ by 5 modulo `colours`. With exactly 5 colours that difference vanishes and the rest
      // of the row is a run too. The largest value before the modulo is 12 * 5 + 6 * 3 = 78.
      const int index = x < 5 ? y : (x * 5 + y * 3);
      p.indices.push_back(static_cast<std::uint8_t>(index % colours));
    }
  }
  // Direct colours for the formats without a palette, derived from the index but distinct from the
  // palette entry of that index.
  for (std::uint8_t index : p.indices) p.colours.push_back(Colour(index * 11 + 3));
  return p;
}

// Runs loadimage and checks that a picture comes back exactly when it reports success. The caller
// gets a copy and the original is freed here, so tests have nothing to release; after a failed
// load the copy is a default Image.
Image Load(int type, const std::filesystem::path& path, bool expect_ok = true) {
  Image* image = nullptr;
  const bool ok = loadimage(type, path.c_str(), image);
  EXPECT_EQ(ok, expect_ok) << path;
  EXPECT_EQ(image != nullptr, ok);
  Image copy;
  if (image) copy = *image;
  freeimage(image);
  return copy;
}

// One row of the table below. The values in `spec` are, in order, bits per pixel, coding, size of
// the info header, whether rows are stored top-down, and the bit field masks.
struct BmpCase {
  const char* name;
  BmpSpec spec;
  int colours;  // palette entries (bits <= 8)
  int depth;    // the mode to load in
};

class ImageTest : public KitTest {
 protected:
  TempDir dir_;
};

TEST_F(ImageTest, EveryBmpVariantDecodes) {
  using C = BmpSpec::Coding;
  const BmpCase cases[] = {
      {"1-bit", {1, C::kRgb, 40, false, {}}, 2, kDepthRgb565},
      {"1-bit top-down", {1, C::kRgb, 40, true, {}}, 2, kDepthRgb555},
      {"4-bit", {4, C::kRgb, 40, false, {}}, 16, kDepthRgb565},
      {"4-bit core header", {4, C::kRgb, 12, false, {}}, 16, kDepthRgb565},
      {"4-bit short palette", {4, C::kRgb, 40, false, {}}, 9, kDepthRgb565},
      {"8-bit", {8, C::kRgb, 40, false, {}}, 200, kDepthRgb565},
      {"8-bit V4 top-down", {8, C::kRgb, 108, true, {}}, 256, kDepthRgb555},
      {"8-bit V5", {8, C::kRgb, 124, false, {}}, 31, kDepthRgb565},
      {"16-bit 5:5:5", {16, C::kRgb, 40, false, {}}, 0, kDepthRgb555},
      {"16-bit fields 5:6:5", {16, C::kBitfields, 40, false, {0xF800, 0x07E0, 0x001F}}, 0, kDepthRgb565},
      {"16-bit fields in V4", {16, C::kBitfields, 108, true, {0x7C00, 0x03E0, 0x001F}}, 0, kDepthRgb555},
      {"24-bit", {24, C::kRgb, 40, false, {}}, 0, kDepthRgb565},
      {"24-bit core header", {24, C::kRgb, 12, false, {}}, 0, kDepthRgb555},
      {"24-bit top-down", {24, C::kRgb, 40, true, {}}, 0, kDepthRgb565},
      {"32-bit", {32, C::kRgb, 40, false, {}}, 0, kDepthRgb565},
      {"32-bit fields in V5", {32, C::kBitfields, 124, false, {0xFF00, 0xFF0000, 0xFF000000}}, 0, kDepthRgb565},
      {"RLE8", {8, C::kRle8, 40, false, {}}, 40, kDepthRgb565},
      {"RLE8 top-down", {8, C::kRle8, 40, true, {}}, 7, kDepthRgb555},
      {"RLE4", {4, C::kRle4, 40, false, {}}, 16, kDepthRgb565},
      {"RLE4 V5", {4, C::kRle4, 124, false, {}}, 5, kDepthRgb555},
  };
  for (const BmpCase& c : cases) {
    OpenScreen(c.depth);
    const BmpPicture picture = TestPicture(c.spec.bits <= 8 ? c.colours : 1);
    const auto file = dir_.Write("pic.bmp", WriteBmp(picture, c.spec));
    const Image image = Load(kImageBmp, file);
    ASSERT_EQ(image.width, 13) << c.name;
    ASSERT_EQ(image.height, 7) << c.name;
    EXPECT_EQ(image.key, 0u);
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
      const Rgb want = c.spec.bits <= 8 ? picture.palette[picture.indices[i]] : picture.colours[i];
      ASSERT_EQ(image.pixels[i], rgbpixel(want.r, want.g, want.b)) << c.name << " pixel " << i;
    }
    // In full colour: the same colours (16-bit channels scaled from their
    // 5 or 6 bits, which rgbpixel takes back to the same pixel).
    RgbPicture full;
    ASSERT_TRUE(DecodeBmpFullColour(WriteBmp(picture, c.spec), full)) << c.name;
    ASSERT_EQ(full.width, 13) << c.name;
    ASSERT_EQ(full.height, 7) << c.name;
    ASSERT_EQ(full.rgb.size(), image.pixels.size() * 3) << c.name;
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
      const Rgb got{full.rgb[3 * i], full.rgb[3 * i + 1], full.rgb[3 * i + 2]};
      const Rgb want = c.spec.bits <= 8 ? picture.palette[picture.indices[i]] : picture.colours[i];
      if (c.spec.bits != 16) {
        ASSERT_TRUE(got == want) << c.name << " pixel " << i;
      }
      ASSERT_EQ(image.pixels[i], rgbpixel(got.r, got.g, got.b)) << c.name << " pixel " << i;
    }
  }
}

// Bit fields as wide as the pixel: each channel scales without overflow.
TEST_F(ImageTest, BmpFullWidthBitFieldsScaleWithoutOverflow) {
  OpenScreen(kDepthRgb565);
  std::vector<std::uint8_t> bytes;
  // BMP fields are little-endian: the low byte goes first, and u32 sends its low half first.
  auto u16 = [&](std::uint32_t v) { bytes.push_back(v & 0xFF); bytes.push_back(v >> 8 & 0xFF); };
  auto u32 = [&](std::uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); };
  // 0x4D42 comes out as the letters BM. The file is 14 + 40 + 12 + 4 = 70 bytes long and its one
  // pixel starts at 66, after the three masks.
  u16(0x4D42); u32(14 + 40 + 12 + 4); u32(0); u32(14 + 40 + 12);  // file header
  u32(40); u32(1); u32(1); u16(1); u16(32); u32(3); u32(4); u32(0); u32(0); u32(0); u32(0);  // 1x1, BI_BITFIELDS
  // Scaling a 32-bit field to 8 bits means multiplying up to 0xFFFFFFFF by 255, which does not fit
  // in 32 bits. The masks overlap on purpose: a single pixel of all ones then fills every channel.
  u32(0xFFFFFFFF); u32(0xFFFFFFFF); u32(0x0000FFFF);  // red, green, blue masks
  u32(0xFFFFFFFF);  // the one pixel: every field full
  const Image image = Load(kImageBmp, dir_.Write("wide.bmp", bytes));
  ASSERT_EQ(image.pixels.size(), 1u);
  EXPECT_EQ(image.pixels[0], rgbpixel(255, 255, 255));
}

// A 6x4 RLE8 bitmap by hand: a delta, an absolute run, an early end.
TEST_F(ImageTest, BmpRleDeltaAbsoluteAndEarlyEnd) {
  BmpPicture p{6, 4, {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}}, std::vector<std::uint8_t>(24, 0), {}};
  // The writer supplies valid headers and the palette; its own pixel codes are cut off below and
  // replaced by hand-made ones.
  auto bytes = WriteBmp(p, {8, BmpSpec::Coding::kRle8, 40, false, {}});
  // Bytes 10 to 13 hold the offset of the pixel data; for so small a header and palette the low
  // two are enough.
  const std::size_t pixels_at = bytes[10] | bytes[11] << 8;
  bytes.resize(pixels_at);
  // Traced from the bottom row, 3: red at columns 0 and 1 leaves the position at column 2. The
  // delta moves it to column 3 of row 2, where blue, green and red fill columns 3 to 5. The end of
  // row goes on to row 1, and the end of bitmap leaves rows 1 and 0 untouched.
  const std::uint8_t codes[] = {
      2, 1,           // bottom row: two red
      0, 2, 1, 1,     // delta: one right, one up
      0, 3, 3, 2, 1, 0,  // absolute: blue green red, padded to an even count
      0, 0,           // end of row
      0, 1,           // end of bitmap: the rest keeps colour 0
  };
  bytes.insert(bytes.end(), std::begin(codes), std::end(codes));
  const Image image = Load(kImageBmp, dir_.Write("rle.bmp", bytes));
  const Pixel k = 0;
  const Pixel r = rgbpixel(255, 0, 0);
  const Pixel g = rgbpixel(0, 255, 0);
  const Pixel b = rgbpixel(0, 0, 255);
  // Decoded pictures are top-down, so the first codes in the file appear in the last row here. The
  // pixels skipped by the delta count as colour 0.
  const std::vector<std::uint16_t> want = {
      static_cast<std::uint16_t>(k), 0, 0, 0, 0, 0,  // row 0 (top)
      0, 0, 0, 0, 0, 0,
      0, 0, 0, static_cast<std::uint16_t>(b), static_cast<std::uint16_t>(g), static_cast<std::uint16_t>(r),
      static_cast<std::uint16_t>(r), static_cast<std::uint16_t>(r), 0, 0, 0, 0,  // bottom row
  };
  EXPECT_EQ(image.pixels, want);
}

TEST_F(ImageTest, TruncatedBmpFilesGiveFalse) {
  using C = BmpSpec::Coding;
  for (const BmpSpec spec : {BmpSpec{24, C::kRgb, 40, false, {}}, BmpSpec{8, C::kRgb, 40, false, {}},
                             BmpSpec{4, C::kRle4, 40, false, {}}, BmpSpec{8, C::kRle8, 124, false, {}},
                             BmpSpec{4, C::kRgb, 12, false, {}}}) {
    const auto bytes = WriteBmp(TestPicture(16), spec);
    // Every cut short of the last row's own bytes (its padding may go); for
    // RLE every cut short of the end-of-bitmap code, even one that leaves
    // every row complete.
    const std::size_t complete = spec.coding == C::kRgb ? bytes.size() - 3 : bytes.size();
    for (std::size_t cut = 0; cut < complete; ++cut) {
      std::vector<std::uint8_t> part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
      Image decoded;
      ASSERT_FALSE(DecodeBmp(part, PixelFormat::kRgb565, decoded)) << spec.bits << "-bit cut at " << cut;
    }
  }
}

// Patches one little-endian field of a good BMP.
std::vector<std::uint8_t> Patched(std::vector<std::uint8_t> bytes, std::size_t at, std::uint32_t value, int size) {
  // Works on its own copy, so the caller's good file stays as it was. The low byte goes first:
  // 16384 in 4 bytes is 00 40 00 00. The vector must reach at least to at + size.
  for (int i = 0; i < size; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
  return bytes;
}

TEST_F(ImageTest, CorruptBmpHeadersGiveFalse) {
  const auto good = WriteBmp(TestPicture(16), {8, BmpSpec::Coding::kRgb, 40, false, {}});
  struct Corruption {
    const char* name;
    std::size_t at;
    std::uint32_t value;
    int size;
  };
  const Corruption cases[] = {
      {"magic", 1, 'X', 1},
      {"width 0", 18, 0, 4},
      {"width negative", 18, 0xFFFFFFF0u, 4},
      {"width huge", 18, 1u << 30, 4},
      {"height 0", 22, 0, 4},
      {"height INT_MIN", 22, 0x80000000u, 4},
      {"16384 squared", 18, 16384, 4},  // with height patched below: too many pixels for the data
      {"bits 7", 28, 7, 2},
      {"compression 9", 30, 9, 4},
      {"RLE4 at 8 bits", 30, 2, 4},
      {"info size 20", 14, 20, 4},
      {"info size 44", 14, 44, 4},
      {"info size 100", 14, 100, 4},
      {"planes 0", 26, 0, 2},
      {"planes 2", 26, 2, 2},
      {"info size past the file", 14, 100000, 4},
      {"colours used past the file", 46, 256, 4},
      {"pixels past the file", 10, 100000, 4},
  };
  for (const Corruption& c : cases) {
    auto bytes = Patched(good, c.at, c.value, c.size);
    if (std::string_view(c.name) == "16384 squared") bytes = Patched(bytes, 22, 16384, 4);
    if (std::string_view(c.name) == "colours used past the file") bytes.resize(14 + 40 + 16 * 4 + 10);
    Image decoded;
    EXPECT_FALSE(DecodeBmp(bytes, PixelFormat::kRgb565, decoded)) << c.name;
  }
  Image decoded;
  EXPECT_TRUE(DecodeBmp(good, PixelFormat::kRgb565, decoded));
  const auto core = WriteBmp(TestPicture(16), {4, BmpSpec::Coding::kRgb, 12, false, {}});
  EXPECT_TRUE(DecodeBmp(core, PixelFormat::kRgb565, decoded));
  EXPECT_FALSE(DecodeBmp(Patched(core, 22, 2, 2), PixelFormat::kRgb565, decoded)) << "core header, planes 2";
}

// A GIF written with giflib's encoder: `interlace` stores the rows in the
// four passes; a local table (if any) differs from the global one.
std::filesystem::path WriteGif(const TempDir& dir, const char* name, int width, int height, bool interlace,
                               bool local_table, bool with_extension) {
  std::vector<GifColorType> global(16);
  std::vector<GifColorType> local(16);
  for (int i = 0; i < 16; ++i) {
    // The global table runs from green towards red without blue, the local one has no red at all,
    // so a decoder using the wrong table gives wrong pixels.
    global[i] = {static_cast<GifByteType>(i * 16), static_cast<GifByteType>(255 - i * 16), 0};
    local[i] = {0, static_cast<GifByteType>(i * 8), static_cast<GifByteType>(i * 16)};
  }
  // giflib makes its own copies of the maps it is given, so these two stay ours and are freed at
  // the end.
  ColorMapObject* global_map = GifMakeMapObject(16, global.data());
  ColorMapObject* local_map = GifMakeMapObject(16, local.data());
  const auto path = dir.path() / name;
  int error = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  EXPECT_NE(gif, nullptr);
  // Selects GIF89a, which the extension below belongs to. It has to come before the screen
  // descriptor, because that call writes the version.
  EGifSetGifVersion(gif, true);
  // The logical screen is 5 larger each way and the image sits at (2, 3) in it, so a loader that
  // returned the screen instead of the image would fail the size checks.
  EGifPutScreenDesc(gif, width + 5, height + 5, 8, 0, global_map);
  if (with_extension) {
    const GifByteType control[4] = {0, 10, 0, 0};  // a graphic control block: 0.1 s delay
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control);
  }
  EGifPutImageDesc(gif, 2, 3, width, height, interlace, local_table ? local_map : nullptr);
  std::vector<GifPixelType> row(static_cast<std::size_t>(width));
  auto put_row = [&](int y) {
    // Each row is the one above shifted by 3, so a row put in the wrong place shows in its pixels.
    for (int x = 0; x < width; ++x) row[x] = static_cast<GifPixelType>((x + 3 * y) % 16);
    EGifPutLine(gif, row.data(), width);
  };
  if (interlace) {
    // giflib writes lines in the order they come, so the passes are made here. For 19 rows they
    // are 0, 8, 16, then 4, 12, then 2, 6, 10, 14, 18, then the odd rows.
    for (auto [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}}) {
      for (int y = start; y < height; y += step) put_row(y);
    }
  } else {
    for (int y = 0; y < height; ++y) put_row(y);
  }
  EGifCloseFile(gif, &error);
  GifFreeMapObject(global_map);
  GifFreeMapObject(local_map);
  return path;
}

TEST_F(ImageTest, GifRowsColourTablesAndInterlace) {
  for (const bool interlace : {false, true}) {
    for (const bool local_table : {false, true}) {
      // The last argument ties the extension to interlacing, so files with and without a graphic
      // control block are both read.
      const auto path = WriteGif(dir_, "pic.gif", 11, 19, interlace, local_table, interlace);
      const Image image = Load(kImageGif, path);
      ASSERT_EQ(image.width, 11);
      ASSERT_EQ(image.height, 19);
      for (int y = 0; y < 19; ++y) {
        for (int x = 0; x < 11; ++x) {
          const int i = (x + 3 * y) % 16;
          // The same formulas WriteGif uses for its two tables, so a change there has to be made
          // here too.
          const Pixel want = local_table ? rgbpixel(0, i * 8, i * 16) : rgbpixel(i * 16, 255 - i * 16, 0);
          ASSERT_EQ(image.pixels[y * 11 + x], want) << interlace << local_table << " at " << x << "," << y;
        }
      }
    }
  }
}

TEST_F(ImageTest, TruncatedAndCorruptGifsGiveFalse) {
  // The loop stops two bytes before the full length because a GIF ends with an empty block and the
  // trailer; each cut therefore loses at least one byte of picture data.
  const auto bytes = ReadBytes(WriteGif(dir_, "pic.gif", 40, 30, true, false, true));
  // Every cut before the image's last data block ends.
  for (std::size_t cut = 0; cut + 2 < bytes.size(); ++cut) {
    std::vector<std::uint8_t> part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
    Image decoded;
    ASSERT_FALSE(DecodeGif(part, PixelFormat::kRgb565, decoded)) << "cut at " << cut;
  }
  Image decoded;
  EXPECT_TRUE(DecodeGif(bytes, PixelFormat::kRgb565, decoded));
  // 6 bytes of signature and 7 of screen descriptor make 13, and 16 colours of 3 bytes make 48.
  // The file is well formed up to there but holds no image.
  std::vector<std::uint8_t> no_image(bytes.begin(), bytes.begin() + 13 + 48);  // header, screen, global table
  no_image.push_back(0x3B);                                                  // the trailer at once
  EXPECT_FALSE(DecodeGif(no_image, PixelFormat::kRgb565, decoded));
  std::vector<std::uint8_t> garbage = bytes;
  // Spoils only the first letter of the signature; all that follows is still the good file.
  garbage[0] = 'J';
  EXPECT_FALSE(DecodeGif(garbage, PixelFormat::kRgb565, decoded));
}

TEST_F(ImageTest, InterlacedGifFromImageMagickMatchesItsPng) {
  if (!HaveTool("convert")) GTEST_SKIP() << "ImageMagick's convert is not installed";
  const auto gif = dir_.path() / "im.gif";
  const auto png = dir_.path() / "im.png";
  ASSERT_TRUE(RunQuiet("convert -size 37x29 gradient:yellow-navy -colors 64 -interlace GIF " + gif.string()));
  // The PNG is made from the finished GIF, not from the gradient again, because reducing to 64
  // colours has already changed the picture.
  ASSERT_TRUE(RunQuiet("convert " + gif.string() + " " + png.string()));
  const auto expected = ReadPng(png);
  ASSERT_TRUE(expected);
  const Image image = Load(kImageGif, gif);
  std::vector<std::uint16_t> want;
  for (std::size_t i = 0; i < expected->rgb.size(); i += 3) {
    // The PNG holds 8 bits a channel; rgbpixel brings them to the screen's format so that whole
    // pixel vectors can be compared.
    want.push_back(static_cast<std::uint16_t>(rgbpixel(expected->rgb[i], expected->rgb[i + 1], expected->rgb[i + 2])));
  }
  EXPECT_EQ(image.width, 37);
  EXPECT_EQ(image.pixels, want);
}

TEST_F(ImageTest, RleBmpFromImageMagickMatchesItsPng) {
  if (!HaveTool("convert")) GTEST_SKIP() << "ImageMagick's convert is not installed";
  const auto bmp = dir_.path() / "im.bmp";
  const auto png = dir_.path() / "im.png";
  ASSERT_TRUE(RunQuiet("convert -size 45x33 gradient:white-maroon -colors 100 -type Palette -compress RLE BMP3:" +
                  bmp.string()));
  ASSERT_TRUE(RunQuiet("convert " + bmp.string() + " " + png.string()));
  const auto bytes = ReadBytes(bmp);
  // The compression field takes bytes 30 to 33, so the file must have 34 before byte 30 is read.
  ASSERT_GE(bytes.size(), 34u);
  // 1 means RLE8. Had convert written plain pixels, the comparison could still pass without the
  // RLE decoder running at all.
  EXPECT_EQ(bytes[30], 1) << "ImageMagick did not write RLE8";
  const auto expected = ReadPng(png);
  ASSERT_TRUE(expected);
  const Image image = Load(kImageBmp, bmp);
  ASSERT_EQ(image.width, 45);
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    ASSERT_EQ(image.pixels[i], rgbpixel(expected->rgb[3 * i], expected->rgb[3 * i + 1], expected->rgb[3 * i + 2]))
        << i;
  }
}

// djpeg's own decoding: a binary PPM (P6), or PGM (P5) for greyscale, as RGB.
std::optional<RgbPicture> Djpeg(const std::filesystem::path& jpeg, const TempDir& dir) {
  const auto ppm = dir.path() / "djpeg.ppm";
  if (!RunQuiet("djpeg -pnm -outfile " + ppm.string() + " " + jpeg.string())) return std::nullopt;
  std::ifstream in(ppm, std::ios::binary);
  std::string magic;
  int width = 0;
  int height = 0;
  int maxval = 0;
  in >> magic >> width >> height >> maxval;
  // Exactly one white space byte separates the header from the samples. Skipping more would lose
  // samples whose value happens to be a space or a newline, such as 0x20 or 0x0A.
  in.get();
  if ((magic != "P6" && magic != "P5") || maxval != 255) return std::nullopt;
  const std::size_t channels = magic == "P6" ? 3 : 1;
  std::vector<std::uint8_t> samples(static_cast<std::size_t>(width) * height * channels);
  in.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size()));
  RgbPicture picture{width, height, {}};
  // A grey sample goes in three times and a colour sample once, so rgb has width * height * 3
  // bytes either way.
  for (std::uint8_t v : samples) picture.rgb.insert(picture.rgb.end(), channels == 3 ? 1 : 3, v);
  return picture;
}

TEST_F(ImageTest, JpegsMatchDjpegPixelForPixel) {
  if (!HaveTool("convert") || !HaveTool("djpeg")) GTEST_SKIP() << "convert or djpeg is not installed";
  // The kinds take different paths in a JPEG decoder: a single pass, several scans, one component
  // instead of three, and chroma at full resolution.
  const struct {
    const char* name;
    const char* options;
  } kinds[] = {
      {"baseline", "-quality 85"},
      {"progressive", "-quality 70 -interlace Plane"},
      {"greyscale", "-colorspace Gray -quality 90"},
      {"no subsampling", "-sampling-factor 1x1 -quality 95"},
  };
  for (const auto& kind : kinds) {
    for (const int depth : {kDepthRgb555, kDepthRgb565}) {
      OpenScreen(depth);
      const auto jpeg = dir_.path() / "pic.jpg";
      ASSERT_TRUE(RunQuiet(std::string("convert -size 50x35 gradient:red-blue ") + kind.options + " " + jpeg.string()))
          << kind.name;
      const auto expected = Djpeg(jpeg, dir_);
      ASSERT_TRUE(expected) << kind.name;
      const Image image = Load(kImageJpeg, jpeg);
      ASSERT_EQ(image.width, 50) << kind.name;
      ASSERT_EQ(image.height, 35) << kind.name;
      // Checked before the loop, which reads three bytes of rgb for each decoded pixel.
      ASSERT_EQ(expected->rgb.size(), image.pixels.size() * 3);
      for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        const std::uint8_t* rgb = expected->rgb.data() + 3 * i;
        // There is no tolerance, so the decoder has to use the same inverse transform, upsampling
        // and colour conversion as djpeg does by default; a faster but less exact setting in
        // DecodeJpeg would show up here.
        ASSERT_EQ(image.pixels[i], rgbpixel(rgb[0], rgb[1], rgb[2])) << kind.name << " pixel " << i;
      }
    }
  }
}

TEST_F(ImageTest, TruncatedAndCorruptJpegsGiveFalse) {
  if (!HaveTool("convert")) GTEST_SKIP() << "ImageMagick's convert is not installed";
  for (const char* options : {"-quality 80", "-interlace Plane"}) {
    const auto jpeg = dir_.path() / "pic.jpg";
    ASSERT_TRUE(RunQuiet(std::string("convert -size 64x48 gradient:green-white ") + options + " " + jpeg.string()));
    const auto bytes = ReadBytes(jpeg);
    Image decoded;
    // The whole file must decode first, otherwise the refusals below would prove nothing.
    ASSERT_TRUE(DecodeJpeg(bytes, PixelFormat::kRgb565, decoded));
    // The end-of-image marker is the last two bytes; every cut before them is refused.
    for (std::size_t cut = 0; cut + 2 < bytes.size(); cut += 7) {
      std::vector<std::uint8_t> part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
      // On a premature end libjpeg itself only warns and makes up an end marker. A decoder that
      // caught nothing but fatal errors would return a partly decoded picture as a success.
      ASSERT_FALSE(DecodeJpeg(part, PixelFormat::kRgb565, decoded)) << options << " cut at " << cut;
    }
    // A frame header (SOF0 or SOF2: FF C0/C2, length, precision, height, width) with height 0.
    std::vector<std::uint8_t> empty_frame = bytes;
    // Starts after the two-byte start-of-image marker. The bound of sof + 9 in the search keeps
    // the whole height and width inside the buffer when they are patched below.
    std::size_t sof = 2;
    while (sof + 9 < bytes.size() && !(bytes[sof] == 0xFF && (bytes[sof + 1] == 0xC0 || bytes[sof + 1] == 0xC2))) ++sof;
    ASSERT_LT(sof + 9, bytes.size());
    // From the FF, byte 4 is the precision, 5 and 6 the height, 7 and 8 the width, high byte
    // first.
    empty_frame[sof + 5] = 0;
    empty_frame[sof + 6] = 0;
    EXPECT_FALSE(DecodeJpeg(empty_frame, PixelFormat::kRgb565, decoded));
    std::vector<std::uint8_t> too_wide = bytes;
    too_wide[sof + 7] = 0xFF;  // 65535 x 48: beyond kMaxImageSide
    too_wide[sof + 8] = 0xFF;
    EXPECT_FALSE(DecodeJpeg(too_wide, PixelFormat::kRgb565, decoded));
  }
  Image decoded;
  std::vector<std::uint8_t> noise(5000);
  // A fixed formula gives the same bytes on each run. They begin 0x00, 0xDD, so there is not even
  // a start-of-image marker.
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<std::uint8_t>(i * 7919 >> 3);
  EXPECT_FALSE(DecodeJpeg(noise, PixelFormat::kRgb565, decoded));
  EXPECT_FALSE(DecodeJpeg({}, PixelFormat::kRgb565, decoded));
}

// A 16x16 grey progressive JPEG from libjpeg's own scan script.
std::vector<std::uint8_t> ProgressiveGreyJpeg() {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  // libjpeg needs its error manager in place before jpeg_create_compress, since that call can
  // already report errors. The standard manager ends the process on a fatal error.
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // With a null buffer and size 0, libjpeg allocates the memory and enlarges it as needed. The
  // caller has to free it; destroying the compressor does not.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = 16;
  info.image_height = 16;
  info.input_components = 1;
  info.in_color_space = JCS_GRAYSCALE;
  // The defaults depend on the input colour space, so that is set before, and the progressive
  // script comes after because it replaces part of these defaults.
  jpeg_set_defaults(&info);
  jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  std::vector<JSAMPLE> row(16);
  while (info.next_scanline < info.image_height) {
    // Sums past 255 wrap: the last pixel of the last row is 240 + 75 = 315, stored as 59. The jump
    // adds detail, and any 8-bit values will do.
    for (unsigned x = 0; x < 16; ++x) row[x] = static_cast<JSAMPLE>(x * 16 + info.next_scanline * 5);
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  // buffer and size are final only after jpeg_finish_compress, and the bytes are copied out before
  // the buffer is freed.
  std::vector<std::uint8_t> bytes(buffer, buffer + size);
  jpeg_destroy_compress(&info);
  std::free(buffer);
  return bytes;
}

// Where each scan (its FF DA marker) starts. Marker segments are skipped by
// their length; inside the entropy-coded data after a scan header, FF is
// followed by 00 (a stuffed byte) or D0-D7 (a restart), else a marker begins.
std::vector<std::size_t> ScanStarts(const std::vector<std::uint8_t>& b) {
  std::vector<std::size_t> starts;
  std::size_t at = 2;  // after SOI
  // Ends at the end-of-image marker, at bytes that are no marker, or when fewer than the four
  // bytes of marker and length remain.
  while (at + 4 <= b.size() && b[at] == 0xFF && b[at + 1] != 0xD9) {
    const bool scan = b[at + 1] == 0xDA;
    if (scan) starts.push_back(at);
    // The length counts its own two bytes but not the marker's, hence the extra 2: a scan header
    // with length 00 08 moves on by 10.
    at += 2 + (std::size_t{b[at + 2]} << 8 | b[at + 3]);
    // Only a scan header is followed by coded data; after other segments the next marker comes at
    // once.
    if (!scan) continue;
    while (at + 1 < b.size() && !(b[at] == 0xFF && b[at + 1] != 0 && (b[at + 1] < 0xD0 || b[at + 1] > 0xD7))) ++at;
  }
  return starts;
}

TEST_F(ImageTest, JpegWithMoreScansThanAllowedIsRefused) {
  const auto jpeg = ProgressiveGreyJpeg();
  const auto starts = ScanStarts(jpeg);
  ASSERT_GT(starts.size(), 1u);
  // with_scans cuts off the last two bytes and puts them back after the added scans, so they must
  // be the end marker.
  ASSERT_TRUE(jpeg[jpeg.size() - 2] == 0xFF && jpeg.back() == 0xD9);
  // The last scan (a refinement of the AC bands) repeated before the end:
  // libjpeg only warns of a repeated scan, so the count alone decides.
  const std::vector<std::uint8_t> last_scan(jpeg.begin() + static_cast<std::ptrdiff_t>(starts.back()), jpeg.end() - 2);
  // Builds a file with the given number of scans. It can only add: if the original had 6 and 10
  // were asked for, four copies would follow, but a number below the original count would leave
  // the file as it is.
  auto with_scans = [&](std::size_t scans) {
    std::vector<std::uint8_t> bytes(jpeg.begin(), jpeg.end() - 2);
    for (std::size_t n = starts.size(); n < scans; ++n) bytes.insert(bytes.end(), last_scan.begin(), last_scan.end());
    bytes.insert(bytes.end(), {0xFF, 0xD9});
    return bytes;
  };
  const auto most = with_scans(kMaxJpegScans);
  // Counts the scans in the built file again, so that the limit is tested with exactly
  // kMaxJpegScans and not with a miscounted file.
  ASSERT_EQ(ScanStarts(most).size(), std::size_t{kMaxJpegScans});
  Image decoded;
  EXPECT_TRUE(DecodeJpeg(most, PixelFormat::kRgb565, decoded));
  EXPECT_EQ(decoded.width, 16);
  // One scan more, made in the same way, must be refused; with the success above this pins the
  // limit from both sides.
  EXPECT_FALSE(DecodeJpeg(with_scans(kMaxJpegScans + 1), PixelFormat::kRgb565, decoded));
}

TEST_F(ImageTest, LoadImageFindsDosNamesAndRefusesWhatItCannotRead) {
  const auto bytes = WriteBmp(TestPicture(4), {8, BmpSpec::Coding::kRgb, 40, false, {}});
  dir_.Write("!.BMP", bytes);
  Load(kImageBmp, dir_.path() / "!.bmp");                // found without regard to case
  // The type argument alone picks the decoder; neither the extension nor the contents of the file
  // override it.
  Load(kImageGif, dir_.path() / "!.BMP", false);         // the wrong decoder
  Load(4, dir_.path() / "!.BMP", false);                 // no such type
  Load(kImageBmp, dir_.path() / "missing.bmp", false);   // no such file
  dir_.Write("empty.bmp", {});
  Load(kImageBmp, dir_.path() / "empty.bmp", false);
  // A made-up address that is never followed: it shows that loadimage sets the pointer to null on
  // failure, so a caller cannot go on with a stale one.
  Image* image = reinterpret_cast<Image*>(8);
  EXPECT_FALSE(loadimage(kImageBmp, nullptr, image));
  EXPECT_EQ(image, nullptr);
}

}  // namespace
}  // namespace qv::gfx
