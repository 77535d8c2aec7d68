// pack --from-utf8: an issue folder whose text sources are written in UTF-8
// with LF, copied into a scratch folder with those sources in code page 437
// with CR LF (qvtool/pack/utf8_source.h). The text sources are the scripts,
// the title picture and the articles (qvtool/pack/text_sources.h); pictures,
// the font, file entries and everything else are copied as they are. Time
// stamps and permissions are kept, so the copy packs as the folder would.
#pragma once

#include <filesystem>

#include "qvtool/shared/scratch_folder.h"

namespace qv::tools {

class Cp437Copy {
 public:
  // Copies `dir`; throws ToolError for a file of it that is `out` (the
  // archive to be made, qvtool/shared/input_identity.h) and for a source that is
  // not convertible, naming file, line and column.
  Cp437Copy(const std::filesystem::path& dir, const std::filesystem::path& out);

  const std::filesystem::path& path() const { return folder_.path(); }

 private:
  ScratchFolder folder_;
};

}  // namespace qv::tools
