// Name conversion with glibc's iconv, the component rules, and the escaping
// of what a terminal must not see raw.
#include "tools/host_zip/host_names.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>

namespace qv::host_zip {
namespace {

// Hosts whose names use '\' between folders (MS-DOS, OS/2, Windows).
bool BackslashSeparates(const Member& m) {
  return !m.utf8_name() && !m.unicode_path &&
         (m.host_system == 0 || m.host_system == 6 || m.host_system == 10 || m.host_system == 14);
}

// The length of the UTF-8 sequence at `text[i]`, or 0 when it is none.
std::size_t Utf8Length(std::string_view text, std::size_t i) {
  const auto b = static_cast<unsigned char>(text[i]);
  std::size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
  if (n == 0 || i + n > text.size()) return 0;
  for (std::size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 0;
  if (n == 2 && b < 0xC2) return 0;  // overlong
  return n;
}

void AppendEscaped(std::string& out, unsigned char b) {
  char text[8];
  std::snprintf(text, sizeof text, "\\x%02X", b);
  out += text;
}

}  // namespace

NameConverter::NameConverter(const std::string& charset, platform::Cp437Glyphs glyphs)
    : iconv_(nullptr), cp437_(charset == "CP437" || charset == "cp437" || charset == "IBM437"), glyphs_(glyphs) {
  iconv_t cd = ::iconv_open("UTF-8", charset.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) throw ArchiveError("unknown character set " + charset);
  iconv_ = cd;
}

std::string PathRefusal(std::string_view path) {
  if (path.empty()) return "its name is empty";
  if (path.front() == '/') return "its name is absolute";
  if (path.find('\0') != std::string_view::npos) return "its name holds a NUL byte";
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    start = end + 1;
    if (part == "..") return "its name leaves the target folder (a \"..\" component)";
    if (part == ".") return "its name has a \".\" component";
    if (!part.empty() && part.back() == '.') return "a component of its name ends in a dot";
  }
  return {};
}

bool CharsetKnown(const std::string& charset) {
  iconv_t cd = ::iconv_open("UTF-8", charset.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  ::iconv_close(cd);
  return true;
}

NameConverter::~NameConverter() { ::iconv_close(static_cast<iconv_t>(iconv_)); }

bool NameConverter::ToUtf8(std::string_view bytes, std::string& out) const {
  auto cd = static_cast<iconv_t>(iconv_);
  ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
  out.assign(bytes.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(bytes.data());
  std::size_t in_left = bytes.size();
  char* put = out.data();
  std::size_t out_left = out.size();
  if (::iconv(cd, &in, &in_left, &put, &out_left) == static_cast<std::size_t>(-1)) return false;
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
      shown += ShownText(utf8 || !ToUtf8(line, converted) ? line : std::string_view(converted));
    }
    start = end + 1;
  }
  return shown;
}

HostName NameConverter::Convert(const Member& member) const {
  HostName name;
  std::string utf8;
  bool converted = true;
  if (member.unicode_path) {
    utf8 = *member.unicode_path;
  } else if (member.utf8_name()) {
    utf8 = member.stored_name;
  } else {
    converted = ToUtf8(member.stored_name, utf8);
  }
  if (!member.unicode_path && !member.utf8_name() && cp437_) {
    name.shown = platform::Cp437ToUtf8(member.stored_name, glyphs_);
  } else {
    name.shown = ShownText(converted ? utf8 : member.stored_name);
  }
  if (!converted) {
    name.refusal = "its name has no form in the archive's character set";
    return name;
  }
  if (BackslashSeparates(member)) {
    for (char& c : utf8)
      if (c == '\\') c = '/';
  }
  if (member.is_folder() && !utf8.empty() && utf8.back() != '/') utf8 += '/';
  name.refusal = PathRefusal(utf8);
  // Empty components (a//b, the folder's own trailing '/') vanish.
  std::string path;
  std::size_t start = 0;
  while (start <= utf8.size()) {
    std::size_t end = utf8.find('/', start);
    if (end == std::string::npos) end = utf8.size();
    if (end > start) {
      if (!path.empty()) path += '/';
      path.append(utf8, start, end - start);
    }
    start = end + 1;
  }
  name.path = std::move(path);
  if (name.refusal.empty() && name.path.empty()) name.refusal = "its name is empty";
  return name;
}

std::string ShownText(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const std::size_t n = Utf8Length(utf8, i);
    const auto b = static_cast<unsigned char>(utf8[i]);
    const bool c1 = n == 2 && b == 0xC2 && static_cast<unsigned char>(utf8[i + 1]) < 0xA0;
    if (n == 0 || (n == 1 && (b < 0x20 || b == 0x7F)) || c1) {
      const std::size_t bad = n == 0 ? 1 : n;
      for (std::size_t k = 0; k < bad; ++k) AppendEscaped(out, static_cast<unsigned char>(utf8[i + k]));
      i += bad;
      continue;
    }
    out.append(utf8, i, n);
    i += n;
  }
  return out;
}

}  // namespace qv::host_zip
