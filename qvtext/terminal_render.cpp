// Drawing the text screen on a terminal with as few bytes as it takes.
#include "qvtext/terminal_render.h"

#include <algorithm>
#include <cstdlib>

#include "qvtext/colours.h"

namespace qv::qvtext {

namespace {

void AppendNumber(std::string& out, int value) {
  char digits[12];
  char* p = digits + sizeof digits;
  unsigned v = static_cast<unsigned>(value);
  do {
    *--p = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  out.append(p, static_cast<std::size_t>(digits + sizeof digits - p));
}

// The parameters of a foreground (`layer` 38) or background (48) colour.
void AppendColour(std::string& out, ColourDepth depth, int layer, std::uint32_t rgb) {
  switch (depth) {
    case ColourDepth::kTrueColour:
      AppendNumber(out, layer);
      out += ";2;";
      AppendNumber(out, static_cast<int>((rgb >> 16) & 0xFF));
      out += ';';
      AppendNumber(out, static_cast<int>((rgb >> 8) & 0xFF));
      out += ';';
      AppendNumber(out, static_cast<int>(rgb & 0xFF));
      return;
    case ColourDepth::k256:
      AppendNumber(out, layer);
      out += ";5;";
      AppendNumber(out, NearestXtermColour(rgb));
      return;
    case ColourDepth::k16: {
      // 30-37 and 40-47, their bright forms 90-97 and 100-107.
      const int colour = NearestAnsiColour(rgb);
      const int first = layer == 38 ? (colour < 8 ? 30 : 90) : (colour < 8 ? 40 : 100);
      AppendNumber(out, first + colour % 8);
      return;
    }
    case ColourDepth::k8: {
      const int colour = NearestAnsiColour(rgb);
      if (layer == 48) {
        AppendNumber(out, 40 + colour % 8);
        return;
      }
      out += colour < 8 ? "22;" : "1;";
      AppendNumber(out, 30 + colour % 8);
      return;
    }
  }
}

int Square(int v) { return v * v; }

}  // namespace

ColourDepth DepthForColours(int terminfo_colours, bool colour_term_24_bit) {
  if (colour_term_24_bit || terminfo_colours >= 1 << 24) return ColourDepth::kTrueColour;
  if (terminfo_colours >= 256) return ColourDepth::k256;
  if (terminfo_colours >= 16) return ColourDepth::k16;
  return ColourDepth::k8;
}

int NearestAnsiColour(std::uint32_t rgb) {
  static constexpr std::uint32_t kShades[16] = {
      0x000000, 0xAA0000, 0x00AA00, 0xAA5500, 0x0000AA, 0xAA00AA, 0x00AAAA, 0xAAAAAA,
      0x555555, 0xFF5555, 0x55FF55, 0xFFFF55, 0x5555FF, 0xFF55FF, 0x55FFFF, 0xFFFFFF,
  };
  auto distance = [rgb](std::uint32_t shade) {
    return Square(static_cast<int>((rgb >> 16) & 0xFF) - static_cast<int>((shade >> 16) & 0xFF)) +
           Square(static_cast<int>((rgb >> 8) & 0xFF) - static_cast<int>((shade >> 8) & 0xFF)) +
           Square(static_cast<int>(rgb & 0xFF) - static_cast<int>(shade & 0xFF));
  };
  int best = 0;
  for (int i = 1; i < 16; ++i) {
    if (distance(kShades[i]) < distance(kShades[best])) best = i;
  }
  return best;
}

int NearestXtermColour(std::uint32_t rgb) {
  const int r = static_cast<int>((rgb >> 16) & 0xFF);
  const int g = static_cast<int>((rgb >> 8) & 0xFF);
  const int b = static_cast<int>(rgb & 0xFF);
  constexpr int kCubeLevels[6] = {0, 95, 135, 175, 215, 255};
  auto nearest_level = [&](int v) {
    int best = 0;
    for (int i = 1; i < 6; ++i) {
      if (std::abs(kCubeLevels[i] - v) < std::abs(kCubeLevels[best] - v)) best = i;
    }
    return best;
  };
  const int cr = nearest_level(r);
  const int cg = nearest_level(g);
  const int cb = nearest_level(b);
  const int cube_distance =
      Square(kCubeLevels[cr] - r) + Square(kCubeLevels[cg] - g) + Square(kCubeLevels[cb] - b);
  // Greys 232-255 are 8, 18, ..., 238.
  const int grey_index = std::min(23, std::max(0, ((r + g + b) / 3 - 3) / 10));
  const int grey = 8 + 10 * grey_index;
  const int grey_distance = Square(grey - r) + Square(grey - g) + Square(grey - b);
  if (grey_distance < cube_distance) return 232 + grey_index;
  return 16 + 36 * cr + 6 * cg + cb;
}

void TerminalPainter::SetOrigin(int left, int top) {
  if (left != left_ || top != top_) Invalidate();
  left_ = left;
  top_ = top;
}

void TerminalPainter::Invalidate() {
  valid_ = false;
  cursor_column_ = 0;
  cursor_row_ = 0;
  foreground_ = -1;
  background_ = -1;
  cursor_shown_ = -1;
}

void TerminalPainter::MoveTo(int column, int row, std::string& out) {
  if (column == cursor_column_ && row == cursor_row_) return;
  out += "\x1b[";
  AppendNumber(out, row);
  out += ';';
  AppendNumber(out, column);
  out += 'H';
  cursor_column_ = column;
  cursor_row_ = row;
}

void TerminalPainter::SetColours(std::uint32_t foreground, std::uint32_t background, std::string& out) {
  const bool new_foreground = foreground_ != foreground;
  const bool new_background = background_ != background;
  if (!new_foreground && !new_background) return;
  out += "\x1b[";
  if (new_foreground) AppendColour(out, depth_, 38, foreground);
  if (new_background) {
    if (new_foreground) out += ';';
    AppendColour(out, depth_, 48, background);
  }
  out += 'm';
  foreground_ = foreground;
  background_ = background;
}

void TerminalPainter::Paint(const TextScreen& screen, std::string& out) {
  // The colours of every attribute through this palette, worked out once.
  std::array<std::uint32_t, 256> foregrounds;
  std::array<std::uint32_t, 256> backgrounds;
  for (int a = 0; a < 256; ++a) {
    foregrounds[static_cast<std::size_t>(a)] = ForegroundRgb(screen, static_cast<std::uint8_t>(a));
    backgrounds[static_cast<std::size_t>(a)] = BackgroundRgb(screen, static_cast<std::uint8_t>(a));
  }
  for (int y = 1; y <= kRows; ++y) {
    for (int x = 1; x <= kColumns; ++x) {
      const Cell& cell = screen.At(x, y);
      const ShownCell wanted{cell.character, foregrounds[cell.attribute], backgrounds[cell.attribute]};
      ShownCell& shown = shown_[static_cast<std::size_t>((y - 1) * kColumns + (x - 1))];
      if (valid_ && shown == wanted) continue;
      MoveTo(left_ + x - 1, top_ + y - 1, out);
      SetColours(wanted.foreground, wanted.background, out);
      out += charset_.Glyph(cell.character);
      shown = wanted;
      cursor_column_ = charset_.WidthMayDiffer(cell.character) ? 0 : cursor_column_ + 1;
    }
  }
  valid_ = true;
  if (screen.cursor_visible) {
    MoveTo(left_ + screen.cursor_x - 1, top_ + screen.cursor_y - 1, out);
    if (cursor_shown_ != 1) out += "\x1b[?25h";
    cursor_shown_ = 1;
  } else if (cursor_shown_ != 0) {
    out += "\x1b[?25l";
    cursor_shown_ = 0;
  }
}

}  // namespace qv::qvtext
