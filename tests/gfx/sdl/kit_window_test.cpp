// The kit over the real window, as the reader uses it: a picture, text in
// the sample font and the pointer drawn through the kit show in the window
// exactly as the framebuffer holds them; the host mouse reaches the kit's
// polls; a quit request leaves the polls.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "gfx/font.h"
#include "gfx/kit.h"
#include "gfx/pixel_format.h"
#include "gfx/sdl_backend.h"
#include "scratch_dir.h"
#include "tests/support/x_display.h"

namespace qv::gfx {
namespace {

using test::XDisplay;

class KitWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!display_.Start(why)) GTEST_SKIP() << why;
    auto backend = std::make_unique<SdlBackend>();
    window_ = backend.get();
    UseBackend(std::move(backend));
    ASSERT_TRUE(initvideo(255, 3));
    ASSERT_TRUE(setvideomode(kScreenWidth, kScreenHeight, kDepthRgb555));
  }
  void TearDown() override { UseBackend(nullptr); }

  // Where screen pixel (x, y) shows on the desktop, and the scale.
  bool Desktop(int x, int y, int& desktop_x, int& desktop_y, int& scale) {
    sdl::ScreenPlacement placement;
    if (!window_->Placement(placement) || !display_.WindowOrigin("QuEnVoRa #1", desktop_x, desktop_y)) return false;
    scale = placement.scale;
    desktop_x += placement.x + x * scale;
    desktop_y += placement.y + y * scale;
    return true;
  }

  bool MouseTo(int x, int y) {
    int dx = 0, dy = 0, scale = 1;
    if (!Desktop(x, y, dx, dy, scale)) return false;
    return display_.Run("xdotool mousemove " + std::to_string(dx + scale / 2) + " " + std::to_string(dy + scale / 2));
  }

  // Runs a polling pass of the kit until `done` holds or a few seconds pass.
  template <class Done>
  bool PollUntil(Done done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
      if (done()) return true;
    }
    return false;
  }

  XDisplay display_;
  SdlBackend* window_ = nullptr;
};

// The loading screen's look: a picture, a line of text, the pointer over it.
void DrawKnownScreen(const fixedfont* font) {
  Image picture{kScreenWidth, kScreenHeight, std::vector<std::uint16_t>(kScreenWidth * kScreenHeight), 0};
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      picture.pixels[y * kScreenWidth + x] = std::uint16_t(rgbpixel(x * 255 / 639, y * 255 / 479, (x ^ y) & 255));
    }
  }
  drawimage(0, 0, &picture);
  xorbar(100, 100, 299, 199, 0xFFFFFF);
  // "QuEnVoRa betöltése, légyszi várj egy picit!" in code page 437.
  drawtext(font, 157, 216, "QuEnVoRa bet\x94lt\x82se, l\x82gyszi v\xa0rj egy picit!", rgbpixel(255, 255, 255));
}

TEST_F(KitWindow, WindowShowsTheFramebufferWithTextAndPointer) {
  qv::test::ScratchDir scratch;
  std::filesystem::copy_file(QV_SAMPLE_FONT, scratch.path() / "font1.bin");
  fixedfont* font = openfont("font1.bin");
  DrawKnownScreen(font);
  closefont(font);
  initpointer();
  showpointer();
  ASSERT_TRUE(MouseTo(200, 150));
  int x = -1, y = -1;
  EXPECT_TRUE(PollUntil([&] {
    readpointer(x, y);
    return x == 200 && y == 150;
  }));
  waitretrace();
  waitretrace();

  // The arrow's black outline at its tip: the pointer is in the framebuffer.
  EXPECT_EQ(framebuffer()[150 * kScreenWidth + 200], 0);
  int left = 0, top = 0, scale = 0;
  ASSERT_TRUE(Desktop(0, 0, left, top, scale));
  std::string difference = "no capture";
  for (int attempt = 0; attempt < 5 && !difference.empty(); ++attempt) {
    auto shot = display_.Capture();
    ASSERT_TRUE(shot);
    difference.clear();
    for (int sy = 0; sy < kScreenHeight * scale && difference.empty(); ++sy) {
      for (int sx = 0; sx < kScreenWidth * scale; ++sx) {
        std::uint8_t want[3];
        pixelrgb(framebuffer()[(sy / scale) * kScreenWidth + sx / scale], want[0], want[1], want[2]);
        const std::uint8_t* got = &shot->rgb[(std::size_t(top + sy) * shot->width + left + sx) * 3];
        if (got[0] != want[0] || got[1] != want[1] || got[2] != want[2]) {
          difference = "window pixel (" + std::to_string(sx) + ", " + std::to_string(sy) + ") differs";
          break;
        }
      }
    }
    waitretrace();
  }
  EXPECT_EQ(difference, "");
}

