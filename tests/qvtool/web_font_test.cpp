// The exported web font as headless chromium draws it: every glyph of the
// issue's font1.bin, shown through the export's own style sheet at its
// native size, at device scale 1 and 2, against the bitmap pixel for pixel;
// and box drawing joining across a row of cells.
// Skipped, saying so, where chromium is missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gfx/png_io.h"
#include "issue_members.h"
#include "platform/cp437.h"
#include "qvtool/export/export_markup.h"
#include "export_checks.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/zip_builder.h"
#include "tool_runner.h"

namespace qv::tools {
namespace {

namespace fs = std::filesystem;

constexpr int kCellWidth = 8;
constexpr int kCellHeight = 16;
constexpr int kGridSide = 16;              // 16 rows of 16 glyphs, each after a blank cell
constexpr int kBoxRow = kGridSide;         // then a line of box drawing
constexpr int kPageWidth = 2 * kGridSide * kCellWidth;  // 256 CSS px
constexpr int kPageHeight = (kGridSide + 1) * kCellHeight;

// The top edge of a table: a corner, rules, a tee, rules, a corner.
const std::string kBoxLine = std::string("\xDA") + std::string(14, '\xC4') + "\xC2" + std::string(14, '\xC4') + "\xBF";

// The text of the page, in code page 437: row r holds bytes 16r..16r+15,
// each after a space, so that ink drawn left of its cell lands on blank.
std::vector<std::string> PageLines() {
  std::vector<std::string> lines;
  for (int row = 0; row < kGridSide; ++row) {
    std::string line;
    for (int column = 0; column < kGridSide; ++column) line += {' ', static_cast<char>(row * kGridSide + column)};
    lines.push_back(line);
  }
  lines.push_back(kBoxLine);
  return lines;
}

// The page, with the export's style sheet (its @font-face and the .text
// rule: the font at 16px, lines 16px apart) and nothing around the text.
std::string PageHtml() {
  std::string text;
  for (const std::string& line : PageLines()) {
    std::string utf8;
    for (const char c : line) utf8 += platform::Cp437ToUtf8(std::string_view(&c, 1));
    text += Escaped(utf8) + "\n";
  }
  return "<!DOCTYPE html>\n<html lang=\"hu\"><head><meta charset=\"utf-8\"/>\n"
         "<link rel=\"stylesheet\" href=\"site/style.css\"/>\n"
         "<style>html, body { background: #000; }\n"
         "body { margin: 0; padding: 0; max-width: none; color: #fff; }\n"
         "pre { margin: 0; }</style>\n</head><body><pre class=\"text\">" + text + "</pre></body></html>\n";
}

// Where the bitmap has ink, at `scale` screen pixels a font pixel.
class ExpectedInk {
 public:
  ExpectedInk(const test::Bytes& font, int scale) : font_(font), scale_(scale), lines_(PageLines()) {}

  bool At(int x, int y) const {
    const int cx = x / scale_, cy = y / scale_;
    const std::size_t line = static_cast<std::size_t>(cy / kCellHeight);
    const std::size_t cell = static_cast<std::size_t>(cx / kCellWidth);
    if (line >= lines_.size() || cell >= lines_[line].size()) return false;
    const auto byte = static_cast<std::uint8_t>(lines_[line][cell]);
    return font_[byte * kCellHeight + static_cast<std::size_t>(cy % kCellHeight)] & (0x80 >> (cx % kCellWidth));
  }

