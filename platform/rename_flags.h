// renameat2's two flags, on every host the programs build for.
#pragma once

namespace qv::platform {

// renameat with RENAME_NOREPLACE: EEXIST where an entry stands at `to`; EINVAL
// on a file system without the flag. A C library without renameat2 (a web
// page's, one program alone on its memory file system) looks for the name
// and renames.
int RenameNoReplace(int from_dir, const char* from, int to_dir, const char* to);

// renameat with RENAME_EXCHANGE; EINVAL where the host cannot exchange.
int RenameExchange(int from_dir, const char* from, int to_dir, const char* to);

}  // namespace qv::platform
