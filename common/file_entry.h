// The files a reader hands the user in the current directory (file entries
// of a contents script). A member is extracted first into a folder of its
// own on drive C:, then copied into the current directory under a temporary
// name and renamed into place once whole (platform/user_file.h). A file of
// the user's is never replaced: where an entry of that name stands (in any
// case: the readers find names case-blind), one the same run did not write,
// the member goes beside it under the first free name "name-1.ext",
// "name-2.ext", ..., and standard error says which. A file the same run
// wrote, unchanged since, is replaced, so a second click gives no second
// copy. A member that cannot be written is named on standard error with the
// cause; the reader goes on.
#pragma once

#include <string_view>

#include "platform/user_file.h"

namespace qv::common {

// Where file entries are extracted before they are handed over: a folder of
// the run's working directory. "c:f\" is four characters, so every member
// name of a contents script (at most 255) fits the reader's 259.
inline constexpr char kFileEntryFolder[] = "c:f\\";

// The free names tried beside a taken one: "name-1.ext" to "name-999.ext".
inline constexpr unsigned kFileEntryNames = 1000;

// Copies the member `stored_name` (as stored: folders with '\' or '/', a
// trailing one for a folder) from kFileEntryFolder into the current
// directory, its folders made there as needed (found case-blind too), under
// the rules above; `handed` holds the files this run handed over.
void HandOver(std::string_view stored_name, platform::WrittenFiles& handed);

// The line on standard error for the member `stored_name` of a file entry
// that could not be handed over: "cannot write the file entry NAME: CAUSE".
void SayFileEntryNotWritten(std::string_view stored_name, std::string_view cause);

// Removes kFileEntryFolder and whatever is left in it, so the run's working
// directory holds no more than before.
void ClearFileEntryFolder();

}  // namespace qv::common
