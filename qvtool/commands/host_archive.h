// An archive opened for qvtool's own model (list, extract, test): its
// central directory, or where that is missing or unreadable, its local
// headers. How it was read goes to standard error: the bytes of a stub
// skipped (unless quiet), and always the directory that was not usable and
// what is wrong with the end record.
#pragma once

#include <string>

#include "platform/files.h"
#include "qvtool/shared/archive_input.h"
#include "qvtool/extract/archive_model.h"

namespace qv::tools {

struct HostArchive {
  platform::File file;
  host_zip::Archive archive;
  // Read from the local headers: a damaged archive, whatever its members give.
  bool recovered() const { return !archive.recovered_because.empty(); }
  // Recovered, or its end record is wrong: the command fails.
  bool damaged() const { return recovered() || !archive.faults.empty(); }
};

// Throws ToolError when the archive cannot be opened or read at all.
HostArchive OpenHostArchive(const ArchiveInput& input, const std::string& shown_name, bool quiet);

}  // namespace qv::tools
