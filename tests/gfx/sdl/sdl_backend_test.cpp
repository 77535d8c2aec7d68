// The real window under a private Xvfb: what the window shows against the
// framebuffer, pixel for pixel; the host mouse and keys as the program sees
// them; the window's own keys (full screen, screenshot); quit requests.
#include "gfx/sdl_backend.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gfx/pixel_format.h"
#include "gfx/png_io.h"
#include "platform/files.h"
#include "platform/test_hooks.h"
#include "scratch_dir.h"
#include "tests/support/x_display.h"

namespace qv::gfx {

// Test names and failures show the format's name, not its raw bytes (found
// by argument-dependent lookup, so in the format's own namespace).
void PrintTo(PixelFormat format, std::ostream* os);
void PrintTo(PixelFormat format, std::ostream* os) { *os << (format == PixelFormat::kRgb555 ? "Rgb555" : "Rgb565"); }

namespace {

using test::XDisplay;
constexpr int kW = 640;
constexpr int kH = 480;

// Every 16-bit value appears (640 x 480 > 65536), neighbours differ.
std::vector<std::uint16_t> TestPicture() {
  std::vector<std::uint16_t> picture(kW * kH);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) picture[y * kW + x] = std::uint16_t((y * kW + x) * 7919);
  }
  return picture;
}

// Empty when `shot` shows `picture` at (left, top) with `scale`, each screen
// pixel as a square of scale x scale; else the first difference.
std::string CompareShown(const RgbPicture& shot, int left, int top, int scale,
                         std::span<const std::uint16_t> picture, PixelFormat format) {
  for (int y = 0; y < kH * scale; ++y) {
    for (int x = 0; x < kW * scale; ++x) {
      std::uint8_t want[3];
      PixelToRgb(format, picture[(y / scale) * kW + x / scale], want[0], want[1], want[2]);
      const std::uint8_t* got = &shot.rgb[(std::size_t(top + y) * shot.width + left + x) * 3];
      if (got[0] != want[0] || got[1] != want[1] || got[2] != want[2]) {
        char text[96];
        std::snprintf(text, sizeof text, "window pixel (%d, %d) is #%02x%02x%02x, expected #%02x%02x%02x", x, y,
                      got[0], got[1], got[2], want[0], want[1], want[2]);
        return text;
      }
    }
  }
  return {};
}

class RealWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!display_.Start(why)) GTEST_SKIP() << why;
    ASSERT_TRUE(backend_.Open());
  }

  // Polls as a program does until `done` holds or a few seconds pass.
  template <class Done>
  bool PollUntil(Done done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
      if (done(backend_.ReadPointer())) return true;
    }
    return false;
  }

  // Where the screen shows on the desktop: the window's origin as the X
  // server has it, plus the screen's place inside the window.
  bool DesktopPlacement(int& left, int& top, int& scale) {
    sdl::ScreenPlacement placement;
    if (!backend_.Placement(placement) || !display_.WindowOrigin("QuEnVoRa #1", left, top)) return false;
    left += placement.x;
    top += placement.y;
    scale = placement.scale;
    return true;
  }

  // The desktop position of the middle of screen pixel (x, y).
  std::string DesktopPoint(int x, int y) {
    int left = 0, top = 0, scale = 1;
    EXPECT_TRUE(DesktopPlacement(left, top, scale));
    return std::to_string(left + x * scale + scale / 2) + " " + std::to_string(top + y * scale + scale / 2);
  }

  bool MoveTo(int x, int y) {
    if (!display_.Run("xdotool mousemove " + DesktopPoint(x, y))) return false;
    return PollUntil([&](PointerState p) { return p.x == x && p.y == y; });
  }

  // Keys a program would read now, without waiting.
  std::vector<int> PendingKeys() {
    std::vector<int> codes;
    while (backend_.KeyPending()) codes.push_back(backend_.ReadKey());
    return codes;
  }

  XDisplay display_;
  SdlBackend backend_;
};

class RealWindowFormats : public RealWindow, public ::testing::WithParamInterface<PixelFormat> {};

