/*
 * Turns an errno value into a short phrase through one switch: the listed cases get fixed wording,
 * and every other value falls to the C library's text.
 */
#include "qvtool/extract/host_error_words.h"

#include <cerrno>
#include <cstring>

namespace qv::host_zip {

std::string HostErrorWords(int host_errno) {
  switch (host_errno) {
    case ENOSPC: return "disk full";
    case EDQUOT: return "disk quota exceeded";
    case EACCES:
    case EPERM: return "permission denied";
    case ENAMETOOLONG: return "name too long for this file system";
    case ELOOP:
    case EXDEV: return "its path passes through a symlink or leaves the target folder";
    case ENOTDIR: return "a file stands where a folder of its path must be";
    case EISDIR: return "a folder of that name stands there";
    case EROFS: return "read-only file system";
    default: {
      char words[128];
      // The pointer returned may lead into `words` or to a constant text; the std::string copies
      // it before the buffer goes.
      return ::strerror_r(host_errno, words, sizeof words);  // the GNU strerror_r: thread-safe
    }
  }
}

}  // namespace qv::host_zip
