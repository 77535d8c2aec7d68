// Prose paragraphs and column-keeping blocks of an article's lines.
#include "qvtool/export/reflowed_lines.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "platform/cp437.h"
#include "qvtool/export/export_markup.h"

namespace qv::tools {
namespace {

// Code page 437's box-drawing and block characters.
constexpr std::uint8_t kFirstBoxDrawing = 0xB0;
constexpr std::uint8_t kLastBoxDrawing = 0xDF;
// Spaces in a row that align columns rather than part words.
constexpr std::size_t kAligningSpaces = 3;

std::string_view Trimmed(std::string_view line) {
  const std::size_t first = line.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return line.substr(first, line.find_last_not_of(' ') - first + 1);
}

std::string_view WithoutTrailingSpaces(std::string_view line) {
  const std::size_t last = line.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string_view() : line.substr(0, last + 1);
}

bool IsLetter(std::uint8_t c) {
  // ASCII letters and code page 437's accented ones (0x80-0xA5).
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0x80 && c <= 0xA5);
}

bool KeepsColumns(std::string_view line) {
  const std::string_view text = Trimmed(line);
  std::size_t letters = 0, others = 0, spaces = 0;
  for (const char byte : text) {
    const auto c = static_cast<std::uint8_t>(byte);
    if (c >= kFirstBoxDrawing && c <= kLastBoxDrawing) return true;
    if (c == ' ') {
      if (++spaces == kAligningSpaces) return true;
      continue;
    }
    spaces = 0;
    ++(IsLetter(c) ? letters : others);
  }
  return letters < others;
}

bool IsProse(std::span<const std::string> run) {
  for (std::size_t k = 0; k < run.size(); ++k) {
    if (KeepsColumns(run[k]) || (k != 0 && run[k].front() == ' ')) return false;
  }
  return true;
}

std::string Paragraph(std::span<const std::string> run) {
  std::string text;
  for (const std::string& line : run) {
    // A word broken with a hyphen at the end of a line joins its rest.
    const bool broken_word = text.size() >= 2 && text.back() == '-' && IsLetter(static_cast<std::uint8_t>(text[text.size() - 2]));
    if (!text.empty() && !broken_word) text.push_back(' ');
    text += Trimmed(line);
  }
  return "<p>" + Escaped(platform::Cp437ToUtf8(text)) + "</p>\n";
}

// The font size at which `columns` of the magazine's font (an advance of
// half its size) take the width of 16 letters of text, what a phone or an
// A5 page leaves inside its margins: at most the text's own size, at least
// 0.4 of it (wider blocks scroll).
std::string FittingFontSize(std::size_t columns) {
  constexpr double kWidthInEm = 16;
  constexpr double kAdvance = 0.5;
  const double size = std::clamp(kWidthInEm / (kAdvance * static_cast<double>(columns)), 0.4, 1.0);
  char text[32];
  std::snprintf(text, sizeof text, "font-size: %.2fem", size);
  return text;
}

std::string Block(std::span<const std::string> run) {
  std::size_t columns = 0;
  std::string text;
  for (const std::string& line : run) {
    const std::string_view kept = WithoutTrailingSpaces(line);
    columns = std::max(columns, kept.size());
    if (!text.empty()) text.push_back('\n');
    text += Escaped(platform::Cp437ToUtf8(kept));
  }
  // An XML parser keeps a line feed right after <pre>: none is written.
  return "<pre class=\"text fixed\" style=\"" + FittingFontSize(columns) + "\">" + text + "</pre>\n";
}

}  // namespace

std::string ReflowedLines(std::span<const std::string> lines) {
  std::string out;
  std::size_t k = 0;
  while (k < lines.size()) {
    if (Trimmed(lines[k]).empty()) {
      ++k;
      continue;
    }
    std::size_t end = k;
    while (end < lines.size() && !Trimmed(lines[end]).empty()) ++end;
    const std::span<const std::string> run = lines.subspan(k, end - k);
    out += IsProse(run) ? Paragraph(run) : Block(run);
    k = end;
  }
  return out;
}

}  // namespace qv::tools