TEST_P(RealWindowFormats, ShowsTheFramebufferPixelForPixelAtTheLargestScaleThatFits) {
  const PixelFormat format = GetParam();
  ASSERT_TRUE(backend_.SetMode(kW, kH, format));
  auto picture = TestPicture();
  backend_.Present(picture);
  backend_.WaitRetrace();
  backend_.WaitRetrace();

  int left = 0, top = 0, scale = 0;
  ASSERT_TRUE(DesktopPlacement(left, top, scale));
  // 1920x1080: 3 x 480 rows would not fit.
  EXPECT_EQ(scale, 2);
  EXPECT_EQ(left, (XDisplay::kWidth - kW * 2) / 2);
  EXPECT_EQ(top, (XDisplay::kHeight - kH * 2) / 2);

  std::string difference = "no capture";
  for (int attempt = 0; attempt < 5 && !difference.empty(); ++attempt) {
    auto shot = display_.Capture();
    ASSERT_TRUE(shot);
    difference = CompareShown(*shot, left, top, scale, picture, format);
    backend_.WaitRetrace();
  }
  EXPECT_EQ(difference, "");
}

INSTANTIATE_TEST_SUITE_P(BothDepths, RealWindowFormats, ::testing::Values(PixelFormat::kRgb555, PixelFormat::kRgb565),
                         [](const auto& param_info) { return param_info.param == PixelFormat::kRgb555 ? "Rgb555" : "Rgb565"; });

TEST_F(RealWindow, PointerFollowsTheHostMouseInScreenPixels) {
  ASSERT_TRUE(backend_.SetMode(kW, kH, PixelFormat::kRgb565));
  const int points[][2] = {{0, 0}, {639, 479}, {320, 240}, {17, 401}, {639, 0}, {0, 479}};
  for (const auto& point : points) {
    EXPECT_TRUE(MoveTo(point[0], point[1])) << point[0] << "," << point[1];
  }
}

TEST_F(RealWindow, ClampsThePointerToTheScreenWhileDraggingOutsideTheWindow) {
  ASSERT_TRUE(backend_.SetMode(kW, kH, PixelFormat::kRgb565));
  ASSERT_TRUE(MoveTo(100, 100));
  ASSERT_TRUE(display_.Run("xdotool mousedown 1 mousemove 0 0"));
  EXPECT_TRUE(PollUntil([](PointerState p) { return p.x == 0 && p.y == 0 && p.buttons == 1; }));
  ASSERT_TRUE(display_.Run("xdotool mousemove 1919 1079"));
  EXPECT_TRUE(PollUntil([](PointerState p) { return p.x == 639 && p.y == 479 && p.buttons == 1; }));
  ASSERT_TRUE(display_.Run("xdotool mouseup 1"));
  EXPECT_TRUE(PollUntil([](PointerState p) { return p.buttons == 0; }));
}

TEST_F(RealWindow, ReportsEachButtonAndBothTogether) {
  ASSERT_TRUE(backend_.SetMode(kW, kH, PixelFormat::kRgb565));
  ASSERT_TRUE(MoveTo(200, 300));
  // X buttons 1, 3, 2 are left, right, middle: bits 0, 1, 2.
  const std::pair<int, int> buttons[] = {{1, 1}, {3, 2}, {2, 4}};
  for (auto [x_button, mask] : buttons) {
    // A click's press and release arrive together; the press must still be
    // seen before the release.
    ASSERT_TRUE(display_.Run("xdotool click " + std::to_string(x_button)));
    EXPECT_TRUE(PollUntil([&](PointerState p) { return p.buttons == mask; })) << x_button;
    EXPECT_TRUE(PollUntil([](PointerState p) { return p.buttons == 0; })) << x_button;
  }
  ASSERT_TRUE(display_.Run("xdotool mousedown 1 mousedown 3"));
  EXPECT_TRUE(PollUntil([](PointerState p) { return p.buttons == 3; }));
  ASSERT_TRUE(display_.Run("xdotool mouseup 1"));
  EXPECT_TRUE(PollUntil([](PointerState p) { return p.buttons == 2; }));
  ASSERT_TRUE(display_.Run("xdotool mouseup 3"));
  EXPECT_TRUE(PollUntil([](PointerState p) { return p.buttons == 0 && p.x == 200 && p.y == 300; }));
}

// Both buttons pressed while the program was busy come to one reading: it
// sees both (a wait for one button must not end on the first of them), and
// a click of one button still reads as its press, then its release.
TEST_F(RealWindow, ButtonsPressedWithinOneReadingReadTogether) {
  ASSERT_TRUE(backend_.SetMode(kW, kH, PixelFormat::kRgb565));
  ASSERT_TRUE(MoveTo(200, 300));
  ASSERT_TRUE(display_.Run("xdotool mousedown 1 mousedown 3 sleep 0.2"));
  EXPECT_EQ(backend_.PeekPointer().buttons, 3);
  ASSERT_TRUE(display_.Run("xdotool mouseup 1 mouseup 3 sleep 0.2"));
  EXPECT_EQ(backend_.PeekPointer().buttons, 0);
  ASSERT_TRUE(display_.Run("xdotool click 1 sleep 0.2"));
  EXPECT_EQ(backend_.PeekPointer().buttons, 1);
  EXPECT_TRUE(PollUntil([](PointerState p) { return p.buttons == 0; }));
}

