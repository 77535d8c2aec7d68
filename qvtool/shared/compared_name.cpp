// The readers' comparison of names.
#include "qvtool/shared/compared_name.h"

namespace qv::tools {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string ComparedName(std::string_view dos_name) {
  std::string key;
  std::size_t start = 0;
  // Goes one index past the end so that the last part is closed like the others: in "A\B" the pass
  // at i = 3 takes "B".
  for (std::size_t i = 0; i <= dos_name.size(); ++i) {
    if (i < dos_name.size() && !IsSeparator(dos_name[i])) continue;
    const std::string_view part = dos_name.substr(start, i - start);
    start = i + 1;
    // Leading, doubled and trailing separators give empty parts and vanish here; ".." is kept as a
    // part like any other.
    if (part.empty() || part == ".") continue;
    if (!key.empty()) key += '/';
    for (const char c : part) key += AsciiLower(c);
  }
  return key;
}

}  // namespace qv::tools
