// Name conversion with glibc's iconv, the component rules, and the escaping
// of what a terminal must not see raw.
#include "qvtool/extract/host_names.h"

#include <iconv.h>

#include <cerrno>
#include <climits>
#include <cstdio>

#include "platform/utf8.h"

namespace qv::host_zip {
namespace {

constexpr std::uint8_t kUnixHost = 3;

// Hosts whose names use '\' between folders (MS-DOS, OS/2, Windows).
bool BackslashSeparates(const Member& m) {
  // A name under the UTF-8 flag or from a Unicode Path field keeps its '\' as an ordinary
  // character, whatever the host.
  return !m.utf8_name() && !m.unicode_path() &&
         (m.host_system == 0 || m.host_system == 6 || m.host_system == 10 || m.host_system == 14);
}

// `utf8` ('/' between components) without its empty and "." components.
std::string WithoutDotComponents(std::string_view utf8) {
  std::string path;
  std::size_t start = 0;
  // With `<=`, a path ending in '/' gives one last empty part, which is dropped like the others:
  // "./a//b/" becomes "a/b". ".." is kept, for PathRefusal to refuse.
  while (start <= utf8.size()) {
    std::size_t end = utf8.find('/', start);
    if (end == std::string_view::npos) end = utf8.size();
    const std::string_view part = utf8.substr(start, end - start);
    if (!part.empty() && part != ".") {
      if (!path.empty()) path += '/';
      path += part;
    }
    start = end + 1;
  }
  return path;
}

void AppendEscaped(std::string& out, unsigned char b) {
  char text[8];
  std::snprintf(text, sizeof text, "\\x%02X", b);
  out += text;
}

}  // namespace

// `cp437_` sends shown text through the glyph table; `iconv_` still converts the names used for
// paths. A throw here leaves no descriptor open, as iconv_open has then given none.
NameConverter::NameConverter(const std::optional<std::string>& charset, platform::Cp437Glyphs glyphs)
    : iconv_(nullptr),
      cp437_(!charset || *charset == "CP437" || *charset == "cp437" || *charset == "IBM437"),
      charset_told_(charset.has_value()),
      glyphs_(glyphs) {
  const std::string code_page = charset.value_or("CP437");
  iconv_t cd = ::iconv_open("UTF-8", code_page.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) throw ArchiveError("unknown character set " + code_page);
  iconv_ = cd;
}

std::string PathRefusal(std::string_view path) {
  if (path.empty()) return "its name is empty";
  if (path.front() == '/') return "its name is absolute";
  if (path.find('\0') != std::string_view::npos) return "its name holds a NUL byte";
  long depth = 0;
  bool climbs = false;
  bool back_up = false;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    start = end + 1;
    if (part == "..") {
      back_up = true;
      // `climbs` stays set once the depth falls below zero, even if later components raise it
      // again: "a/../../b" goes 1, 0, -1, 0. The loop runs on, so a fault in a later component is
      // reported ahead of "..".
      if (--depth < 0) climbs = true;
    } else if (part == ".") {
      return "its name has a \".\" component";
    } else if (!part.empty() && part.back() == '.') {
      // ".." was taken by the first branch, so this meets names such as "a." or "...".
      return "a component of its name ends in a dot";
    } else if (part.size() > NAME_MAX) {
      // Refused before any folder of it is made.
      return "a component of its name is longer than " + std::to_string(NAME_MAX) + " bytes";
    } else if (!part.empty()) {
      ++depth;
    }
  }
  if (climbs) return "its name leaves the target folder (a \"..\" component)";
  if (back_up) return "its name has a \"..\" component (refused even where it stays inside)";
  return {};
}

