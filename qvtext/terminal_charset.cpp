// Code page 437 glyphs in the terminal's character set, through iconv.
#include "qvtext/terminal_charset.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/cp437.h"

namespace qv::qvtext {

namespace {

bool IsUtf8Name(std::string name) {
  for (char& c : name) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return name == "UTF-8" || name == "UTF8";
}

// Symbols that some terminals draw two cells wide (the IBM glyphs of the
// control bytes, arrows, shapes). Box drawing and block elements are one
// cell everywhere.
bool MayBeDrawnWide(char32_t glyph) { return glyph >= 0x2000 && !(glyph >= 0x2500 && glyph <= 0x259F); }

// One conversion through iconv; false when a character cannot be converted.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (ok()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  bool Convert(const std::string& in, std::string& out) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char buffer[32];
    char* in_at = const_cast<char*>(in.data());
    std::size_t in_left = in.size();
    char* out_at = buffer;
    std::size_t out_left = sizeof buffer;
    if (iconv(cd_, &in_at, &in_left, &out_at, &out_left) == static_cast<std::size_t>(-1) || in_left != 0) return false;
    if (iconv(cd_, nullptr, nullptr, &out_at, &out_left) == static_cast<std::size_t>(-1)) return false;
    out.assign(buffer, static_cast<std::size_t>(out_at - buffer));
    return true;
  }

 private:
  iconv_t cd_;
};

}  // namespace

char AsciiStandIn(char32_t glyph) {
  // The accented letters of code page 437 as the screen shows them (0x93 ő,
  // 0x96 ű) and their base letters.
  static constexpr std::pair<char32_t, char> kBaseLetters[] = {
      {U'Ç', 'C'}, {U'ü', 'u'}, {U'é', 'e'}, {U'â', 'a'}, {U'ä', 'a'}, {U'à', 'a'}, {U'å', 'a'}, {U'ç', 'c'},
      {U'ê', 'e'}, {U'ë', 'e'}, {U'è', 'e'}, {U'ï', 'i'}, {U'î', 'i'}, {U'ì', 'i'}, {U'Ä', 'A'}, {U'Å', 'A'},
      {U'É', 'E'}, {U'ő', 'o'}, {U'ö', 'o'}, {U'ò', 'o'}, {U'ű', 'u'}, {U'ù', 'u'}, {U'ÿ', 'y'}, {U'Ö', 'O'},
      {U'Ü', 'U'}, {U'ƒ', 'f'}, {U'á', 'a'}, {U'í', 'i'}, {U'ó', 'o'}, {U'ú', 'u'}, {U'ñ', 'n'}, {U'Ñ', 'N'},
  };
  for (const auto& [letter, base] : kBaseLetters) {
    if (letter == glyph) return base;
  }
  switch (glyph) {
    case 0x2500: case 0x2501: case 0x2504: case 0x2505: case 0x2508: case 0x2509: case 0x254C: case 0x254D:
    case 0x2550: case 0x2574: case 0x2576: case 0x2578: case 0x257A: case 0x257C: case 0x257E:
    case 0x2580: case 0x2584:  // the upper and lower half blocks
      return '-';
    case 0x2502: case 0x2503: case 0x2506: case 0x2507: case 0x250A: case 0x250B: case 0x254E: case 0x254F:
    case 0x2551: case 0x2575: case 0x2577: case 0x2579: case 0x257B: case 0x257D: case 0x257F:
    case 0x258C: case 0x2590:  // the left and right half blocks
      return '|';
    case 0x2588: case 0x2591: case 0x2592: case 0x2593:  // the full block and the shades
      return '#';
    default:
      return glyph >= 0x2500 && glyph <= 0x257F ? '+' : '?';
  }
}

TerminalCharset::TerminalCharset(const std::string& codeset) : utf8_(IsUtf8Name(codeset)) {
  Converter to_terminal(codeset.c_str(), "UTF-8");
  Converter from_terminal("UTF-32LE", codeset.c_str());
  for (int code = 0; code < 256; ++code) {
    const char32_t glyph = platform::Cp437ToUnicode(static_cast<std::uint8_t>(code));
    std::string utf8;
    platform::AppendUtf8(utf8, glyph);
    std::string& shown = glyphs_[static_cast<std::size_t>(code)];
    if (utf8_) {
      shown = utf8;
      width_may_differ_[static_cast<std::size_t>(code)] = MayBeDrawnWide(glyph);
    } else if (glyph >= 0x20 && glyph < 0x7F) {
      shown = std::string(1, static_cast<char>(glyph));
    } else if (glyph == 0x00A0) {
      shown = " ";  // the no-break space is a blank wherever it is missing
    } else if (!(to_terminal.ok() && to_terminal.Convert(utf8, shown))) {
      shown = std::string(1, AsciiStandIn(glyph));
    }
  }
  if (utf8_ || !from_terminal.ok()) return;
  for (int byte = 0x80; byte < 0x100; ++byte) {
    std::string decoded;
    if (!from_terminal.Convert(std::string(1, static_cast<char>(byte)), decoded) || decoded.size() != 4) continue;
    char32_t code_point = 0;
    for (int i = 3; i >= 0; --i) code_point = code_point << 8 | static_cast<unsigned char>(decoded[static_cast<std::size_t>(i)]);
    high_bytes_[static_cast<std::size_t>(byte - 0x80)] = code_point;
  }
}

TerminalCharset TerminalCharset::FromLocale() {
  locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (locale == static_cast<locale_t>(nullptr)) return TerminalCharset("ANSI_X3.4-1968");  // an unknown locale is C's
  TerminalCharset charset(nl_langinfo_l(CODESET, locale));
  freelocale(locale);
  return charset;
}

std::optional<char32_t> TerminalCharset::DecodeByte(std::uint8_t byte) const {
  if (utf8_ || byte < 0x80 || high_bytes_[byte - 0x80] == 0) return std::nullopt;
  return high_bytes_[byte - 0x80];
}

}  // namespace qv::qvtext
