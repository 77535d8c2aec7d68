// The terminal picture: what the painter writes, played on a small model
// of a terminal, must give the screen's glyphs and colours; only changed
// cells are drawn again; the cursor follows the model; the 256-colour
// fallback picks the nearest colour.
#include "qvtext/terminal_render.h"

#include <gtest/gtest.h>

#include <random>
#include <tuple>
#include <vector>

#include "platform/cp437.h"
#include "qvtext/colours.h"

namespace qv::qvtext {
namespace {

// Just enough of a terminal: cursor moves (CSI row;col H), colours
// (CSI 38;2;r;g;b and 48;2;r;g;b m, or 38;5;n and 48;5;n m), the cursor's
// visibility (CSI ?25h/l) and UTF-8 glyphs.
struct FakeTerminal {
  struct Cell {
    char32_t glyph = U' ';
    std::int64_t foreground = -1;
    std::int64_t background = -1;
  };
  FakeTerminal(int w, int h) : width(w), height(h), cells(static_cast<std::size_t>(w * h)) {}

  void Play(const std::string& bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
      const auto c = static_cast<unsigned char>(bytes[i]);
      if (c == 0x1b) {
        ASSERT_LT(i + 1, bytes.size());
        ASSERT_EQ(bytes[i + 1], '[');
        std::size_t end = i + 2;
        while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7E)) ++end;
        ASSERT_LT(end, bytes.size());
        Control(bytes.substr(i + 2, end - i - 2), bytes[end]);
        i = end + 1;
        continue;
      }
      std::size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      char32_t code_point = length == 1 ? c : c & (0x7F >> length);
      for (std::size_t k = 1; k < length; ++k) code_point = code_point << 6 | (bytes[i + k] & 0x3F);
      i += length;
      ASSERT_GE(column, 1);
      ASSERT_LE(column, width);
      Cell& cell = cells[static_cast<std::size_t>((row - 1) * width + column - 1)];
      cell = {code_point, foreground, background};
      ++column;
      ++glyphs_written;
    }
  }
  void Control(const std::string& params, char final_byte) {
    std::vector<int> numbers;
    if (final_byte == 'h' || final_byte == 'l') {
      ASSERT_EQ(params, "?25");
      cursor_visible = final_byte == 'h';
      return;
    }
    int n = 0;
    for (char ch : params + ";") {
      if (ch == ';') {
        numbers.push_back(n);
        n = 0;
      } else {
        n = n * 10 + (ch - '0');
      }
    }
    if (final_byte == 'H') {
      ASSERT_EQ(numbers.size(), 2u);
      row = numbers[0];
      column = numbers[1];
      return;
    }
    ASSERT_EQ(final_byte, 'm');
    for (std::size_t k = 0; k < numbers.size();) {
      std::int64_t* target = numbers[k] == 38 ? &foreground : &background;
      ASSERT_TRUE(numbers[k] == 38 || numbers[k] == 48);
      if (numbers[k + 1] == 2) {
        *target = numbers[k + 2] << 16 | numbers[k + 3] << 8 | numbers[k + 4];
        k += 5;
      } else {
        *target = 0x1000000 + numbers[k + 2];
        k += 3;
      }
    }
  }
  const Cell& At(int x, int y) const { return cells[static_cast<std::size_t>((y - 1) * width + x - 1)]; }

  int width;
  int height;
  std::vector<Cell> cells;
  int row = 1;
  int column = 1;
  std::int64_t foreground = -1;
  std::int64_t background = -1;
  bool cursor_visible = true;
  int glyphs_written = 0;
};

void ExpectShows(const FakeTerminal& terminal, const TextScreen& screen, int left, int top) {
  for (int y = 1; y <= kRows; ++y) {
    for (int x = 1; x <= kColumns; ++x) {
      const Cell& cell = screen.At(x, y);
      const FakeTerminal::Cell& shown = terminal.At(left + x - 1, top + y - 1);
      ASSERT_EQ(shown.glyph, platform::Cp437ToUnicode(cell.character)) << x << "," << y;
      ASSERT_EQ(shown.foreground, ForegroundRgb(screen, cell.attribute)) << x << "," << y;
      ASSERT_EQ(shown.background, BackgroundRgb(screen, cell.attribute)) << x << "," << y;
    }
  }
}

TEST(TerminalPainter, RandomScreensArePaintedExactlyWithOnlyTheChangesRedrawn) {
  std::mt19937 random(6);
  FakeTerminal terminal(100, 30);
  TerminalPainter painter(ColourDepth::kTrueColour);
  painter.SetOrigin(11, 3);
  TextScreen screen;
  for (Cell& cell : screen.cells) cell = {static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random())};
  std::string out;
  painter.Paint(screen, out);
  terminal.Play(out);
  ExpectShows(terminal, screen, 11, 3);
  EXPECT_EQ(terminal.glyphs_written, 2000);

  for (int round = 0; round < 20; ++round) {
    const int changes = static_cast<int>(random() % 40);
    for (int i = 0; i < changes; ++i) {
      screen.cells[random() % screen.cells.size()] = {static_cast<std::uint8_t>(random()),
                                                      static_cast<std::uint8_t>(random())};
    }
    if (round % 5 == 4) screen.dac[random() % 64] = {static_cast<std::uint8_t>(random() % 64), 0, 0};
    terminal.glyphs_written = 0;
    out.clear();
    painter.Paint(screen, out);
    terminal.Play(out);
    ExpectShows(terminal, screen, 11, 3);
    EXPECT_LE(terminal.glyphs_written, round % 5 == 4 ? 2000 : changes) << round;
  }
  out.clear();
  painter.Paint(screen, out);
  EXPECT_EQ(out, "");
}

