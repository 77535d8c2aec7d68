// Helpers for reading the text screen in tests.
#include "run_fixture.h"

namespace qv::test {

std::string TextAt(const qvtext::TextScreen& screen, int x, int y, int length) {
  return screen.RowText(y).substr(static_cast<std::size_t>(x - 1), static_cast<std::size_t>(length));
}

std::string TextDown(const qvtext::TextScreen& screen, int x, int y, int length) {
  std::string text;
  for (int row = y; row < y + length; ++row) text.push_back(static_cast<char>(screen.At(x, row).character));
  return text;
}

bool AttributesAre(const qvtext::TextScreen& screen, int x, int y, int length, std::uint8_t attribute) {
  for (int column = x; column < x + length; ++column) {
    if (screen.At(column, y).attribute != attribute) return false;
  }
  return true;
}

std::string Rows(const qvtext::TextScreen& screen, int y1, int y2) {
  std::string text;
  for (int y = y1; y <= y2; ++y) {
    std::string row = screen.RowText(y);
    row.erase(row.find_last_not_of(' ') + 1);
    if (y > y1) text += '|';
    text += row;
  }
  return text;
}

}  // namespace qv::test
