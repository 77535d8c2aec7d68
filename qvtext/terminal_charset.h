// The terminal's character set, as the locale names it (LC_ALL, LC_CTYPE,
// LANG): UTF-8, or any other set iconv knows. Each code page 437 glyph is
// written as the set has it; where it lacks one, box drawing becomes `+`,
// `-` and `|` and any other glyph `?`. Typed bytes of a set other than
// UTF-8 are read as that set's characters.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace qv::qvtext {

class TerminalCharset {
 public:
  // The set of `codeset` (a name of nl_langinfo(CODESET) or iconv); one
  // iconv cannot reach is taken as ASCII.
  explicit TerminalCharset(const std::string& codeset);
  // The set of the locale the environment names, read without changing
  // the program's own locale.
  static TerminalCharset FromLocale();

  bool utf8() const { return utf8_; }
  // The bytes that show code page 437 code `code`.
  const std::string& Glyph(std::uint8_t code) const { return glyphs_[code]; }
  // Whether some terminals draw the glyph two cells wide (the cursor is then
  // placed anew after it).
  bool WidthMayDiffer(std::uint8_t code) const { return width_may_differ_[code]; }
  // The Unicode character of a typed byte 80h-FFh of a set other than
  // UTF-8; nothing where the set has none.
  std::optional<char32_t> DecodeByte(std::uint8_t byte) const;

 private:
  bool utf8_ = true;
  std::array<std::string, 256> glyphs_;
  std::array<bool, 256> width_may_differ_{};
  std::array<char32_t, 128> high_bytes_{};  // 0: no character
};

// The ASCII stand-in of a glyph the terminal's set lacks, one cell wide as
// the glyph: the base letter of an accented letter (ő as o), `-`, `|` or `+`
// for box drawing (horizontal lines, vertical lines, corners and joins; the
// half blocks as lines), `#` for the full block and the shades, `?` for the
// rest.
char AsciiStandIn(char32_t glyph);

}  // namespace qv::qvtext
