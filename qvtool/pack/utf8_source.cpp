// UTF-8 sources to code page 437 and back.
#include "qvtool/pack/utf8_source.h"

#include <cstdio>
#include <optional>

#include "platform/cp437.h"
#include "platform/utf8.h"
#include "qvtool/shared/tool_error.h"

namespace qv::tools {
namespace {

// Translates text between UTF-8 and code page 437, one function for each direction.
// Utf8SourceToCp437 decodes a code point at a time, keeps line and column as it goes, and on the
// first one it cannot convert calls Refuse, which throws, so a caller never gets part of a text.
// Cp437ToUtf8Source has no such refusal and maps byte by byte.
constexpr char32_t kByteOrderMark = 0xFEFF;
constexpr std::uint8_t kCarriageReturn = 0x0D;
constexpr std::uint8_t kLineFeed = 0x0A;

[[noreturn]] void Refuse(std::string_view shown_name, long line, long column, const std::string& what) {
  throw ToolError(std::string(shown_name) + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + what);
}

std::string CodePointText(char32_t c) {
  // Sixteen bytes are enough: "U+", at most eight hex digits and the final zero. A tab shows as
  // U+0009.
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
  return text;
}

}  // namespace

std::vector<std::uint8_t> Utf8SourceToCp437(std::string_view utf8, std::string_view shown_name) {
  std::vector<std::uint8_t> out;
  // The extra 1/32 is for the CR added at each LF: 3200 bytes reserve 3300, enough for 100 bare
  // LFs before the vector must grow.
  out.reserve(utf8.size() + utf8.size() / 32);
  long line = 1;
  long column = 0;
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    ++column;
    const std::optional<char32_t> c = platform::NextCodePoint(utf8, pos);
    if (!c) Refuse(shown_name, line, column, "not UTF-8");
    if (*c == kByteOrderMark && line == 1 && column == 1) {
      // The mark takes up no column, so the character after it is reported as column 1.
      column = 0;
      continue;
    }
    // The decoder has already moved pos past the CR. Only the CR is skipped here; the LF writes
    // both bytes on the next pass.
    if (*c == kCarriageReturn && pos < utf8.size() && utf8[pos] == '\n') continue;  // CR LF: one line end
    if (*c == kLineFeed) {
      out.push_back(kCarriageReturn);
      out.push_back(kLineFeed);
      ++line;
      column = 0;
      continue;
    }
    const std::optional<std::uint8_t> byte = platform::UnicodeToCp437(*c);
    if (!byte) {
      std::string shown;
      if (*c >= 0x20 && *c != 0x7F) platform::AppendUtf8(shown, *c);
      Refuse(shown_name, line, column,
             CodePointText(*c) + (shown.empty() ? "" : " '" + shown + "'") +
                 (*c < 0x20 || *c == 0x7F ? " is a control character: the issue's texts hold none but the line end"
                                          : " has no place in the magazine's code page"));
    }
    out.push_back(*byte);
  }
  return out;
}

std::string Cp437ToUtf8Source(std::span<const std::uint8_t> cp437) {
  std::string out;
  out.reserve(cp437.size() + cp437.size() / 4);
  for (std::size_t i = 0; i < cp437.size(); ++i) {
    // The bound keeps a CR in the last byte from reading past the end. A CR or LF outside a pair
    // is mapped like any other byte.
    if (cp437[i] == kCarriageReturn && i + 1 < cp437.size() && cp437[i + 1] == kLineFeed) {
      out.push_back('\n');
      ++i;
      continue;
    }
    platform::AppendUtf8(out, platform::Cp437ToUnicode(cp437[i]));
  }
  return out;
}

}  // namespace qv::tools
