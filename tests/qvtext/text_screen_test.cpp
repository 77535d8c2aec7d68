// The text screen model: colours, clearing, writing with wrap and scroll,
// the mode 3 defaults of palette, attribute mapping and character set.
#include "qvtext/text_screen.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "run_fixture.h"

namespace qv::qvtext {
namespace {

using test::Rows;

TEST(TextScreenColours, ForegroundClearsBlinkAndBackgroundKeepsThreeBits) {
  struct Case {
    std::uint8_t before;
    int foreground;
    int background;
    std::uint8_t after;
  } cases[] = {
      {0x07, 15, 1, 0x1F}, {0x07, 15, 2, 0x2F}, {0x07, 2, 1, 0x12},
      {0x07, 1, 15, 0x71},  // a background of 15 is light grey
      {0x07, 1, 2, 0x21}, {0x1F, 7, 0, 0x07},
      {0x8F, 4, 3, 0x34},   // the blink bit goes with the foreground
  };
  for (const Case& c : cases) {
    TextScreen screen;
    screen.attribute = c.before;
    screen.SetForeground(c.foreground);
    screen.SetBackground(c.background);
    EXPECT_EQ(screen.attribute, c.after) << c.foreground << " on " << c.background;
  }
}

TEST(TextScreenWrite, WrapsAfterColumn80AndScrollsPastRow25) {
  TextScreen screen;
  screen.attribute = 0x1F;
  screen.Clear();
  EXPECT_EQ(screen.cursor_x, 1);
  EXPECT_EQ(screen.cursor_y, 1);
  EXPECT_EQ(screen.At(80, 25), (Cell{' ', 0x1F}));

  screen.PlaceCursor(79, 1);
  screen.Write("abc");
  EXPECT_EQ(screen.At(79, 1).character, 'a');
  EXPECT_EQ(screen.At(80, 1).character, 'b');
  EXPECT_EQ(screen.At(1, 2).character, 'c');
  EXPECT_EQ(screen.cursor_x, 2);
  EXPECT_EQ(screen.cursor_y, 2);

  // A character in column 80 of row 25 scrolls at once.
  screen.PlaceCursor(80, 25);
  screen.attribute = 0x2F;
  screen.Write("Z");
  EXPECT_EQ(screen.At(80, 24), (Cell{'Z', 0x2F}));
  EXPECT_EQ(screen.At(1, 1), (Cell{'c', 0x1F}));  // row 2 moved up
  EXPECT_EQ(screen.At(1, 25), (Cell{' ', 0x2F}));  // the new row in the current colours
  EXPECT_EQ(screen.cursor_x, 1);
  EXPECT_EQ(screen.cursor_y, 25);

  screen.WriteLine("last");
  EXPECT_EQ(Rows(screen, 24, 25), "last|");
}

TEST(TextScreenWrite, EveryByteIsAGlyph) {
  TextScreen screen;
  screen.Write(std::string("\r\n\x07\x08\x00\xFE", 6));
  EXPECT_EQ(screen.RowText(1).substr(0, 6), std::string("\r\n\x07\x08\x00\xFE", 6));
  EXPECT_EQ(screen.cursor_x, 7);
}

TEST(TextScreenDefaults, PaletteAndAttributeMappingOfMode3) {
  struct Case {
    int colour;
    int register_index;
    DacColour rgb;
  } cases[] = {
      {0, 0, {0, 0, 0}},     {1, 1, {0, 0, 42}},    {2, 2, {0, 42, 0}},    {3, 3, {0, 42, 42}},
      {4, 4, {42, 0, 0}},    {5, 5, {42, 0, 42}},   {6, 20, {42, 21, 0}},  {7, 7, {42, 42, 42}},
      {8, 56, {21, 21, 21}}, {9, 57, {21, 21, 63}}, {10, 58, {21, 63, 21}}, {11, 59, {21, 63, 63}},
      {12, 60, {63, 21, 21}}, {13, 61, {63, 21, 63}}, {14, 62, {63, 63, 21}}, {15, 63, {63, 63, 63}},
  };
  const DacPalette& dac = DefaultDacPalette();
  for (const Case& c : cases) {
    EXPECT_EQ(PaletteRegisterOfColour(c.colour), c.register_index) << c.colour;
    EXPECT_EQ(dac[static_cast<std::size_t>(c.register_index)], c.rgb) << c.colour;
  }
  for (const DacColour& colour : dac) {
    EXPECT_LE(colour.red, 63);
    EXPECT_LE(colour.green, 63);
    EXPECT_LE(colour.blue, 63);
  }
}

TEST(TextScreenDefaults, RomSetIsTheSampleFontsBuiltInSet) {
  std::ifstream file(QV_ROM_FONT_PATH, std::ios::binary);
  ASSERT_TRUE(file) << QV_ROM_FONT_PATH;
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_EQ(bytes.size(), kCharacterSetBytes);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), RomCharacterSet().begin(),
                         [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }));
}

TEST(TextScreenDefaults, Mode3KeepsTheCurrentColoursAndResetsTheRest) {
  TextScreen screen;
  screen.attribute = 0x1F;
  screen.Write("text");
  screen.cursor_visible = false;
  screen.character_set.fill(0xAA);
  screen.dac.fill(DacColour{1, 2, 3});
  screen.SetTextMode3();
  EXPECT_EQ(screen.attribute, 0x1F);
  EXPECT_TRUE(screen.cursor_visible);
  EXPECT_EQ(screen.cursor_x, 1);
  EXPECT_EQ(screen.cursor_y, 1);
  EXPECT_EQ(screen.character_set, RomCharacterSet());
  EXPECT_EQ(screen.dac, DefaultDacPalette());
  for (const Cell& cell : screen.cells) EXPECT_EQ(cell, (Cell{' ', 0x07}));
}

}  // namespace
}  // namespace qv::qvtext
