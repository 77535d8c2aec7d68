// The text reader's pictures in the README: the sample issue's title
// picture, its contents menu and an article, from the text screen model,
// each cell drawn with the glyphs of the character set loaded on it. For
// the picture of the reader in a terminal, QV_TERMINAL_PAINT=FILE also
// writes what the terminal front end sends for the menu (scripts/
// make-screenshots draws it with a terminal font).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gfx/png_io.h"
#include "qvtext/console.h"
#include "qvtext/headless_front_end.h"
#include "qvtext/screen_pixels.h"
#include "qvtext/scripted_keys.h"
#include "qvtext/terminal_render.h"
#include "qvtext/viewer.h"
#include "readme_screenshots.h"
#include "scratch_dir.h"

namespace qv::qvtext {
namespace {

gfx::RgbPicture Picture(const TextScreen& screen) {
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kPixelWidth * kPixelHeight));
  RenderScreenPixels(screen, pixels);
  gfx::RgbPicture picture{kPixelWidth, kPixelHeight, {}};
  picture.rgb.reserve(pixels.size() * 3);
  for (const std::uint32_t pixel : pixels) {
    picture.rgb.push_back(static_cast<std::uint8_t>(pixel >> 16));
    picture.rgb.push_back(static_cast<std::uint8_t>(pixel >> 8));
    picture.rgb.push_back(static_cast<std::uint8_t>(pixel));
  }
  return picture;
}

TEST(ReadmeScreenshots, GivenSampleIssue_ThenTheReadmeShowsTheTextReader) {
  test::ScratchDir scratch;
  std::filesystem::copy_file(QV_SAMPLE_DATA_FILE, "quenvora.dat");
  const KeyPress enter = KeyPress::Character(13), esc = KeyPress::Character(27), space = KeyPress::Character(32);
  const KeyPress down = KeyPress::Extended(80);
  // Key reads: 0 the intro, 1 the choice (Enter: the title picture), 2 the
  // picture, 3-8 the menu (down to row 6, the article on assembly, and
  // open it), 9 the article, 10 the menu.
  ScriptedKeys keys{space, enter, space, down, down, down, down, down, enter, esc, esc};
  std::vector<TextScreen> shots;
  HeadlessFrontEnd front_end;
  Console console(front_end, keys);
  keys.set_on_read([&](std::size_t) { shots.push_back(console.screen); });
  ASSERT_EQ(RunTextViewer(console), 0);
  ASSERT_EQ(shots.size(), 11u);
  test::MatchScreenshot(Picture(shots[2]), "qvtext-title");
  test::MatchScreenshot(Picture(shots[8]), "qvtext-menu");
  test::MatchScreenshot(Picture(shots[9]), "qvtext-article");
  if (const char* paint_file = std::getenv("QV_TERMINAL_PAINT")) {
    std::string paint;
    TerminalPainter(ColourDepth::kTrueColour).Paint(shots[8], paint);
    std::ofstream(paint_file, std::ios::binary) << paint;
  }
}

}  // namespace
}  // namespace qv::qvtext