bool CharsetKnown(const std::string& charset) {
  iconv_t cd = ::iconv_open("UTF-8", charset.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  ::iconv_close(cd);
  return true;
}

NameConverter::~NameConverter() { ::iconv_close(static_cast<iconv_t>(iconv_)); }

// Uses the one shared descriptor and its conversion state, although const: two threads must not
// convert through the same NameConverter at once. On false, `out` holds no usable text.
bool NameConverter::ToUtf8(std::string_view bytes, std::string& out) const {
  auto cd = static_cast<iconv_t>(iconv_);
  ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
  // Four bytes for each input byte, the longest UTF-8 form of a character, and some to spare;
  // running out of room would count as a failed conversion.
  out.assign(bytes.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(bytes.data());
  std::size_t in_left = bytes.size();
  char* put = out.data();
  std::size_t out_left = out.size();
  if (::iconv(cd, &in, &in_left, &put, &out_left) == static_cast<std::size_t>(-1)) return false;
  // Writes out anything a stateful character set still holds back at the end of the input.
  if (::iconv(cd, nullptr, nullptr, &put, &out_left) == static_cast<std::size_t>(-1)) return false;
  out.resize(out.size() - out_left);
  return true;
}

std::string NameConverter::ShownComment(std::string_view bytes, bool utf8) const {
  std::string shown;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view line = bytes.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    std::string converted;
    if (!shown.empty()) shown += '\n';
    if (!utf8 && cp437_) {
      shown += platform::Cp437ToUtf8(line, glyphs_);
    } else {
      // A line that iconv cannot convert is shown from its stored bytes, with ShownText escaping
      // those that are not UTF-8.
      shown += ShownText(utf8 || !ToUtf8(line, converted) ? line : std::string_view(converted));
    }
    start = end + 1;
  }
  return shown;
}

bool NameConverter::TakenAsUtf8(const Member& member, std::string_view text) const {
  return member.utf8_name() || (!charset_told_ && member.host_system == kUnixHost && platform::WellFormedUtf8(text));
}

HostName NameConverter::Convert(const Member& member) const {
  HostName name;
  std::string utf8;
  bool converted = true;
  const std::string_view stored_name = member.stored_name();
  const std::optional<std::string_view> unicode_path = member.unicode_path();
  const bool as_stored = !unicode_path && TakenAsUtf8(member, stored_name);
  if (unicode_path) {
    utf8 = *unicode_path;
  } else if (as_stored) {
    utf8 = stored_name;
  } else {
    converted = ToUtf8(stored_name, utf8);
  }
  // The glyph table needs no iconv result, so a refused name can still be shown. `shown` is set
  // before '\' becomes '/' and keeps the stored separators.
  if (!unicode_path && !as_stored && cp437_) {
    name.shown = platform::Cp437ToUtf8(stored_name, glyphs_);
  } else {
    name.shown = ShownText(converted ? std::string_view(utf8) : stored_name);
  }
  if (!converted) {
    name.refusal = "its name has no form in the archive's character set";
    return name;
  }
  if (BackslashSeparates(member)) {
    for (char& c : utf8)
      if (c == '\\') c = '/';
  }
  name.path = WithoutDotComponents(utf8);
  // Tested on `utf8`, because `path` has already lost its leading '/': "/etc/x" would pass as
  // "etc/x".
  if (!utf8.empty() && utf8.front() == '/') {
    name.refusal = PathRefusal(utf8);  // absolute: never made as a relative path
  } else if (name.path.empty()) {
    // "./" is the target folder itself, which exists: nothing to refuse.
    if (!member.is_folder())
      name.refusal = stored_name.empty() ? "its name is empty" : "its name names the target folder itself";
  } else {
    name.refusal = PathRefusal(name.path);
  }
  return name;
}

std::string ShownText(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const std::size_t start = i;
    // A code point read moves `i` past its bytes; otherwise one byte is escaped and reading
    // resumes at the next.
    const std::optional<char32_t> c = platform::NextCodePoint(utf8, i);
    if (!c) {
      AppendEscaped(out, static_cast<unsigned char>(utf8[i++]));
    } else if (*c < 0x20 || (*c >= 0x7F && *c < 0xA0)) {
      // Every byte of the encoded control character is escaped, so U+009B shows as \xC2\x9B.
      for (std::size_t k = start; k < i; ++k) AppendEscaped(out, static_cast<unsigned char>(utf8[k]));
    } else {
      out.append(utf8, start, i - start);
    }
  }
  return out;
}

}  // namespace qv::host_zip
