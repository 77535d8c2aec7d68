// Member names: matching a stored name against the caller's member spec,
// and the text functions the matching and flat extraction use. Names are
// code page 437 bytes; only ASCII a-z change case.
#pragma once

#include <string>
#include <string_view>

#include "archive/build.h"

namespace qv::archive::inline QV_ARCHIVE_BUILD {

// Names are matched as length-prefixed texts of at most this many characters.
inline constexpr std::size_t kMatchTextCapacity = 255;

// Empty spec and "*.*" match all; "*.EXT" compares EXT with everything after
// the first '.' of the name; "BASE*" and "BASE.*" compare a prefix of the
// part before the first '.'; anything else the whole name. Letters ignore
// case; '?' is an ordinary character. The name includes its directories.
bool NameMatchesSpec(std::string_view spec, std::string_view name);
// The text a whole-name spec and a name are compared by: their first
// kMatchTextCapacity characters in upper case.
std::string MatchText(std::string_view text);
// True for a spec that matches exactly the names of its own MatchText: none
// of "", "*.*", "*.EXT", "BASE*", "BASE.*".
bool SpecIsWholeName(std::string_view spec);

std::string UpperCaseCopy(std::string_view text);       // ASCII a-z to A-Z only
std::string_view NamePartOfPath(std::string_view path);  // after the last '/', ':' or '\'
std::string_view ExtensionPart(std::string_view name);   // after the first '.'; empty without one
std::string_view BaseNamePart(std::string_view name);    // before the first '.'; all without one

}  // namespace qv::archive
