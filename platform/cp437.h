// Code page 437 at the edge: texts stay bytes inside the programs and become
// Unicode only where the host shows them. 0x93 is shown as ő and 0x96 as ű,
// as the magazine's own font draws them; 0x01-0x1F and 0x7F are the IBM
// glyphs (☺ ☻ ♥ … ⌂), not control characters; byte 0 is the blank it draws.
// Standard code page 437 (ô, û) is there for texts from elsewhere.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv::platform {

// Which glyphs 0x93 and 0x96 show: the magazine's ő and ű (its own texts
// and data files), or standard code page 437's ô and û (anyone's archive).
enum class Cp437Glyphs { kMagazine, kStandard };

char32_t Cp437ToUnicode(std::uint8_t byte, Cp437Glyphs glyphs = Cp437Glyphs::kMagazine);
// The byte that Cp437ToUnicode shows as `code_point` with the magazine's
// glyphs (bytes 1-255; U+0020 is the space 0x20, not byte 0); nothing for a
// character without a place in the code page, ô and û among them, whose
// places ő and ű take.
std::optional<std::uint8_t> UnicodeToCp437(char32_t code_point);
std::string Cp437ToUtf8(std::string_view cp437, Cp437Glyphs glyphs = Cp437Glyphs::kMagazine);
void AppendUtf8(std::string& out, char32_t code_point);

}  // namespace qv::platform
