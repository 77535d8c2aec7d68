// The compression methods by number, named once: APPNOTE's name of each
// ("Deflate", "BZip2"), said where a method is refused or described, and
// the shorter word a listing shows ("deflated", "bzip2"), which is also the
// readers' word for their methods 0 to 8.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qv::archive::zip {

struct MethodNaming {
  std::uint16_t method = 0;
  const char* name = nullptr;  // nullptr: APPNOTE gives none
  const char* word = nullptr;  // nullptr: the name
};

inline constexpr MethodNaming kMethodNamings[] = {
    {0, "Stored", "stored"},
    {1, "Shrunk", "shrunk"},
    {2, "Reduce1", "reduced 1"},
    {3, "Reduce2", "reduced 2"},
    {4, "Reduce3", "reduced 3"},
    {5, "Reduce4", "reduced 4"},
    {6, "Implode", "imploded"},
    {7, nullptr, "tokenized"},
    {8, "Deflate", "deflated"},
    {9, "Deflate64", nullptr},
    {10, "PKWARE DCL Implode", nullptr},
    {12, "BZip2", "bzip2"},
    {14, "LZMA", nullptr},
    {18, "IBM TERSE", nullptr},
    {19, "IBM LZ77", nullptr},
    {93, "Zstandard", nullptr},
    {94, "MP3", nullptr},
    {95, "XZ", nullptr},
    {96, "JPEG", nullptr},
    {97, "WavPack", nullptr},
    {98, "PPMd", nullptr},
    {99, "WinZip AES", "AES"},
};

// The listing word of a method, or nullptr for one that has neither word
// nor name; usable in constant initialisers.
constexpr const char* MethodWordText(std::uint16_t method) {
  for (const MethodNaming& m : kMethodNamings)
    if (m.method == method) return m.word ? m.word : m.name;
  return nullptr;
}

// APPNOTE's name; nullopt where it gives none.
std::optional<std::string> KnownMethodName(std::uint16_t method);
// APPNOTE's name, or "method N" where it gives none.
std::string MethodName(std::uint16_t method);
// The listing word, or MethodName where the table has neither.
std::string MethodWord(std::uint16_t method);

}  // namespace qv::archive::zip
