// Member names and where their working copies go. The members a reader
// takes out of the archive to use and delete (scripts, articles, pictures,
// the font, the skin) go to drive C:, which during a run is the run's own
// working directory (platform/run_directory.h): the current directory gets
// only what the user asks for (saves, screenshots, file entries).
//
// Member names that come from a contents script are outside input: a name
// that would reach outside the directory it is taken relative to is never
// extracted, opened, read or deleted.
#pragma once

#include <string>
#include <string_view>

#include "platform/runtime_error.h"

namespace qv::common {

// The target directory of the archive reader for working copies: drive C:'s
// current directory, which is the run's working directory (a DOS name
// relative to a drive carries no separator). Two characters, as ".\" is,
// so a name fits the reader's name capacity exactly as it did in ".\".
inline constexpr char kWorkingDirectory[] = "c:";

// The DOS name of a member's working copy: kWorkingDirectory + the name.
std::string WorkingCopyName(std::string_view member_name);

// Stops with error 2, as opening a member that was not extracted does, when
// the name leaves the current directory (platform::StaysInCurrentDirectory,
// the rule the archive reader applies too); nothing otherwise.
void StopUnlessSafeMemberName(std::string_view dos_name,
                              platform::SourceLocation where = platform::SourceLocation::current());

}  // namespace qv::common
