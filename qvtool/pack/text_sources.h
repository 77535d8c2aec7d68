// Which files of an issue folder are its text sources, the files that
// pack --from-utf8 takes as UTF-8 and unpack --to-utf8 writes so: the
// contents scripts script.ss and stext.ss and the title picture qvtext.asc
// at the top of the folder, and every article either script names (kind C;
// the text reader's names cut as it cuts them). Names are compared as the
// readers find files on disk (qvtool/shared/compared_name.h); a host name
// outside ASCII therefore matches no script's name.
#pragma once

#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <string_view>

namespace qv::tools {

class TextSources {
 public:
  // The three sources at the top of the folder.
  TextSources();

  // Whether `name` (relative, '/' between folders) is one of the scripts.
  static bool IsScript(std::string_view name);
  // Adds the articles that the script at `name` names; `script` is its
  // code page 437 text.
  void AddArticlesOf(std::string_view name, std::span<const std::uint8_t> script);
  bool Contains(std::string_view name) const;

 private:
  std::set<std::string> compared_names_;
};

}  // namespace qv::tools
