// The software pointer: what showing draws, what hiding puts back, what the
// painter is given, and shape changes while the pointer is shown.
#include <algorithm>

#include "kit_fixture.h"

namespace qv::gfx {
namespace {

using test::FillScreen;
using test::KitTest;
using test::PatternImage;
using test::ScreenAt;
using test::ScreenCopy;

// A 6x4 pointer picture whose pixel 0x5555 is its key.
Image PointerPicture() {
  Image image = PatternImage(6, 4, 0x2000);
  image.pixels[0] = 0x5555;
  image.pixels[7] = 0x5555;
  image.pixels[23] = 0x5555;
  image.key = 0x5555;
  return image;
}

// Moves the host pointer and lets the kit read it.
void MovePointerTo(HeadlessBackend& host, int x, int y) {
  host.script().MoveTo(x, y);
  int px = -1;
  int py = -1;
  for (int i = 0; i < 3 && (px != std::clamp(x, 0, 639) || py != std::clamp(y, 0, 479)); ++i) readpointer(px, py);
  ASSERT_EQ(px, std::clamp(x, 0, 639));
}

struct PainterCall {
  int calls = 0;
  int x = 0;
  int y = 0;
  std::vector<std::uint16_t> save;
  const Image* image = nullptr;
};
PainterCall g_painted;

void RecordingPainter(std::int32_t x, std::int32_t y, Image& image, Image& save) {
  ++g_painted.calls;
  g_painted.x = x;
  g_painted.y = y;
  g_painted.save = save.pixels;
  g_painted.image = &image;
  drawimage(x, y, &image);
}

// The screen region w x h at (x, y), with 0 for pixels off the screen.
std::vector<std::uint16_t> Region(const std::vector<std::uint16_t>& screen, int x, int y, int w, int h) {
  std::vector<std::uint16_t> out;
  for (int row = 0; row < h; ++row) {
    for (int col = 0; col < w; ++col) {
      const int sx = x + col;
      const int sy = y + row;
      const bool on = sx >= 0 && sx < kScreenWidth && sy >= 0 && sy < kScreenHeight;
      out.push_back(on ? screen[sy * kScreenWidth + sx] : 0);
    }
  }
  return out;
}

const std::pair<int, int> kPlaces[] = {{320, 240}, {0, 0}, {639, 479}, {637, 2}, {1, 478}, {-50, 900}};

TEST_F(KitTest, HidePointerRestoresExactlyWhatWasUnderIt) {
  Image picture = PointerPicture();
  Cursor* shape = nullptr;
  ASSERT_TRUE(makecursor(shape, 2, 1, &picture));
  initpointer();
  hidepointer();
  const auto before = FillScreen(0x33);
  setcursor(shape);
  for (auto [x, y] : kPlaces) {
    MovePointerTo(*host_, x, y);
    showpointer();
    EXPECT_NE(ScreenCopy(), before) << x << "," << y;
    hidepointer();
    EXPECT_EQ(ScreenCopy(), before) << x << "," << y;
  }
  resetcursor();
  freecursor(shape);
}

TEST_F(KitTest, DefaultPainterDrawsThePictureKeyedAtPositionMinusHotSpot) {
  Image picture = PointerPicture();
  Cursor* shape = nullptr;
  ASSERT_TRUE(makecursor(shape, 2, 1, &picture));
  initpointer();
  hidepointer();
  const auto before = FillScreen(0x44);
  setcursor(shape);
  MovePointerTo(*host_, 100, 50);
  showpointer();
  for (int row = 0; row < 4; ++row) {
    for (int col = 0; col < 6; ++col) {
      const std::uint16_t pixel = picture.pixels[row * 6 + col];
      const int x = 98 + col;
      const int y = 49 + row;
      EXPECT_EQ(ScreenAt(x, y), pixel == 0x5555 ? before[y * kScreenWidth + x] : pixel) << col << "," << row;
    }
  }
  hidepointer();
  resetcursor();
  freecursor(shape);
}

TEST_F(KitTest, PainterReceivesTheScreenUnderThePointer) {
  Image picture = PointerPicture();
  Cursor* shape = nullptr;
  ASSERT_TRUE(makecursor(shape, 3, 2, &picture));
  initpointer();
  hidepointer();
  setcursor(shape);
  setcursorpainter(RecordingPainter);
  for (auto [x, y] : kPlaces) {
    const auto before = FillScreen(static_cast<std::uint16_t>(x + y));
    g_painted = {};
    MovePointerTo(*host_, x, y);
    showpointer();
    ASSERT_EQ(g_painted.calls, 1);
    const int left = std::clamp(x, 0, 639) - 3;
    const int top = std::clamp(y, 0, 479) - 2;
    EXPECT_EQ(g_painted.x, left);
    EXPECT_EQ(g_painted.y, top);
    EXPECT_EQ(g_painted.image, &picture);
    // Off-screen parts of the save image hold 0.
    EXPECT_EQ(g_painted.save, Region(before, left, top, 6, 4)) << x << "," << y;
    hidepointer();
    EXPECT_EQ(ScreenCopy(), before);
  }
  resetcursor();
  freecursor(shape);
}

TEST_F(KitTest, ReadPointerMovesTheShownPointer) {
  initpointer();
  hidepointer();
  const Image grey{kScreenWidth, kScreenHeight, std::vector<std::uint16_t>(kScreenWidth * kScreenHeight, 0x4208), 0};
  drawimage(0, 0, &grey);
  const auto before = ScreenCopy();
  showpointer();
  const auto at_centre = ScreenCopy();
  MovePointerTo(*host_, 10, 10);
  // The centre is restored and the arrow (hot spot at its tip) now starts at (10, 10).
  EXPECT_EQ(Region(ScreenCopy(), 320, 240, 12, 18), Region(before, 320, 240, 12, 18));
  EXPECT_EQ(Region(ScreenCopy(), 10, 10, 12, 18), Region(at_centre, 320, 240, 12, 18));
  hidepointer();
  EXPECT_EQ(ScreenCopy(), before);
}

TEST_F(KitTest, HiddenPointerFollowsWithoutDrawing) {
  initpointer();
  hidepointer();
  const auto before = FillScreen(0x66);
  MovePointerTo(*host_, 600, 400);
  EXPECT_EQ(ScreenCopy(), before);
  int x = 0;
  int y = 0;
  readpointer(x, y);
  EXPECT_EQ(x, 600);
  EXPECT_EQ(y, 400);
}

TEST_F(KitTest, ShapeChangesWhileShownRedrawTheNewShapeOnly) {
  Image picture = PointerPicture();
  Cursor* shape = nullptr;
  ASSERT_TRUE(makecursor(shape, 0, 0, &picture));
  initpointer();
  hidepointer();
  const auto before = FillScreen(0x77);
  showpointer();
  const auto with_arrow = ScreenCopy();
  setcursor(shape);  // re-shown as the new shape
  EXPECT_EQ(ScreenAt(321, 240), picture.pixels[1]);
  EXPECT_EQ(ScreenAt(320, 241 + 10), before[251 * kScreenWidth + 320]);  // the arrow's tail is gone
  freecursor(shape);  // the current shape: back to the arrow
  EXPECT_EQ(shape, nullptr);
  EXPECT_EQ(ScreenCopy(), with_arrow);
  hidepointer();
  EXPECT_EQ(ScreenCopy(), before);
}

TEST_F(KitTest, ResetCursorRestoresArrowAndDefaultPainter) {
  Image picture = PointerPicture();
  Cursor* shape = nullptr;
  ASSERT_TRUE(makecursor(shape, 0, 0, &picture));
  initpointer();
  const auto with_arrow = ScreenCopy();
  setcursor(shape);
  setcursorpainter(RecordingPainter);
  g_painted = {};
  resetcursor();
  EXPECT_EQ(g_painted.calls, 0);
  EXPECT_EQ(ScreenCopy(), with_arrow);
  freecursor(shape);
}

TEST_F(KitTest, MakeCursorOfNoImageFails) {
  Cursor* shape = reinterpret_cast<Cursor*>(1);
  EXPECT_FALSE(makecursor(shape, 0, 0, nullptr));
  EXPECT_EQ(shape, nullptr);
}

// The kernel's translucent painter, built from kit operations: the pointer's
// non-key pixels mixed half and half with the screen.
Image* g_work = nullptr;
void TranslucentPainter(std::int32_t x, std::int32_t y, Image& image, Image& save) {
  copyimage(g_work, &save);
  blitkeyed(g_work, &image, 0, 0);
  blendimage(g_work, g_work, 128, &save);
  drawimage(x, y, g_work);
}

TEST_F(KitTest, TranslucentPainterMixesOnlyTheNonKeyPixels) {
  Image picture{2, 1, {0x0000, 0xFFFF}, 0xFFFF};  // black, and white as the key
  Cursor* shape = nullptr;
  ASSERT_TRUE(makecursor(shape, 0, 0, &picture));
  g_work = cloneimage(&picture);
  initpointer();
  hidepointer();
  const Image ground{2, 1, {0xFFFF, 0x1234}, 0};
  drawimage(320, 240, &ground);
  setcursor(shape);
  setcursorpainter(TranslucentPainter);
  showpointer();
  EXPECT_EQ(ScreenAt(320, 240), (15u << 11 | 31u << 5 | 15u));  // black over white, half and half
  EXPECT_EQ(ScreenAt(321, 240), 0x1234);                         // the key pixel: the screen unchanged
  hidepointer();
  EXPECT_EQ(ScreenAt(320, 240), 0xFFFF);
  resetcursor();
  freecursor(shape);
  freeimage(g_work);
}

}  // namespace
}  // namespace qv::gfx