TEST_F(RealWindow, KeysReadAsDosKeyCodes) {
  ASSERT_TRUE(backend_.SetMode(kW, kH, PixelFormat::kRgb565));
  ASSERT_TRUE(MoveTo(320, 240));  // the keyboard follows the pointer without a window manager
  struct Case {
    const char* keys;
    std::vector<int> codes;
  };
  const Case cases[] = {
      {"a", {97}},          {"shift+a", {65}},     {"Return", {13}},      {"Escape", {27}},
      {"space", {32}},      {"BackSpace", {8}},    {"Tab", {9}},          {"Up", {0, 72}},
      {"Down", {0, 80}},    {"Left", {0, 75}},     {"Right", {0, 77}},    {"Prior", {0, 73}},
      {"Next", {0, 81}},    {"Home", {0, 71}},     {"End", {0, 79}},      {"F1", {0, 59}},
      {"ctrl+c", {3}},      {"KP_Enter", {13}},    {"KP_Down", {0, 80}},  {"KP_Prior", {0, 73}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(display_.Run(std::string("xdotool key ") + c.keys)) << c.keys;
    EXPECT_TRUE(PollUntil([&](PointerState) { return backend_.KeyPending(); })) << c.keys;
    EXPECT_EQ(PendingKeys(), c.codes) << c.keys;
  }
}

TEST_F(RealWindow, TextBeyondAsciiReadsAsCodePage437WithTheMagazinesLetters) {
  // The keys must be on the keyboard map: Hungarian has é, ő and ű.
  // SDL reads the map when it starts.
  backend_.Close();
  if (!display_.Run("setxkbmap hu")) GTEST_SKIP() << "setxkbmap or the Hungarian map is missing";
  ASSERT_TRUE(backend_.Open());
  ASSERT_TRUE(backend_.SetMode(kW, kH, PixelFormat::kRgb565));
  ASSERT_TRUE(MoveTo(320, 240));
  const std::pair<const char*, int> cases[] = {{"eacute", 0x82}, {"odoubleacute", 0x93}, {"udoubleacute", 0x96},
                                               {"adiaeresis", 0x84}};
  for (auto [key, code] : cases) {
    ASSERT_TRUE(display_.Run(std::string("xdotool key ") + key));
    EXPECT_TRUE(PollUntil([&](PointerState) { return backend_.KeyPending(); })) << key;
    EXPECT_EQ(PendingKeys(), std::vector<int>{code}) << key;
  }
}

TEST_F(RealWindow, F12WritesTheScreenAsTheNextFreeNumberedPng) {
  qv::test::ScratchDir scratch;
  std::ofstream(scratch.path() / "quenvora-001.png") << "taken";
  ASSERT_TRUE(backend_.SetMode(kW, kH, PixelFormat::kRgb555));
  auto picture = TestPicture();
  backend_.Present(picture);
  backend_.WaitRetrace();
  ASSERT_TRUE(MoveTo(320, 240));

  ASSERT_TRUE(display_.Run("xdotool key F12"));
  const auto written = scratch.path() / "quenvora-002.png";
  EXPECT_TRUE(PollUntil([&](PointerState) { return std::filesystem::exists(written); }));
  backend_.Delay(100);
  EXPECT_TRUE(PendingKeys().empty());

  auto png = ReadPng(written);
  ASSERT_TRUE(png);
  EXPECT_EQ(ComparePictures(*png, ScreenPicture(picture, kW, kH, PixelFormat::kRgb555)), "");
  std::ifstream taken(scratch.path() / "quenvora-001.png");
  std::string kept;
  taken >> kept;
  EXPECT_EQ(kept, "taken");
}

// A disk that fills up under the screenshot: no file, no temporary, and
// standard error says why (the window has nowhere to show it).
TEST_F(RealWindow, GivenScreenshotStoredShort_WhenWritten_ThenStandardErrorNamesTheCauseAndNothingIsLeft) {
  qv::test::ScratchDir scratch;
  ASSERT_TRUE(backend_.SetMode(kW, kH, PixelFormat::kRgb565));
  backend_.Present(TestPicture());
  backend_.WaitRetrace();
  platform::ArmShortWrite(1, 4096);
  ::testing::internal::CaptureStderr();
  const std::string written = backend_.WriteScreenshot();
  const std::string err = ::testing::internal::GetCapturedStderr();
  platform::ArmShortWrite(0, 0);
  EXPECT_EQ(written, "");
  EXPECT_NE(err.find(": cannot write the screenshot: No space left on device\n"), std::string::npos) << err;
  for (const auto& entry : std::filesystem::directory_iterator(scratch.path())) {
    EXPECT_EQ(entry.path().filename().string().find("quenvora"), std::string::npos) << entry.path();
  }
}

TEST_F(RealWindow, AltEnterAndF11ToggleFullScreenAndNeverReachTheProgram) {
  // SDL looks for a window manager when it starts.
  backend_.Close();
  const bool managed = display_.StartWindowManager();
  ASSERT_TRUE(backend_.Open());
  ASSERT_TRUE(backend_.SetMode(kW, kH, PixelFormat::kRgb565));
  std::vector<std::uint16_t> white(kW * kH, 0xFFFF);
  backend_.Present(white);
  backend_.WaitRetrace();
  ASSERT_TRUE(MoveTo(320, 240));

  // The desktop's top-left corner: the white root beside the window, the
  // black letterbox of the full-screen window. Only a window manager makes
  // a window full screen; without one only the keys are checked.
  auto corner_becomes = [&](std::uint8_t want) {
    for (int attempt = 0; attempt < 20; ++attempt) {
      backend_.Delay(50);
      auto shot = display_.Capture();
      if (shot && shot->rgb[0] == want) return true;
    }
    return false;
  };
  const std::pair<const char*, std::uint8_t> steps[] = {
      {"alt+Return", 0}, {"F11", 255}, {"F11", 0}, {"alt+KP_Enter", 255}};
  if (managed) {
    EXPECT_TRUE(corner_becomes(255));
  }
  for (auto [keys, corner] : steps) {
    ASSERT_TRUE(display_.Run(std::string("xdotool key ") + keys));
    if (managed) {
      EXPECT_TRUE(corner_becomes(corner)) << keys;
    } else {
      backend_.Delay(100);
    }
    EXPECT_TRUE(PendingKeys().empty()) << keys;
  }
  if (!managed) GTEST_SKIP() << "evilwm is not installed: full screen itself is not checked";
}

TEST_F(RealWindow, ClosingTheWindowBecomesAQuitRequest) {
  backend_.Close();
  if (!display_.StartWindowManager()) GTEST_SKIP() << "evilwm is not installed";
  ASSERT_TRUE(backend_.Open());
  ASSERT_TRUE(backend_.SetMode(kW, kH, PixelFormat::kRgb565));
  ASSERT_TRUE(MoveTo(320, 240));
  EXPECT_FALSE(backend_.QuitRequested());
  ASSERT_TRUE(display_.Run("xdotool key ctrl+alt+Escape"));
  EXPECT_TRUE(PollUntil([&](PointerState) { return backend_.QuitRequested(); }));
}

TEST_F(RealWindow, InterruptAndTerminateBecomeAQuitRequest) {
  ASSERT_TRUE(backend_.SetMode(kW, kH, PixelFormat::kRgb565));
  EXPECT_FALSE(backend_.QuitRequested());
  raise(SIGINT);
  EXPECT_TRUE(backend_.QuitRequested());
  backend_.Close();

  // Closing gives the host's handlers back; a new Open starts afresh.
  struct sigaction now {};
  sigaction(SIGINT, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
  ASSERT_TRUE(backend_.Open());
  EXPECT_FALSE(backend_.QuitRequested());
  raise(SIGTERM);
  EXPECT_TRUE(backend_.QuitRequested());
}

TEST(SdlBackendOpen, AnswersFalseWithoutADisplay) {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("SDL_VIDEODRIVER");
  SdlBackend backend;
  EXPECT_FALSE(backend.Open());
  EXPECT_FALSE(backend.SetMode(kW, kH, PixelFormat::kRgb565));

  // A display that nobody serves.
  setenv("DISPLAY", ":65000", 1);
  EXPECT_FALSE(backend.Open());
  unsetenv("DISPLAY");
}

TEST(ScreenPlacement, LargestIntegerScaleCentredWithLetterbox) {
  struct Case {
    int area_w, area_h, scale, x, y;
  };
  const Case cases[] = {
      {640, 480, 1, 0, 0},     {1280, 960, 2, 0, 0},   {1920, 1080, 2, 320, 60},
      {2560, 1600, 3, 320, 80}, {1279, 959, 1, 319, 239}, {700, 2000, 1, 30, 760},
  };
  for (const Case& c : cases) {
    sdl::ScreenPlacement p = sdl::PlaceScreen(c.area_w, c.area_h, kW, kH);
    EXPECT_EQ(p.scale, c.scale) << c.area_w << "x" << c.area_h;
    EXPECT_EQ(p.x, c.x) << c.area_w << "x" << c.area_h;
    EXPECT_EQ(p.y, c.y) << c.area_w << "x" << c.area_h;
  }
}

// The first window: the largest integer scale at which the screen and the
// frame fit the desktop's usable area, at least 1x.
TEST(ScreenPlacement, TheFirstWindowFitsTheUsableAreaFrameIncluded) {
  const sdl::WindowFrame none;
  const sdl::WindowFrame title_bar{30, 1, 1, 1};
  struct Case {
    int usable_w, usable_h;
    sdl::WindowFrame frame;
    int screen_w, screen_h, scale;
  } cases[] = {
      {1920, 1080, none, 640, 480, 2},       {1920, 1080, title_bar, 640, 480, 2},
      {1280, 960, none, 640, 480, 2},        {1280, 960, title_bar, 640, 480, 1},
      {1920, 1000, none, 640, 480, 2},       {1920, 1000, sdl::kGuessedFrame, 640, 480, 1},
      {1920, 1016, sdl::kGuessedFrame, 640, 480, 2}, {1296, 1016, sdl::kGuessedFrame, 640, 480, 2},
      {1295, 1016, sdl::kGuessedFrame, 640, 480, 1}, {2560, 1400, none, 640, 400, 3},
      {2560, 1400, sdl::kGuessedFrame, 640, 400, 3}, {2560, 1600, none, 640, 400, 4},
      {2560, 1600, sdl::kGuessedFrame, 640, 400, 3}, {1366, 738, sdl::kGuessedFrame, 640, 480, 1},
      {600, 400, none, 640, 480, 1},         {60, 40, sdl::kGuessedFrame, 640, 480, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sdl::WindowScale(c.usable_w, c.usable_h, c.frame, c.screen_w, c.screen_h), c.scale)
        << c.usable_w << "x" << c.usable_h << " frame " << c.frame.top << " for " << c.screen_w << "x" << c.screen_h;
  }
}

// The frame allowed for: the reported one, the guess where none is
// reported or a window manager has not told it yet.
TEST(ScreenPlacement, TheFrameIsTheReportedOneOnceTheDesktopTellsIt) {
  const sdl::WindowFrame title_bar{30, 1, 1, 1};
  EXPECT_EQ(sdl::FrameToAllowFor(title_bar, true), title_bar);
  EXPECT_EQ(sdl::FrameToAllowFor(sdl::WindowFrame{}, false), sdl::WindowFrame{});
  EXPECT_EQ(sdl::FrameToAllowFor(sdl::WindowFrame{}, true), sdl::kGuessedFrame);
  EXPECT_EQ(sdl::FrameToAllowFor(std::nullopt, true), sdl::kGuessedFrame);
  EXPECT_EQ(sdl::FrameToAllowFor(std::nullopt, false), sdl::kGuessedFrame);
}

TEST(ScreenPlacement, DrawablePixelsToScreenPixelsClamped) {
  const sdl::ScreenPlacement placement{320, 60, 2};
  struct Case {
    double x, y;
    int want_x, want_y;
  };
  const Case cases[] = {
      {320.5, 60.5, 0, 0},   {321.9, 61.9, 0, 0},     {322.0, 62.0, 1, 1},      {1599.5, 1019.5, 639, 479},
      {0, 0, 0, 0},          {1919, 1079, 639, 479},  {-50, 500, 0, 220},       {960, 540, 320, 240},
  };
  for (const Case& c : cases) {
    int x = -1, y = -1;
    sdl::DrawableToScreen(placement, kW, kH, c.x, c.y, x, y);
    EXPECT_EQ(x, c.want_x) << c.x << "," << c.y;
    EXPECT_EQ(y, c.want_y) << c.x << "," << c.y;
  }
}

}  // namespace
}  // namespace qv::gfx
