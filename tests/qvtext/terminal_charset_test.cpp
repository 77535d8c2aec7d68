// The screen's glyphs in the terminal's character set: UTF-8 as it was, a
// set iconv reaches with its own letters, and what a set lacks as the ASCII
// stand-ins (accented letters as their base letters, box drawing as + - |,
// blocks as #, the rest as ?), glyph by glyph.
#include "qvtext/terminal_charset.h"

#include <gtest/gtest.h>

namespace qv::qvtext {
namespace {

TEST(TerminalCharset, GlyphsAsEachSetHasThem) {
  const TerminalCharset utf8("UTF-8");
  const TerminalCharset ascii("ANSI_X3.4-1968");  // what nl_langinfo names for LANG=C
  const TerminalCharset latin2("ISO-8859-2");
  struct Case {
    std::uint8_t code;
    const char* in_utf8;
    const char* in_ascii;
    const char* in_latin2;
  } cases[] = {
      {'A', "A", "A", "A"},           {0x93, "ő", "o", "\xf5"},          {0x96, "ű", "u", "\xfb"},
      {0x94, "ö", "o", "\xf6"},       {0xC4, "─", "-", "-"},             {0xCD, "═", "-", "-"},
      {0xB3, "│", "|", "|"},          {0xBA, "║", "|", "|"},             {0xDA, "┌", "+", "+"},
      {0xCE, "╬", "+", "+"},          {0xC5, "┼", "+", "+"},             {0xDB, "█", "#", "#"},
      {0xB1, "▒", "#", "#"},          {0xDD, "▌", "|", "|"},             {0xDF, "▀", "-", "-"},
      {0x01, "☺", "?", "?"},          {0xFE, "■", "?", "?"},             {0xFF, "\u00a0", " ", " "},
      {0x00, " ", " ", " "},          {0x8E, "Ä", "A", "\xc4"},          {0x91, "æ", "?", "?"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf8.Glyph(c.code), c.in_utf8) << int(c.code);
    EXPECT_EQ(ascii.Glyph(c.code), c.in_ascii) << int(c.code);
    EXPECT_EQ(latin2.Glyph(c.code), c.in_latin2) << int(c.code);
  }
  EXPECT_TRUE(utf8.utf8());
  EXPECT_FALSE(ascii.utf8());
  // Single-byte sets are one cell a glyph; UTF-8's symbols may be two.
  EXPECT_TRUE(utf8.WidthMayDiffer(0x01));
  EXPECT_FALSE(ascii.WidthMayDiffer(0x01));
}

// Code page 0x80-0xA5, the accented letters among them, in a set without
// any (ASCII) and in one that lacks only some (Latin-1 has ö but not ő):
// each letter the set lacks is its base letter.
TEST(TerminalCharset, ALetterASetLacksIsItsBaseLetter) {
  auto shown = [](const TerminalCharset& set, const std::string& cp437) {
    std::string out;
    for (char code : cp437) out += set.Glyph(static_cast<std::uint8_t>(code));
    return out;
  };
  std::string accented;
  for (int code = 0x80; code <= 0xA5; ++code) accented += static_cast<char>(code);
  const TerminalCharset ascii("ANSI_X3.4-1968");
  const TerminalCharset latin1("ISO-8859-1");
  EXPECT_EQ(shown(ascii, accented), "CueaaaaceeeiiiAAE??ooouuyOU????faiounN");
  EXPECT_EQ(shown(ascii, "K\x94sz\x94nt\x93"), "Koszonto");
  EXPECT_EQ(shown(latin1, "K\x94sz\x94nt\x93"), "K\xf6sz\xf6nto");
}

TEST(TerminalCharset, AnUnknownSetIsTakenAsAscii) {
  const TerminalCharset unknown("NO-SUCH-SET");
  EXPECT_EQ(unknown.Glyph(0x93), "o");
  EXPECT_EQ(unknown.Glyph(0xC4), "-");
  EXPECT_FALSE(unknown.DecodeByte(0xF5).has_value());
}

}  // namespace
}  // namespace qv::qvtext
