// The screen's glyphs in the terminal's character set: UTF-8 as it was, a
// set iconv reaches with its own letters, and what a set lacks as the ASCII
// stand-ins (box drawing as + - |, the rest as ?).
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
      {'A', "A", "A", "A"},           {0x93, "ő", "?", "\xf5"},          {0x96, "ű", "?", "\xfb"},
      {0x94, "ö", "?", "\xf6"},       {0xC4, "─", "-", "-"},             {0xCD, "═", "-", "-"},
      {0xB3, "│", "|", "|"},          {0xBA, "║", "|", "|"},             {0xDA, "┌", "+", "+"},
      {0xCE, "╬", "+", "+"},          {0xC5, "┼", "+", "+"},             {0xDB, "█", "?", "?"},
      {0x01, "☺", "?", "?"},          {0xFE, "■", "?", "?"},             {0xFF, "\u00a0", " ", " "},
      {0x00, " ", " ", " "},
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

TEST(TerminalCharset, AnUnknownSetIsTakenAsAscii) {
  const TerminalCharset unknown("NO-SUCH-SET");
  EXPECT_EQ(unknown.Glyph(0x93), "?");
  EXPECT_EQ(unknown.Glyph(0xC4), "-");
  EXPECT_FALSE(unknown.DecodeByte(0xF5).has_value());
}

}  // namespace
}  // namespace qv::qvtext