 private:
  const test::Bytes& font_;
  int scale_;
  std::vector<std::string> lines_;
};

bool InkAt(const gfx::RgbPicture& shot, int x, int y) {
  const std::size_t at = static_cast<std::size_t>(y * shot.width + x) * 3;
  return shot.rgb[at] + shot.rgb[at + 1] + shot.rgb[at + 2] >= 3 * 128;
}

// Chromium's screenshot of `page` at device scale `scale`.
gfx::RgbPicture Screenshot(const fs::path& page, int scale) {
  const fs::path profile = fs::absolute("profile-" + std::to_string(scale));
  const fs::path png = fs::absolute("shot-" + std::to_string(scale) + ".png");
  const auto run = test::RunHeadlessChromium(
      test::Which("chromium"), profile,
      {"--hide-scrollbars", "--force-device-scale-factor=" + std::to_string(scale),
       "--window-size=" + std::to_string(kPageWidth + 64) + "," + std::to_string(kPageHeight + 64),
       "--screenshot=" + png.string(), "file://" + fs::absolute(page).string()});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  return gfx::ReadPng(png).value_or(gfx::RgbPicture{});
}

TEST(ExportWebFont, ChromiumDrawsEveryGlyphAsTheBitmapAndBoxDrawingJoins) {
  if (test::Which("chromium").empty()) GTEST_SKIP() << "chromium is not installed (scripts/install-deps installs it)";
  const test::ScratchDir scratch;
  const auto run = test::RunQvtool({"export", QV_SAMPLE_DATA_FILE, "site"}, scratch.path());
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const test::Bytes font = test::IssueMembers(QV_SAMPLE_DATA_FILE).at("font1.bin");
  ASSERT_EQ(font.size(), 4096u);
  test::WriteFileBytes("glyphs.html", test::ToBytes(PageHtml()));

  for (const int scale : {1, 2}) {
    SCOPED_TRACE("device scale " + std::to_string(scale));
    const gfx::RgbPicture shot = Screenshot("glyphs.html", scale);
    ASSERT_GE(shot.width, kPageWidth * scale);
    ASSERT_GE(shot.height, kPageHeight * scale);
    const ExpectedInk expected(font, scale);

    // Each glyph with the blank cell before it, where ink set too far left falls.
    std::vector<int> differing;
    for (int byte = 0; byte < kGridSide * kGridSide; ++byte) {
      const int left = (byte % kGridSide) * 2 * kCellWidth * scale, top = byte / kGridSide * kCellHeight * scale;
      bool same = true;
      for (int y = top; y < top + kCellHeight * scale; ++y) {
        for (int x = left; x < left + 2 * kCellWidth * scale; ++x) {
          same = same && InkAt(shot, x, y) == expected.At(x, y);
        }
      }
      if (!same) differing.push_back(byte);
    }
    std::string named;
    for (const int byte : differing) named += " " + std::to_string(byte);
    EXPECT_TRUE(differing.empty()) << differing.size() << " glyphs differ from font1.bin:" << named;

    // The rest of the screen: the line of box drawing, and blank beyond.
    int stray = 0;
    for (int y = 0; y < shot.height; ++y) {
      for (int x = 0; x < shot.width; ++x) {
        if (y < kGridSide * kCellHeight * scale && x < kPageWidth * scale) continue;
        stray += InkAt(shot, x, y) != expected.At(x, y);
      }
    }
    EXPECT_EQ(stray, 0) << "pixels differ outside the glyph grid";

    // The rule of ─ is one unbroken line from the corner's arm to the other corner's.
    int rule = 0;
    while (rule < kCellHeight && font[0xC4 * kCellHeight + static_cast<std::size_t>(rule)] != 0xFF) ++rule;
    ASSERT_LT(rule, kCellHeight) << "─ has no full row";
    for (int dy = 0; dy < scale; ++dy) {
      const int y = (kBoxRow * kCellHeight + rule) * scale + dy;
      int first = shot.width, last = -1, gaps = 0;
      for (int x = 0; x < shot.width; ++x) {
        if (InkAt(shot, x, y)) first = std::min(first, x), last = x;
      }
      for (int x = first; x <= last; ++x) gaps += !InkAt(shot, x, y);
      EXPECT_GE(last - first + 1, (static_cast<int>(kBoxLine.size()) - 1) * kCellWidth * scale);
      EXPECT_EQ(gaps, 0) << "the rule of box drawing is broken at " << gaps << " pixels";
    }
  }
}

}  // namespace
}  // namespace qv::tools
