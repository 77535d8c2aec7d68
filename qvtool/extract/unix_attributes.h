// What the Unix side of an archive stores for a member, read as qvtool
// restores it: the permission bits of a Unix-host member (never setuid,
// setgid or sticky, less the umask), whether it is a symlink, and whether a
// symlink's target may be made.
//
// A symlink is made only when its target, resolved from the link's folder,
// stays inside the target folder. A ".." is taken only at the start of the
// target: the link's own folders are real folders (nothing is created
// through a symlink), but a name inside the target may be another link,
// and a ".." after it would climb from wherever that one leads. So every
// link made leads inside, whatever the others are.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "qvtool/extract/archive_model.h"

namespace qv::host_zip {

// The longest link target made (PATH_MAX less its NUL).
inline constexpr std::uint64_t kLongestLinkTarget = 4095;

// A Unix-host member whose mode says S_IFLNK: its data is the target.
bool IsUnixSymlink(const Member& m);

// The permission bits of a Unix-host member that stores a mode (0777 of
// it, less `umask`), or nullopt: the file keeps the mode it was created
// with (0666 less the umask, as for MS-DOS-host members).
std::optional<unsigned> StoredPermissions(const Member& m, unsigned umask);

// Why a symlink at `link_path` (relative to the target folder, '/' between
// components) holding `target` may not be made, or empty when it may.
std::string SymlinkRefusal(std::string_view link_path, std::string_view target);

}  // namespace qv::host_zip
