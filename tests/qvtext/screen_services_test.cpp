// WriteAt, the status bars, the character set load, the cursor, the
// palette fade and the mode reset.
#include "qvtext/screen_services.h"

#include <gtest/gtest.h>

#include "platform/runtime_error.h"
#include "run_fixture.h"
#include "zip_builder.h"

namespace qv::qvtext {
namespace {

using test::AttributesAre;
using test::Rows;
using test::TextAt;

class ScreenServices : public test::ReaderRun {};

TEST_F(ScreenServices, TopBarFillsRow1AndLeavesWhiteOnBlue) {
  console.screen.attribute = 0x07;
  console.screen.Clear();
  StatusBar(console, true, "Top text");
  EXPECT_EQ(TextAt(console.screen, 1, 1, 9), "Top text ");
  EXPECT_TRUE(AttributesAre(console.screen, 1, 1, 80, 0x2F));
  EXPECT_TRUE(AttributesAre(console.screen, 1, 2, 80, 0x07));
  EXPECT_EQ(console.screen.attribute, 0x1F);
}

TEST_F(ScreenServices, BottomBarLeavesTheLastCellsCharacterAndGivesIt2F) {
  TextScreen& screen = console.screen;
  screen.attribute = 0x1F;
  screen.Clear();
  WriteAt(console, 1, 1, "first row");
  screen.At(80, 25).character = 'X';
  StatusBar(console, false, "Bottom text");
  EXPECT_EQ(screen.At(80, 25), (Cell{'X', 0x2F}));
  EXPECT_EQ(TextAt(screen, 1, 25, 12), "Bottom text ");
  EXPECT_EQ(TextAt(screen, 79, 25, 1), " ");
  EXPECT_TRUE(AttributesAre(screen, 1, 25, 80, 0x2F));
  EXPECT_EQ(Rows(screen, 1, 1), "first row");  // nothing scrolled
  EXPECT_TRUE(AttributesAre(screen, 1, 24, 80, 0x1F));
  EXPECT_EQ(screen.attribute, 0x1F);
}

TEST_F(ScreenServices, WriteAtPlacesThenWrites) {
  WriteAt(console, 43, 25, "abc");
  EXPECT_EQ(TextAt(console.screen, 43, 25, 3), "abc");
  EXPECT_EQ(console.screen.cursor_x, 46);
  EXPECT_EQ(console.screen.cursor_y, 25);
}

TEST_F(ScreenServices, CharacterSetIsTheFilesFirst4096Bytes) {
  std::string bytes(4097, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  qv::test::WriteFileBytes("font1.bin", qv::test::ToBytes(bytes));
  LoadCharacterSet(console, "FONT1.BIN");
  for (std::size_t i = 0; i < kCharacterSetBytes; ++i) ASSERT_EQ(console.screen.character_set[i], static_cast<std::uint8_t>(i * 7));
}

TEST_F(ScreenServices, CharacterSetMissingOrShortStops) {
  struct Case {
    const char* name;
    std::size_t size;  // 0: no file
    int code;
  } cases[] = {{"missing.bin", 0, 2}, {"short.bin", 4095, 100}};
  for (const Case& c : cases) {
    if (c.size > 0) qv::test::WriteFileBytes(c.name, qv::test::Bytes(c.size, 1));
    try {
      LoadCharacterSet(console, c.name);
      ADD_FAILURE() << c.name << " loaded";
    } catch (const platform::RuntimeError& stop) {
      EXPECT_EQ(stop.code(), c.code) << c.name;
    }
    EXPECT_EQ(console.screen.character_set, RomCharacterSet()) << "no partial set is used";
  }
}

TEST_F(ScreenServices, FadeTakes64RetracesAndBringsEveryComponentToZero) {
  console.screen.dac[63] = {63, 42, 1};
  std::vector<DacColour> register_63;  // as each retrace shows it
  front_end.set_on_retrace([&](const TextScreen& screen) { register_63.push_back(screen.dac[63]); });
  FadeOutPalette(console);
  ASSERT_EQ(register_63.size(), 64u);
  // The retrace of step k shows the registers as step k-1 wrote them.
  EXPECT_EQ(register_63[0], (DacColour{63, 42, 1}));
  EXPECT_EQ(register_63[1], (DacColour{62, 41, 0}));
  EXPECT_EQ(register_63[42], (DacColour{21, 0, 0}));
  EXPECT_EQ(register_63[62], (DacColour{1, 0, 0}));
  EXPECT_EQ(register_63[63], (DacColour{0, 0, 0}));  // 0 after the 63rd step
  for (const DacColour& colour : console.screen.dac) EXPECT_EQ(colour, (DacColour{0, 0, 0}));
}

TEST_F(ScreenServices, RestoreTextModeUndoesCharacterSetCursorAndFade) {
  console.screen.character_set.fill(0x55);
  HideCursor(console);
  EXPECT_FALSE(console.screen.cursor_visible);
  FadeOutPalette(console);
  RestoreTextMode(console);
  EXPECT_EQ(console.screen.character_set, RomCharacterSet());
  EXPECT_EQ(console.screen.dac, DefaultDacPalette());
  EXPECT_TRUE(console.screen.cursor_visible);
  EXPECT_EQ(Rows(console.screen, 1, 25), std::string(24, '|'));
}

}  // namespace
}  // namespace qv::qvtext
