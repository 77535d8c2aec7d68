// Well-formed UTF-8: what a Unix host's name must be to be taken as it stands.
#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <string_view>

namespace qv::platform {
namespace {

TEST(Utf8, WellFormedByUnicodesTableOnly) {
  struct Row {
    std::string_view text;
    bool well_formed;
  };
  using namespace std::string_view_literals;
  const Row rows[] = {
      {""sv, true},
      {"plain.txt"sv, true},
      {"\xC3\xA1rv\xC3\xADz \xC5\x91.txt"sv, true},  // árvíz ő.txt
      {"\xE2\x82\xAC \xF0\x9F\x93\x81"sv, true},       // € and a four-byte folder
      {"\xF4\x8F\xBF\xBF"sv, true},                    // U+10FFFF, the last
      {"\xA0rv\xA1z.txt"sv, false},                    // code page 437's árvíz
      {"a\xC0\xAF" "b"sv, false},                      // an overlong '/'
      {"\xE0\x80\xAF"sv, false},                      // another
      {"\xED\xA0\x80"sv, false},                      // a surrogate
      {"\xF4\x90\x80\x80"sv, false},                  // past U+10FFFF
      {"\xC3"sv, false},                              // cut short
      {"\xE2\x82 x"sv, false},                        // a continuation missing
      {"\x80"sv, false},                              // a continuation alone
      {"\xFF"sv, false},
  };
  for (const Row& row : rows) EXPECT_EQ(WellFormedUtf8(row.text), row.well_formed) << testing::PrintToString(row.text);
}

TEST(Utf8, NextCodePointAdvancesOnlyOverWhatItDecodes) {
  std::size_t pos = 0;
  constexpr std::string_view text = "\xC5\x91\xFFz";
  EXPECT_EQ(NextCodePoint(text, pos), std::optional<char32_t>(0x151));
  EXPECT_EQ(pos, 2u);
  EXPECT_EQ(NextCodePoint(text, pos), std::nullopt);
  EXPECT_EQ(pos, 2u);
}

}  // namespace
}  // namespace qv::platform