TEST(TerminalPainter, ThePaletteFadeIsSeenThroughTheColours) {
  FakeTerminal terminal(80, 25);
  TerminalPainter painter(ColourDepth::kTrueColour);
  TextScreen screen;
  screen.attribute = 0x1F;
  screen.Clear();
  std::string out;
  painter.Paint(screen, out);
  terminal.Play(out);
  EXPECT_EQ(terminal.At(1, 1).foreground, 0xFFFFFF);
  EXPECT_EQ(terminal.At(1, 1).background, 0x0000AA);
  for (DacColour& colour : screen.dac) colour = {0, 0, 0};
  out.clear();
  painter.Paint(screen, out);
  terminal.Play(out);
  EXPECT_EQ(terminal.At(80, 25).foreground, 0);
  EXPECT_EQ(terminal.At(80, 25).background, 0);
}

TEST(TerminalPainter, CursorFollowsTheModel) {
  FakeTerminal terminal(80, 25);
  TerminalPainter painter(ColourDepth::kTrueColour);
  TextScreen screen;
  screen.PlaceCursor(7, 4);
  std::string out;
  painter.Paint(screen, out);
  terminal.Play(out);
  EXPECT_TRUE(terminal.cursor_visible);
  EXPECT_EQ(terminal.row, 4);
  EXPECT_EQ(terminal.column, 7);
  screen.cursor_visible = false;
  out.clear();
  painter.Paint(screen, out);
  terminal.Play(out);
  EXPECT_FALSE(terminal.cursor_visible);
}

TEST(TerminalPainter, Fallback256ColoursAreTheNearest) {
  EXPECT_EQ(NearestXtermColour(0x000000), 16);
  EXPECT_EQ(NearestXtermColour(0xFFFFFF), 231);
  EXPECT_EQ(NearestXtermColour(0x0000AA), 19);
  EXPECT_EQ(NearestXtermColour(0xAA5500), 130);
  EXPECT_EQ(NearestXtermColour(0x555555), 240);
  EXPECT_EQ(NearestXtermColour(0xAAAAAA), 248);

  FakeTerminal terminal(80, 25);
  TerminalPainter painter(ColourDepth::k256);
  TextScreen screen;
  screen.attribute = 0x1F;
  screen.Clear();
  std::string out;
  painter.Paint(screen, out);
  terminal.Play(out);
  EXPECT_EQ(terminal.At(1, 1).foreground, 0x1000000 + 231);
  EXPECT_EQ(terminal.At(1, 1).background, 0x1000000 + 19);
}

// The depth from terminfo's `colors` (0: none named) and COLORTERM.
TEST(TerminalPainter, TheColourDepthIsWhatTheTerminalHas) {
  struct Case {
    int colours;
    bool colour_term_24_bit;
    ColourDepth depth;
  } cases[] = {
      {0, false, ColourDepth::k8},        {2, false, ColourDepth::k8},       {8, false, ColourDepth::k8},
      {15, false, ColourDepth::k8},       {16, false, ColourDepth::k16},     {88, false, ColourDepth::k16},
      {256, false, ColourDepth::k256},    {32767, false, ColourDepth::k256}, {1 << 24, false, ColourDepth::kTrueColour},
      {8, true, ColourDepth::kTrueColour}, {256, true, ColourDepth::kTrueColour},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DepthForColours(c.colours, c.colour_term_24_bit), c.depth) << c.colours << " " << c.colour_term_24_bit;
  }
}

// With 16 and 8 colours the screen's colours are the nearest ANSI ones: the
// default palette's exactly (the DOS order is blue first, ANSI's red), a
// faded one the nearest; with 8 a bright foreground is bold, a bright
// background its dark form.
TEST(TerminalPainter, SixteenAndEightColoursAreTheNearest) {
  struct Case {
    std::uint32_t rgb;
    int ansi;
  } cases[] = {
      {0x000000, 0}, {0x0000AA, 4}, {0x00AA00, 2}, {0xAA5500, 3},  {0xAAAAAA, 7}, {0x555555, 8},
      {0xFFFFFF, 15}, {0xFF5555, 9}, {0x5555FF, 12}, {0x000060, 4}, {0x101010, 0}, {0xC0C0C0, 7},
  };
  for (const Case& c : cases) EXPECT_EQ(NearestAnsiColour(c.rgb), c.ansi) << std::hex << c.rgb;

  TextScreen screen;
  screen.attribute = 0x1F;  // white on blue
  screen.Clear();
  screen.At(2, 1).attribute = 0x47;  // light grey on red
  screen.dac[4] = {63, 21, 21};       // red as bright red
  for (const auto& [depth, first_cell, second_cell] :
       {std::tuple{ColourDepth::k16, "\x1b[97;44m", "\x1b[37;101m"},
        std::tuple{ColourDepth::k8, "\x1b[1;37;44m", "\x1b[22;37;41m"}}) {
    TerminalPainter painter(depth);
    std::string out;
    painter.Paint(screen, out);
    EXPECT_EQ(out.find(std::string("\x1b[1;1H") + first_cell + " " + second_cell + " "), 0u) << out.substr(0, 40);
  }
}

}  // namespace
}  // namespace qv::qvtext
