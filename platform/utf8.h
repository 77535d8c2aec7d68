// Well-formed UTF-8 as Unicode defines it: no overlong forms, no
// surrogates, nothing past U+10FFFF. Names from a Unix host and the
// UTF-8 sources of an issue are read with it.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace qv::platform {

// The code point at `text[pos]`, advancing `pos` past it; nothing (and
// `pos` unchanged) when the bytes there are no well-formed UTF-8.
std::optional<char32_t> NextCodePoint(std::string_view text, std::size_t& pos);

// True when all of `text` is well-formed UTF-8.
bool WellFormedUtf8(std::string_view text);

}  // namespace qv::platform
