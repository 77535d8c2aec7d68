// Member spec matching and the name text functions.
#include "archive/names.h"

#include <algorithm>

namespace qv::archive::inline QV_ARCHIVE_BUILD {

std::string UpperCaseCopy(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string_view NamePartOfPath(std::string_view path) {
  const std::size_t last = path.find_last_of("/:\\");
  return last == std::string_view::npos ? path : path.substr(last + 1);
}

std::string_view ExtensionPart(std::string_view name) {
  const std::size_t dot = name.find('.');
  return dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
}

std::string_view BaseNamePart(std::string_view name) { return name.substr(0, name.find('.')); }

std::string MatchText(std::string_view text) { return UpperCaseCopy(text.substr(0, kMatchTextCapacity)); }

bool SpecIsWholeName(std::string_view spec) {
  spec = spec.substr(0, kMatchTextCapacity);
  return !spec.empty() && !spec.starts_with("*.") && !spec.ends_with('*');
}

bool NameMatchesSpec(std::string_view spec_text, std::string_view name_text) {
  if (SpecIsWholeName(spec_text)) return MatchText(spec_text) == MatchText(name_text);
  spec_text = spec_text.substr(0, kMatchTextCapacity);
  if (spec_text.empty() || spec_text == "*.*") return true;

  std::string spec = UpperCaseCopy(spec_text);
  const std::string name = MatchText(name_text);
  if (spec.starts_with("*.")) return std::string_view(spec).substr(2) == ExtensionPart(name);
  // "BASE*" or "BASE.*"
  if (spec.size() >= 2 && spec[spec.size() - 2] == '.') spec.resize(spec.size() - 2);
  std::size_t n = spec.size();
  if (n > 0 && (spec.back() == '*' || spec.back() == '?')) --n;
  // The first n characters of each; a shorter base compares as it is.
  return std::string_view(spec).substr(0, n) == BaseNamePart(name).substr(0, n);
}

}  // namespace qv::archive
