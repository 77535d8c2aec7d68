// The readers' walk of an archive's central directory as a check, for the
// paths that go through a reader's own archive code (extract --reader,
// export and lint): a listing that finds no member says nothing of why, so
// an archive whose directory cannot be walked is told by the walk's result.
// Inline, in the namespace of the archive build the including file is
// compiled for (archive/build.h: cap259 or cap79), so each build has its own.
#pragma once

#include <string>

#include "archive/directory.h"
#include "qvtool/shared/archive_input.h"
#include "qvtool/shared/result_words.h"
#include "qvtool/shared/tool_error.h"

namespace qv::tools::QV_ARCHIVE_BUILD {

// Throws ToolError naming the reader's result when the directory cannot be
// walked.
inline void RequireDirectory(const ArchiveInput& input, const std::string& shown_name) {
  archive::DirectoryCursor cursor;
  const archive::ArchiveResult walk = archive::OpenDirectory(input.reader_name().c_str(), cursor);
  archive::CloseDirectory(cursor);
  if (walk != archive::kOk && walk != archive::kNoMoreEntries) throw ToolError(shown_name + ": " + ResultWords(walk));
}

}  // namespace qv::tools::QV_ARCHIVE_BUILD