TEST_F(KitWindow, ClickSeenByPointerInRectAndWaitButtonsUp) {
  initpointer();
  showpointer();
  ASSERT_TRUE(MouseTo(40, 60));
  ASSERT_TRUE(PollUntil([] { return pointerinrect(30, 49, 300, 66) == 0x80; }));

  // As the contents screen tests a row: pressed alone inside, then released.
  ASSERT_TRUE(display_.Run("xdotool mousedown 1"));
  EXPECT_TRUE(PollUntil([] { return pointerinrect(0, 0, 49, 49) == 0 && pointerinrect(30, 49, 300, 66) == 0x81; }));
  ASSERT_TRUE(display_.Run("xdotool mouseup 1"));
  waitbuttonsup();
  EXPECT_EQ(pointerinrect(30, 49, 300, 66), 0x80);

  ASSERT_TRUE(display_.Run("xdotool mousedown 3"));
  EXPECT_TRUE(PollUntil([] { return readbuttons() == 2; }));
  ASSERT_TRUE(display_.Run("xdotool mouseup 3"));
  waitbuttonsup();
  EXPECT_EQ(readbuttons(), 0);
}

// A quick click's press and release reach the window together; both waits
// of the reader must still see the press.
TEST_F(KitWindow, QuickClickEndsThePresentationWaitAndClicksARow) {
  initpointer();
  ASSERT_TRUE(MouseTo(40, 60));
  ASSERT_TRUE(PollUntil([] { return pointerinrect(30, 49, 300, 66) == 0x80; }));

  // The presentation's wait: retrace, pointer, left alone or right alone, key.
  ASSERT_TRUE(display_.Run("xdotool click 1"));
  int ended_by = 0;
  EXPECT_TRUE(PollUntil([&] {
    waitretrace();
    int x = 0, y = 0;
    readpointer(x, y);
    if (readbuttons() == 2) ended_by = 2;
    if (readbuttons() == 1) ended_by = 1;
    if (keypressed()) ended_by = -1;
    return ended_by != 0;
  }));
  EXPECT_EQ(ended_by, 1);
  waitbuttonsup();

  // The contents screen's test of a row: pressed inside, released inside.
  ASSERT_TRUE(display_.Run("xdotool click 1"));
  bool clicked = false;
  EXPECT_TRUE(PollUntil([&] {
    int x = 0, y = 0;
    readpointer(x, y);
    if (pointerinrect(0, 0, 49, 49) != 0 || pointerinrect(30, 49, 300, 66) != 0x81) return false;
    waitbuttonsup();
    clicked = pointerinrect(30, 49, 300, 66) == 0x80;
    return true;
  }));
  EXPECT_TRUE(clicked);
}

TEST_F(KitWindow, InterruptLeavesThePollsWithAQuitRequest) {
  initpointer();
  int x = 0, y = 0;
  readpointer(x, y);
  raise(SIGINT);
  EXPECT_THROW(
      {
        for (;;) readpointer(x, y);
      },
      QuitRequest);
}

}  // namespace
}  // namespace qv::gfx
