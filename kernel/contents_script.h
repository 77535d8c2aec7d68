// The contents script script.ss read from the DataArchive into the
// contents table (common/contents_table.h parses it).
#pragma once

#include "common/contents_table.h"

namespace qv::kernel {

// Extracts script.ss from the DataArchive, reads at most its first 32767
// bytes (saying so on the console when it is longer), parses them and
// deletes the file. A missing file stops with error 2, a short read with 100.
void ParseContentsScript(common::ContentsTable& table);

}  // namespace qv::kernel
