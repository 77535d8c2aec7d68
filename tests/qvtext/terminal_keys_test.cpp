// Terminal input to keys: the escape sequences of the arrow, page and
// editing keys, ESC alone, Alt and a key, Ctrl-C, DEL, UTF-8 characters and
// those of another character set, and sequences split across reads.
#include "qvtext/terminal_keys.h"

#include <gtest/gtest.h>

#include <vector>

namespace qv::qvtext {
namespace {

std::vector<KeyPress> Decode(std::string_view bytes) {
  TerminalKeyDecoder decoder;
  decoder.Feed(bytes);
  std::vector<KeyPress> keys;
  while (auto key = decoder.Next(true)) keys.push_back(*key);
  return keys;
}

TEST(TerminalKeys, SequencesAndBytes) {
  const auto E = KeyPress::Extended;
  const auto C = KeyPress::Character;
  struct Case {
    const char* bytes;
    std::vector<KeyPress> keys;
  } cases[] = {
      {"\x1b[A", {E(72)}},        {"\x1b[B", {E(80)}},      {"\x1b[C", {E(77)}},      {"\x1b[D", {E(75)}},
      {"\x1bOA", {E(72)}},        {"\x1bOD", {E(75)}},      {"\x1b[5~", {E(73)}},     {"\x1b[6~", {E(81)}},
      {"\x1b[H", {E(71)}},        {"\x1b[1~", {E(71)}},     {"\x1bOH", {E(71)}},      {"\x1b[7~", {E(71)}},
      {"\x1b[F", {E(79)}},        {"\x1b[4~", {E(79)}},     {"\x1b[8~", {E(79)}},     {"\x1b[2~", {E(82)}},
      {"\x1b[3~", {E(83)}},       {"\x1bOP", {E(59)}},      {"\x1b[15~", {E(63)}},    {"\x1b[21~", {E(68)}},
      {"\x1b[[A", {E(59)}},       {"\x1b[1;5C", {E(77)}},   {"\x1b[5;3~", {E(73)}},   {"\x1b[200~", {}},
      {"\x1b[Z", {}},             {"\x1bOM", {C(13)}},      {"\r", {C(13)}},          {" ", {C(32)}},
      {"\x1b", {C(27)}},          {"\x1b\x1b", {C(27), C(27)}},                       {"\x1b-", {C(27), C('-')}},
      // Alt and a letter or digit: 0 and the PC scan code.
      {"\x1bx", {E(45)}},         {"\x1bX", {E(45)}},      {"\x1bq", {E(16)}},      {"\x1bm", {E(50)}},
      {"\x1b" "1", {E(120)}},      {"\x1b" "0", {E(129)}},     {"\x1b\x1bx", {C(27), E(45)}},
      {"\x03", {KeyPress::Break()}},                        {"\x7f", {C(8)}},         {"\x08", {C(8)}},
      {"\xc3\xa1", {C(0xA0)}},    {"\xc5\x91", {C(0x93)}},  {"\xc5\xb1", {C(0x96)}},  {"\xc3\x96", {C(0x99)}},
      {"\xe2\x82\xac", {}},       {"\xff", {}},             {"a\x1b[Bb", {C('a'), E(80), C('b')}},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes), c.keys) << ::testing::PrintToString(std::string(c.bytes));
}

TEST(TerminalKeys, EscWaitsForTheRestOfASequenceUntilInputIsIdle) {
  TerminalKeyDecoder decoder;
  decoder.Feed("\x1b");
  EXPECT_FALSE(decoder.Next(false).has_value());
  decoder.Feed("[");
  EXPECT_FALSE(decoder.Next(false).has_value());
  decoder.Feed("6");
  EXPECT_FALSE(decoder.Next(false).has_value());
  decoder.Feed("~");
  EXPECT_EQ(decoder.Next(false), KeyPress::Extended(81));
  EXPECT_FALSE(decoder.HoldsPartialKey());

  decoder.Feed("\x1b");
  EXPECT_FALSE(decoder.Next(false).has_value());
  EXPECT_TRUE(decoder.HoldsPartialKey());
  EXPECT_EQ(decoder.Next(true), KeyPress::Character(27));

  decoder.Feed("\xc5");  // half of ő
  EXPECT_FALSE(decoder.Next(false).has_value());
  decoder.Feed("\x91");
  EXPECT_EQ(decoder.Next(false), KeyPress::Character(0x93));
}

TEST(TerminalKeys, BytesOfANonUtf8SetReadAsThatSetsCharacters) {
  const TerminalCharset latin2("ISO-8859-2");
  TerminalKeyDecoder decoder(&latin2);
  // ISO-8859-2: F5 is ő, FB is ű, E1 is á; A4 is the currency sign, which
  // code page 437 lacks.
  decoder.Feed("\xf5\xfb\xe1\xa4" "a\x1b[A");
  std::vector<KeyPress> keys;
  while (auto key = decoder.Next(true)) keys.push_back(*key);
  EXPECT_EQ(keys, (std::vector<KeyPress>{KeyPress::Character(0x93), KeyPress::Character(0x96),
                                         KeyPress::Character(0xA0), KeyPress::Character('a'), KeyPress::Extended(72)}));
}

}  // namespace
}  // namespace qv::qvtext
