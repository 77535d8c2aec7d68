// renameat2 through the C library, or what stands in for it.
#include "platform/rename_flags.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>

namespace qv::platform {

#if defined(RENAME_NOREPLACE)

int RenameNoReplace(int from_dir, const char* from, int to_dir, const char* to) {
  return ::renameat2(from_dir, from, to_dir, to, RENAME_NOREPLACE);
}

int RenameExchange(int from_dir, const char* from, int to_dir, const char* to) {
  return ::renameat2(from_dir, from, to_dir, to, RENAME_EXCHANGE);
}

#else

int RenameNoReplace(int from_dir, const char* from, int to_dir, const char* to) {
  struct stat standing;
  if (::fstatat(to_dir, to, &standing, AT_SYMLINK_NOFOLLOW) == 0) {
    errno = EEXIST;
    return -1;
  }
  if (errno != ENOENT) return -1;
  return ::renameat(from_dir, from, to_dir, to);
}

int RenameExchange(int, const char*, int, const char*) {
  errno = EINVAL;
  return -1;
}

#endif

}  // namespace qv::platform
