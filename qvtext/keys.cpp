// The key tables shared by the front ends.
#include "qvtext/keys.h"

#include <string_view>

namespace qv::qvtext {

std::optional<std::uint8_t> AltScanCode(std::uint8_t character) {
  // The letter rows of the PC keyboard, each with the scan code of its
  // first key; keys of a row have consecutive codes.
  struct Row {
    std::string_view keys;
    std::uint8_t first_scan;
  };
  constexpr Row kRows[] = {{"qwertyuiop", 16}, {"asdfghjkl", 30}, {"zxcvbnm", 44}, {"1234567890", 120}};
  const char key = character >= 'A' && character <= 'Z' ? static_cast<char>(character - 'A' + 'a')
                                                         : static_cast<char>(character);
  for (const Row& row : kRows) {
    const std::size_t at = row.keys.find(key);
    if (at != std::string_view::npos) return static_cast<std::uint8_t>(row.first_scan + at);
  }
  return std::nullopt;
}

void DropWaitingKeysButBreak(std::deque<KeyPress>& keys) {
  bool break_waiting = false;
  for (const KeyPress& key : keys) break_waiting = break_waiting || key.is_break;
  keys.clear();
  if (break_waiting) keys.push_back(KeyPress::Break());
}

}  // namespace qv::qvtext
