// The picture and file entries of the contents: a JPEG shown on the whole
// screen until a mouse button goes down, and a member copied into the
// current directory for the reader to keep.
#pragma once

#include <string>

#include "kernel/run_state.h"

namespace qv::kernel {

// Shows the picture (its working copy on drive C:), returns to the contents
// page on a button press, deletes the copy, then waits for a click or key, 300 ms and a button. A
// name that would reach outside the current directory stops with error 2.
void ShowPicture(KernelRun& run, const std::string& file);

// Extracts the member (every member the name matches) into the current
// directory, where it stays (common/file_entry.h): beside a file of the
// user's of that name under the next free name, over one this run put
// there. A name that would reach outside the current directory does
// nothing, as a missing member does.
void ExtractFile(KernelRun& run, const std::string& file);

}  // namespace qv::kernel
