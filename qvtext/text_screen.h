// The text screen of the reader: 80x25 cells of character and attribute, the
// cursor, the current colours, the loaded 8x16 character set and the 256 DAC
// colour registers of the colour text mode. This model is the one truth:
// the procedures change it, the front ends show it and the tests read it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/rom_font.h"

namespace qv::qvtext {

inline constexpr int kColumns = 80;
inline constexpr int kRows = 25;
inline constexpr std::size_t kCharacterSetBytes = 4096;  // 256 glyphs of 16 row bytes
inline constexpr int kGlyphHeight = 16;
inline constexpr int kDacRegisters = 256;

// Attribute byte: bits 0-3 foreground, bits 4-6 background, bit 7 blink.
inline constexpr std::uint8_t kNormalAttribute = 0x07;  // light grey on black, as mode 3 clears

struct Cell {
  std::uint8_t character = ' ';
  std::uint8_t attribute = kNormalAttribute;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// One DAC register: red, green, blue of 0-63.
struct DacColour {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  friend bool operator==(const DacColour&, const DacColour&) = default;
};

using CharacterSet = std::array<std::uint8_t, kCharacterSetBytes>;
using DacPalette = std::array<DacColour, kDacRegisters>;

// The character set in place of the video card's ROM set.
using platform::RomCharacterSet;
static_assert(std::is_same_v<CharacterSet, platform::RomFont>);

// The DAC contents after a mode 3 set: registers 0-63 hold the 64 colours
// rgbRGB (primary bits 0-2 worth 42, secondary bits 3-5 worth 21), 64-255
// the rest of the standard 256-colour table.
const DacPalette& DefaultDacPalette();

// The DAC register that text colour c (0-15) shows through in mode 3: the
// attribute controller's default palette maps 0-5 to 0-5, 6 to 20 (brown),
// 7 to 7 and 8-15 to 56-63; the colour select register is 0.
int PaletteRegisterOfColour(int colour);

struct TextScreen {
  std::array<Cell, kColumns * kRows> cells{};
  int cursor_x = 1;  // column 1-80
  int cursor_y = 1;  // row 1-25
  bool cursor_visible = true;
  std::uint8_t attribute = kNormalAttribute;  // the current colours
  CharacterSet character_set = RomCharacterSet();
  DacPalette dac = DefaultDacPalette();

  Cell& At(int x, int y) { return cells[static_cast<std::size_t>((y - 1) * kColumns + (x - 1))]; }
  const Cell& At(int x, int y) const { return cells[static_cast<std::size_t>((y - 1) * kColumns + (x - 1))]; }

  // Sets bits 0-3 to f and clears the blink bit.
  void SetForeground(int foreground);
  // Only the low three bits of b are kept: 15 gives light grey (7).
  void SetBackground(int background);
  // Every cell becomes a space in the current colours; the cursor goes to 1,1.
  void Clear();
  // Column x, row y, both from 1; values outside the screen are clamped.
  void PlaceCursor(int x, int y);
  // Each byte is drawn as its glyph in the current colours; after column 80
  // the cursor goes to column 1 of the next row, and leaving row 25 scrolls.
  void Write(std::string_view cp437);
  // Column 1 of the next row, scrolling when it leaves row 25.
  void LineBreak();
  void WriteLine(std::string_view cp437) {
    Write(cp437);
    LineBreak();
  }
  // Mode 3 set: blank screen in 07h, ROM characters, default palette, the
  // normal cursor at 1,1. The current colours are the console's and stay.
  void SetTextMode3();

  // The row's characters as bytes, for tests and captures.
  std::string RowText(int y) const;

 private:
  void ScrollUp();
};

}  // namespace qv::qvtext
