// The bitmap font: reading exactly 4096 bytes, the run-time errors, and
// drawtext's ink pixels clipped one by one.
#include "gfx/font.h"

#include <climits>

#include "kit_fixture.h"
#include "platform/runtime_error.h"

namespace qv::gfx {
namespace {

using test::FillScreen;
using test::KitTest;
using test::ScreenAt;
using test::ScreenCopy;
using test::TempDir;

// 256 glyphs that all differ: row r of glyph n is (n*37 + r*11) & 0xFF,
// except glyph 32, which is empty as a space is.
std::vector<std::uint8_t> TestFontBytes() {
  // kFontBytes is 4096: 256 glyphs of 16 rows, one byte a row.
  std::vector<std::uint8_t> bytes(kFontBytes);
  for (int n = 0; n < 256; ++n) {
    for (int r = 0; r < 16; ++r) bytes[n * 16 + r] = n == 32 ? 0 : static_cast<std::uint8_t>(n * 37 + r * 11);
  }
  return bytes;
}

// The screen after drawing `text` at (x, y) over `before`, pixel by pixel.
std::vector<std::uint16_t> Expected(std::vector<std::uint16_t> screen, const std::vector<std::uint8_t>& font,
                                    long long x, long long y, std::string_view text, std::uint16_t colour) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    for (int r = 0; r < 16; ++r) {
      // char may be signed, so the cast comes before the index: \x94 would otherwise be -108 and
      // read before the table.
      const std::uint8_t bits = font[static_cast<std::uint8_t>(text[i]) * 16 + r];
      for (int k = 0; k < 8; ++k) {
        // Text may start near INT_MAX, so the position is worked out in 64 bits; each character
        // takes 8 columns.
        const long long px = x + 8 * static_cast<long long>(i) + k;
        const long long py = y + r;
        // Bit 7 is the leftmost pixel of a row. Clear bits are skipped, so the background shows
        // through.
        if (!(bits & (0x80 >> k)) || px < 0 || px >= kScreenWidth || py < 0 || py >= kScreenHeight) continue;
        screen[py * kScreenWidth + px] = colour;
      }
    }
  }
  return screen;
}

// Gives every test an open font read from a file of known bytes, with the same bytes in bytes_ to
// compute expected pixels from. The base class sets up first and tears down last, so the font is
// opened and closed while the kit is up.
class FontTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    bytes_ = TestFontBytes();
    path_ = dir_.Write("font1.bin", bytes_);
    font_ = openfont(path_.string());
    ASSERT_NE(font_, nullptr);
  }
  void TearDown() override {
    closefont(font_);
    KitTest::TearDown();
  }
  TempDir dir_;
  std::vector<std::uint8_t> bytes_;
  std::filesystem::path path_;
  fixedfont* font_ = nullptr;
};

TEST_F(FontTest, OpenFontHoldsTheFirst4096Bytes) {
  EXPECT_TRUE(std::equal(bytes_.begin(), bytes_.end(), font_->glyphs().begin()));
}

struct TextCase {
  long long x, y;
  std::string_view text;
};

TEST_F(FontTest, DrawTextWritesExactlyTheInkPixelsClippedOneByOne) {
  using namespace std::string_view_literals;
  // The sv suffix keeps the text with \x00 at its full six characters. "corner" at (-20, -15)
  // loses its first two cells, has the third cut at the left edge, and shows only glyph row 15.
  // "far right" passes INT_MAX inside its first cell, at column 5.
  const TextCase cases[] = {
      {157, 216, "QuEnVoRa bet\x94lt\x82se"sv},
      {-3, 10, "left edge"sv},
      {620, 100, "past the right edge"sv},  // cut at the edge, nothing wraps to the next row
      {10, -9, "top"sv},
      {10, 470, "bottom"sv},
      {-20, -15, "corner"sv},
      {0, 0, "\r\n\t\x00\x01\xff"sv},  // control codes are glyphs too
      {INT_MAX - 4, 0, "far right"sv},
      {INT_MIN, INT_MIN, "far away"sv},
      {-8LL * 100, 50, std::string_view("x", 1)},
  };
  for (const TextCase& c : cases) {
    // The seed is summed in long long, as two INT_MIN coordinates would overflow an int.
    const auto before = FillScreen(static_cast<std::uint16_t>(c.x + c.y));
    drawtext(font_, static_cast<std::int32_t>(c.x), static_cast<std::int32_t>(c.y), c.text, 0xF00F);
    ASSERT_EQ(ScreenCopy(), Expected(before, bytes_, c.x, c.y, c.text, 0xF00F)) << c.text;
  }
}

