// qvtool unpack: the members of an issue written into a folder as the files
// from which qvtool pack makes the same members again. Each member's name,
// read as the readers read it (code page 437), becomes the host name that
// pack stores as those bytes (qvtool/pack/pack.h's Cp437Name); its data is
// written as it stands, or, for a text source (qvtool/pack/text_sources.h)
// with `to_utf8`, as UTF-8 with LF (qvtool/pack/utf8_source.h); each file
// and folder carries the member's DOS time, and is read-only where the
// member is.
//
// Everything is decided before anything is written: a member that pack
// would store under another name (a '\' in it, an empty or "." part, a
// control character, a name cut by the reader, two members of one name, a
// file where another member's folder goes), a text with a byte that would
// not come back the same from UTF-8, and a member whose data does not
// decode fail the whole unpack, and the folder is left as it was. What pack
// gives back otherwise than the issue has it, though names and data are the
// same (the order, folder entries, times, attributes), is listed in notes.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace qv::tools {

struct UnpackOptions {
  bool to_utf8 = false;
  // Write into a folder that holds something already (files of the same
  // names are replaced, the rest stays); else such a folder is refused.
  bool overwrite = false;
};

struct UnpackSummary {
  long files = 0;
  long folders = 0;
  long in_utf8 = 0;  // text sources written as UTF-8
  std::vector<std::string> notes;
};

// Throws ToolError. The folder is made when missing; every file is written
// below its descriptor under a temporary name and renamed into place once
// whole (qvtool/shared/output_file.h), never over the issue itself.
UnpackSummary Unpack(const std::string& issue_path, const std::filesystem::path& dir, const UnpackOptions& options);

}  // namespace qv::tools
