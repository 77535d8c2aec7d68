// The sources of an issue written in UTF-8 (scripts, articles, the title
// picture) turned into the code page 437 bytes the readers read: LF ends a
// line and becomes CR LF (a CR LF already there stays one line end), every
// other character becomes the byte the magazine's font draws it as (ő 0x93,
// ű 0x96, ☺ 0x01, ─ 0xC4, ...). A leading byte order mark is dropped.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv::tools {

// Throws ToolError "NAME:LINE:COLUMN: ..." (both from 1, the column counted
// in characters) for malformed UTF-8, a control character other than LF (a
// tab, a lone CR) and a character without a place in the code page (ô and û
// too, whose places ő and ű take).
std::vector<std::uint8_t> Utf8SourceToCp437(std::string_view utf8, std::string_view shown_name);

// Code page 437 bytes as UTF-8 with LF line ends: each CR LF becomes LF, the
// rest as platform::Cp437ToUtf8 shows it.
std::string Cp437ToUtf8Source(std::span<const std::uint8_t> cp437);

}  // namespace qv::tools