TEST_F(FontTest, EmptyTextAndSpacesLeaveTheScreenAlone) {
  const auto before = FillScreen(1);
  drawtext(font_, 100, 100, "", 0xFFFF);
  drawtext(font_, 100, 100, "    ", 0xFFFF);
  EXPECT_EQ(ScreenCopy(), before);
  // A space moves the next cell 8 pixels on.
  drawtext(font_, 100, 100, " A", 0xFFFF);
  // The space takes the cell at 100 without drawing, so only an A at 108 is expected.
  EXPECT_EQ(ScreenCopy(), Expected(before, bytes_, 108, 100, "A", 0xFFFF));
}

TEST_F(FontTest, DrawingTwiceEqualsDrawingOnce) {
  FillScreen(2);
  drawtext(font_, 33, 44, "Oldal: 1/1", 0x1234);
  const auto once = ScreenCopy();
  // Ink is stored, not combined with what lies below, so a second pass must change nothing.
  drawtext(font_, 33, 44, "Oldal: 1/1", 0x1234);
  EXPECT_EQ(ScreenCopy(), once);
}

TEST_F(FontTest, ColourIsStoredWithoutConversion) {
  // Only the low 16 bits of the colour reach the screen: 0x12345 is stored as 0x2345.
  drawtext(font_, 0, 0, "\xff", 0x12345);  // glyph 255 row 0: bit 7 set
  EXPECT_EQ(ScreenAt(0, 0), 0x2345);
}

TEST_F(FontTest, LongerFilesUseOnlyTheFirst4096Bytes) {
  std::vector<std::uint8_t> longer = bytes_;
  longer.push_back(0xAA);
  // The first glyph is changed to rows of 0x81, so this font cannot be mistaken for the one the
  // fixture has open.
  std::fill(longer.begin(), longer.begin() + 16, std::uint8_t{0x81});
  fixedfont* font = openfont(dir_.Write("LONGER.BIN", longer).string());
  EXPECT_TRUE(std::equal(longer.begin(), longer.begin() + kFontBytes, font->glyphs().begin()));
  closefont(font);
  EXPECT_EQ(font, nullptr);
}

TEST_F(FontTest, NamesAreFoundWithoutRegardToCase) {
  // The fixture wrote font1.bin in lower case, so opening this name needs a search that ignores
  // case.
  fixedfont* font = openfont((dir_.path() / "FONT1.BIN").string());
  EXPECT_TRUE(std::equal(bytes_.begin(), bytes_.end(), font->glyphs().begin()));
  closefont(font);
}

// Returns the code of the run-time error that openfont throws, or 0 if the font opened, in which
// case it is closed again.
int StopCode(const std::string& name) {
  try {
    fixedfont* font = openfont(name);
    closefont(font);
  } catch (const platform::RuntimeError& e) {
    return e.code();
  }
  return 0;
}

TEST_F(FontTest, MissingOrShortFilesStopTheProgram) {
  EXPECT_EQ(StopCode((dir_.path() / "missing.bin").string()), 2);
  // 4095 bytes, one too few, is the nearest miss to a valid font.
  const std::vector<std::uint8_t> short_font(bytes_.begin(), bytes_.end() - 1);
  EXPECT_EQ(StopCode(dir_.Write("short.bin", short_font).string()), platform::kErrorShortRead);
  EXPECT_EQ(StopCode(dir_.Write("empty.bin", {}).string()), platform::kErrorShortRead);
}

}  // namespace
}  // namespace qv::gfx
