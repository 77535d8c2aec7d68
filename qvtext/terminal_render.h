// The terminal picture of the text screen: escape sequences that bring a
// terminal from what it shows to the model's cells, drawing only the cells
// whose glyph or colours changed. Code page 437 becomes the terminal's
// character set (terminal_charset.h; in UTF-8 0x93 as ő, 0x96 as ű, the
// control bytes as their IBM glyphs); colours come from the DAC registers
// in 24-bit form, or as the nearest of the 256, 16 or 8 colours the
// terminal has (with 8, a bright foreground is bold, as 8-colour terminals
// show bright colours).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "qvtext/terminal_charset.h"
#include "qvtext/text_screen.h"

namespace qv::qvtext {

enum class ColourDepth { kTrueColour, k256, k16, k8 };

// The colours to use for a terminal whose terminfo entry has `colors`
// `terminfo_colours` (0 or less where it names none): 24 bits where
// COLORTERM says so or terminfo has 2^24, else the largest of 256, 16 and 8
// it has, and 8 where it has fewer.
ColourDepth DepthForColours(int terminfo_colours, bool colour_term_24_bit);

// The nearest colour of the 256-colour set (the 6x6x6 cube at 16-231 and
// the grey ramp at 232-255) to 0xRRGGBB.
int NearestXtermColour(std::uint32_t rgb);

// The nearest of the 16 ANSI colours, in the VGA shades the console gives
// them (0 black, 1 red, ..., 7 light grey, 8-15 their bright forms), to
// 0xRRGGBB. Of 8, the colour is its dark form (the number modulo 8).
int NearestAnsiColour(std::uint32_t rgb);

class TerminalPainter {
 public:
  explicit TerminalPainter(ColourDepth depth, TerminalCharset charset = TerminalCharset("UTF-8"))
      : depth_(depth), charset_(std::move(charset)) {}

  // The screen's top left cell at terminal column `left`, row `top` (from 1).
  void SetOrigin(int left, int top);
  // Forget what the terminal shows: the next Paint draws every cell.
  void Invalidate();
  // Appends to `out` what turns the terminal's picture into `screen`,
  // including the cursor's place and visibility.
  void Paint(const TextScreen& screen, std::string& out);

 private:
  struct ShownCell {
    std::uint8_t character = 0;
    std::uint32_t foreground = 0;
    std::uint32_t background = 0;
    friend bool operator==(const ShownCell&, const ShownCell&) = default;
  };
  void MoveTo(int column, int row, std::string& out);
  void SetColours(std::uint32_t foreground, std::uint32_t background, std::string& out);

  ColourDepth depth_;
  TerminalCharset charset_;
  int left_ = 1;
  int top_ = 1;
  bool valid_ = false;
  std::array<ShownCell, kColumns * kRows> shown_{};
  // The terminal's state as far as we know it; 0 or -1 when unknown.
  int cursor_column_ = 0;
  int cursor_row_ = 0;
  std::int64_t foreground_ = -1;
  std::int64_t background_ = -1;
  int cursor_shown_ = -1;
};

}  // namespace qv::qvtext
