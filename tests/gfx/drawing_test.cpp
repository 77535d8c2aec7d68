// The drawing operations pixel for pixel: clipping at every edge, keyed
// drawing, XOR rectangles, keyed blits, the blend, copies and pixel values.
#include <climits>
#include <tuple>

#include "gfx/pixel_format.h"
#include "kit_fixture.h"

namespace qv::gfx {
namespace {

using test::FillScreen;
using test::KitModeTest;
using test::KitTest;
using test::PatternImage;
using test::ScreenAt;
using test::ScreenCopy;

// Each test draws onto known contents and compares the result pixel by pixel with what plain loops
// in the test work out. FillScreen lays down a pattern and hands back a copy of it, the kit call
// draws over it, and ScreenCopy or ScreenAt reads the outcome, so pixels that should stay
// untouched are checked as well. Image operations follow the same pattern with PatternImage and no
// screen. The KitModeTest cases run once per pixel format through the instantiation at the end,
// and take their expected values from GetParam().
struct Spot {
  int x;
  int y;
};

// Places that cut a 7x5 picture at each edge and corner, or put it wholly
// inside or wholly outside the screen.
const Spot kSpots[] = {{10, 20},   {-3, 20},   {636, 20},  {10, -2},     {10, 477},  {-6, -4},
                       {639, 479}, {-7, 100},  {640, 100}, {100, -5},    {100, 480}, {INT_MIN, 0},
                       {0, INT_MAX}, {633, 475}, {0, 0}};

// What the screen must hold after drawing `image` at (x, y) over `before`,
// pixel by pixel; keyed leaves the key pixels out.
std::vector<std::uint16_t> Expected(const std::vector<std::uint16_t>& before, const Image& image, int x, int y,
                                    bool keyed) {
  // Starting from a copy of the old screen means that a stray write outside the picture also shows
  // up as a difference.
  std::vector<std::uint16_t> screen = before;
  for (int row = 0; row < image.height; ++row) {
    for (int col = 0; col < image.width; ++col) {
      // Spots go up to INT_MAX, where adding a row or column would overflow an int; 64 bits keep
      // the sum exact and the clip test below valid.
      const long long sx = static_cast<long long>(x) + col;
      const long long sy = static_cast<long long>(y) + row;
      if (sx < 0 || sx >= kScreenWidth || sy < 0 || sy >= kScreenHeight) continue;
      const std::uint16_t pixel = image.pixels[row * image.width + col];
      // The key is held wider than a pixel, so only its low 16 bits take part, as
      // KeyedDrawingComparesTheLow16BitsOfTheKey demands of the kit.
      if (keyed && pixel == static_cast<std::uint16_t>(image.key)) continue;
      screen[sy * kScreenWidth + sx] = pixel;
    }
  }
  return screen;
}

TEST_F(KitTest, DrawImageIsClippedAtEveryEdge) {
  const Image image = PatternImage(7, 5, 0x1234);
  for (const Spot spot : kSpots) {
    // The screen is filled afresh for each spot, otherwise the picture left by the previous spot
    // would be part of the background.
    const auto before = FillScreen(77);
    drawimage(spot.x, spot.y, &image);
    EXPECT_EQ(ScreenCopy(), Expected(before, image, spot.x, spot.y, false)) << spot.x << "," << spot.y;
  }
}

TEST_F(KitTest, DrawImageKeyedSkipsExactlyTheKeyPixels) {
  Image image = PatternImage(7, 5, 0x4000);
  // Every third pixel becomes the key; the key's neighbours in value stay drawn.
  const std::uint16_t key = 0xBEEF;
  // Indices 0, 3, 6 up to 33 become the key. The width of 7 is no multiple of 3, so the holes
  // shift from row to row: columns 0, 3, 6 in row 0, then 2, 5 in row 1.
  for (std::size_t i = 0; i < image.pixels.size(); i += 3) image.pixels[i] = key;
  // 0xBEEE and 0xBEF0 sit one below and one above the key, and indices 1 and 2 are not among those
  // the loop set.
  image.pixels[1] = key - 1;
  image.pixels[2] = key + 1;
  setcolourkey(&image, key);
  for (const Spot spot : kSpots) {
    const auto before = FillScreen(5);
    drawimagekeyed(spot.x, spot.y, &image);
    EXPECT_EQ(ScreenCopy(), Expected(before, image, spot.x, spot.y, true)) << spot.x << "," << spot.y;
  }
}

TEST_F(KitTest, KeyedDrawingComparesTheLow16BitsOfTheKey) {
  Image image = PatternImage(2, 1, 0);
  image.pixels = {0x0000, 0x1111};
  // Cut to 16 bits this key is 0, so the first pixel is left out and the second is drawn.
  setcolourkey(&image, 0x10000);  // rgbpixel never gives this, but the key is a pixel value
  FillScreen(9);
  drawimagekeyed(0, 0, &image);
  // This tells something only while FillScreen(9) leaves a value other than 0 at (0, 0).
  EXPECT_NE(ScreenAt(0, 0), 0x0000);
  EXPECT_EQ(ScreenAt(1, 0), 0x1111);
}

TEST_F(KitTest, NullImagesDrawNothing) {
  const auto before = FillScreen(3);
  Image* none = nullptr;
  drawimage(0, 0, none);
  drawimagekeyed(0, 0, none);
  EXPECT_EQ(ScreenCopy(), before);
  EXPECT_EQ(cloneimage(none), nullptr);
  // No check follows: freeing a null image merely has to return.
  freeimage(none);
}

struct Bar {
  int x1, y1, x2, y2;
};

TEST_F(KitTest, XorBarFlipsTheInclusiveRectangleClippedAndTwiceRestores) {
  // The second bar ends at 640, one column past the screen; {5, 5, 5, 5} is a single pixel because
  // both corners belong to the bar; the last one covers the whole screen.
  const Bar bars[] = {{10, 10, 20, 15}, {589, 0, 640, 49}, {-5, -5, 3, 2}, {630, 470, 700, 900},
                      {5, 5, 5, 5},     {0, 0, 639, 479}};
  for (const Bar bar : bars) {
    const auto before = FillScreen(11);
    xorbar(bar.x1, bar.y1, bar.x2, bar.y2, 0xFFFFFF);
    for (int y = 0; y < kScreenHeight; ++y) {
      for (int x = 0; x < kScreenWidth; ++x) {
        // Clipping needs no term here, since x and y only run over the screen.
        const bool inside = bar.x1 <= x && x <= bar.x2 && bar.y1 <= y && y <= bar.y2;
        const std::uint16_t was = before[y * kScreenWidth + x];
        // ~ works on an int, so the cast brings the result back to 16 bits: 0x1234 becomes 0xEDCB.
        // The mask 0xFFFFFF has its low 16 bits all set, which is why XOR equals inversion.
        ASSERT_EQ(ScreenAt(x, y), inside ? static_cast<std::uint16_t>(~was) : was) << x << "," << y;
      }
    }
    // XOR with the same mask cancels itself, so the same call must bring back every pixel, also
    // for clipped bars.
    xorbar(bar.x1, bar.y1, bar.x2, bar.y2, 0xFFFFFF);
    EXPECT_EQ(ScreenCopy(), before);
  }
}

TEST_F(KitTest, XorBarWithReversedCornersOrOffScreenIsEmpty) {
  const auto before = FillScreen(12);
  // Reversed in x only, then in y only: corners are not swapped into order, the bar is just empty.
  // The next two end or begin one pixel outside the screen.
  xorbar(20, 10, 10, 20, 0xFFFF);
  xorbar(10, 20, 20, 10, 0xFFFF);
  xorbar(640, 0, 700, 10, 0xFFFF);
  xorbar(-10, -10, -1, -1, 0xFFFF);
  EXPECT_EQ(ScreenCopy(), before);
  // A bar that does draw, with a mask that flips only bits 0 and 8, shows that the mask is applied
  // as given.
  xorbar(0, 0, 0, 0, 0x0101);
  EXPECT_EQ(ScreenAt(0, 0), static_cast<std::uint16_t>(before[0] ^ 0x0101));
}

TEST_F(KitTest, BlitKeyedCopiesIntoTheImageClippedWithoutKeyPixels) {
  Image src = PatternImage(4, 3, 0x100);
  src.pixels[5] = 0x7777;
  setcolourkey(&src, 0x7777);
  // For a 4x3 source on a 10x7 target, {7, 5} leaves 3 columns and 2 rows, {8, 6} leaves 2 columns
  // and 1 row, and {-4, 0} lies just outside.
  for (const Spot spot : {Spot{0, 0}, Spot{-2, -1}, Spot{7, 5}, Spot{8, 6}, Spot{-4, 0}, Spot{3, 2}}) {
    Image dst = PatternImage(10, 7, 0x9000);
    const Image before = dst;
    blitkeyed(&dst, &src, spot.x, spot.y);
    for (int y = 0; y < dst.height; ++y) {
      for (int x = 0; x < dst.width; ++x) {
        const int sx = x - spot.x;
        const int sy = y - spot.y;
        // The old target pixel is the default; it stays where the source does not reach or holds
        // the key.
        std::uint16_t want = before.pixels[y * 10 + x];
        if (sx >= 0 && sx < 4 && sy >= 0 && sy < 3 && src.pixels[sy * 4 + sx] != 0x7777) want = src.pixels[sy * 4 + sx];
        ASSERT_EQ(dst.pixels[y * 10 + x], want) << spot.x << "," << spot.y << " at " << x << "," << y;
      }
    }
  }
}

TEST_F(KitTest, CopyImageOnlyBetweenEqualSizesAndCloneIsExact) {
  Image src = PatternImage(5, 4, 1);
  setcolourkey(&src, 0x1234);
  Image same = PatternImage(5, 4, 99);
  copyimage(&same, &src);
  EXPECT_EQ(same.pixels, src.pixels);
  EXPECT_EQ(same.key, src.key);

  Image wider = PatternImage(6, 4, 99);
  const Image wider_before = wider;
  // One column of difference is enough to refuse the copy, and then the key must stay as it was
  // too.
  copyimage(&wider, &src);
  EXPECT_EQ(wider.pixels, wider_before.pixels);
  EXPECT_EQ(wider.key, wider_before.key);

  Image* clone = cloneimage(&src);
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->width, 5);
  EXPECT_EQ(clone->height, 4);
  EXPECT_EQ(clone->pixels, src.pixels);
  EXPECT_EQ(clone->key, src.key);
  // The clone belongs to the caller. freeimage also clears the pointer it is given, which the next
  // line checks.
  freeimage(clone);
  EXPECT_EQ(clone, nullptr);
}

// The blend of one channel by the table's formula.
unsigned BlendChannel(unsigned a, unsigned b, int alpha) {
  // The low three bits of alpha are dropped, so k runs from 0 to 31 and never reaches 32. At alpha
  // 255, a = 31 and b = 0 give 31 * 31 / 32 = 30, not 31.
  const unsigned k = static_cast<unsigned>(alpha) / 8;
  return (a * k + b * (32 - k)) / 32;
}

TEST_P(KitModeTest, BlendImageFollowsTheFormulaPerChannel) {
  const bool is555 = GetParam() == kDepthRgb555;
  const int red_shift = is555 ? 10 : 11;
  const unsigned green_max = is555 ? 31 : 63;
  Image a = PatternImage(64, 16, 3);
  Image b = PatternImage(64, 16, 40000);
  // In 5:5:5 the top bit belongs to no channel; clearing it keeps the sources to valid pixels.
  for (auto& p : a.pixels) p &= is555 ? 0x7FFF : 0xFFFF;
  for (auto& p : b.pixels) p &= is555 ? 0x7FFF : 0xFFFF;
  // 0 and 7 both give weight 0, which must return b exactly; 8 is the first alpha that lets a in.
  for (int alpha : {0, 7, 8, 100, 128, 200, 255}) {
    Image dst = PatternImage(64, 16, 5);
    blendimage(&dst, &a, alpha, &b);
    for (std::size_t i = 0; i < dst.pixels.size(); ++i) {
      const unsigned pa = a.pixels[i];
      const unsigned pb = b.pixels[i];
      const unsigned r = BlendChannel((pa >> red_shift) & 31, (pb >> red_shift) & 31, alpha);
      const unsigned g = BlendChannel((pa >> 5) & green_max, (pb >> 5) & green_max, alpha);
      const unsigned bl = BlendChannel(pa & 31, pb & 31, alpha);
      ASSERT_EQ(dst.pixels[i], r << red_shift | g << 5 | bl) << "alpha " << alpha << " pixel " << i;
    }
  }
}

TEST_P(KitModeTest, BlendWithHalfWeightAveragesDownAndInPlaceWorks) {
  const Pixel white = rgbpixel(255, 255, 255);
  const Pixel black = rgbpixel(0, 0, 0);
  Image work{1, 1, {static_cast<std::uint16_t>(white)}, 0};
  const Image save{1, 1, {static_cast<std::uint16_t>(black)}, 0};
  // The target is also the first source, so each pixel must be read before it is overwritten.
  blendimage(&work, &work, 128, &save);  // as the translucent pointer does
  // Weight 16 of 32 halves and rounds down: 31 gives 15, and the 6-bit green 63 gives 31.
  const Pixel half = GetParam() == kDepthRgb555 ? (15u << 10 | 15u << 5 | 15u) : (15u << 11 | 31u << 5 | 15u);
  EXPECT_EQ(work.pixels[0], half);
}

TEST_F(KitTest, BlendOfDifferentSizesLeavesTheTargetAlone) {
  const Image a = PatternImage(4, 4, 1);
  const Image b = PatternImage(4, 3, 2);
  Image dst = PatternImage(4, 4, 3);
  const Image before = dst;
  // The target and the first source agree in size; the shorter second source alone must stop the
  // blend.
  blendimage(&dst, &a, 128, &b);
  EXPECT_EQ(dst.pixels, before.pixels);
}

struct RgbCase {
  int r, g, b;
  Pixel rgb555, rgb565;
};

TEST_P(KitModeTest, RgbPixelFollowsTheFormulas) {
  // 7, 3, 7 lies just below the lowest step of each channel. 8, 4, 8 reaches it, except that green
  // 4 is still 0 in 5:5:5. 300 and -5 are clamped to 255 and 0 rather than wrapped.
  const RgbCase cases[] = {
      {0, 0, 0, 0x0000, 0x0000},       {255, 255, 255, 0x7FFF, 0xFFFF}, {255, 0, 0, 0x7C00, 0xF800},
      {0, 255, 0, 0x03E0, 0x07E0},     {0, 0, 255, 0x001F, 0x001F},     {7, 3, 7, 0x0000, 0x0000},
      {8, 4, 8, 0x0401, 0x0821},       {128, 128, 128, 0x4210, 0x8410}, {300, -5, 256, 0x7C1F, 0xF81F},
  };
  for (const RgbCase& c : cases) {
    EXPECT_EQ(rgbpixel(c.r, c.g, c.b), GetParam() == kDepthRgb555 ? c.rgb555 : c.rgb565)
        << c.r << "," << c.g << "," << c.b;
  }
}

TEST_P(KitModeTest, PixelRgbWidensByBitReplicationAndRoundTrips) {
  const Pixel top = GetParam() == kDepthRgb555 ? 0x7FFF : 0xFFFF;
  // Pixel has to be wider than 16 bits here: a 16-bit v would wrap at 0xFFFF and the loop would
  // not end.
  for (Pixel v = 0; v <= top; ++v) {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    pixelrgb(v, r, g, b);
    ASSERT_EQ(rgbpixel(r, g, b), v);
  }
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  pixelrgb(top, r, g, b);
  EXPECT_EQ(std::tie(r, g, b), std::make_tuple(255, 255, 255));
  pixelrgb(1u << 5, r, g, b);  // the lowest green step
  // Replication of the lowest step: 5 bits give 1 << 3 = 8, 6 bits give 1 << 2 = 4, and the copied
  // top bits are still 0.
  EXPECT_EQ(g, GetParam() == kDepthRgb555 ? 8 : 4);
}

TEST(PixelFormat, XrgbTableMatchesPixelToRgb) {
  // Every 16-bit value goes in, including those with bit 15 set, which 5:5:5 must ignore: 0xFFFF
  // is white in both formats.
  std::vector<std::uint16_t> all(65536);
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::uint16_t>(i);
  for (PixelFormat format : {PixelFormat::kRgb555, PixelFormat::kRgb565}) {
    std::vector<std::uint32_t> out(all.size());
    ToXrgb8888(format, all, out);
    EXPECT_EQ(out[0xFFFF], 0xFFFFFFu);
    EXPECT_EQ(out[0x07E0], format == PixelFormat::kRgb565 ? 0x00FF00u : 0x08FF00u);  // 6-bit green 63 is 255
    for (std::size_t i = 0; i < all.size(); ++i) {
      std::uint8_t r = 0;
      std::uint8_t g = 0;
      std::uint8_t b = 0;
      PixelToRgb(format, all[i], r, g, b);
      ASSERT_EQ(out[i], std::uint32_t{r} << 16 | std::uint32_t{g} << 8 | b);
    }
  }
}

// Without this line the TEST_P cases above would have no parameter to run with.
INSTANTIATE_TEST_SUITE_P(BothModes, KitModeTest, ::testing::Values(kDepthRgb555, kDepthRgb565));

}  // namespace
}  // namespace qv::gfx
