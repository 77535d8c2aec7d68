// The one table from host errno values to the DOS error codes the programs
// see. DOS answers an existing name in mkdir, a directory in open-for-write
// and a non-empty directory alike with "access denied", so those host errors
// all become 5.
#include "platform/dos_error.h"

#include <cerrno>
#include <string_view>

namespace qv::platform {
namespace {

struct ErrnoMapping {
  int host_errno;
  DosError dos_error;
};

constexpr ErrnoMapping kErrnoTable[] = {
    {ENOENT, DosError::kFileNotFound},
    {ENOTDIR, DosError::kPathNotFound},
    {ENAMETOOLONG, DosError::kPathNotFound},
    {ELOOP, DosError::kPathNotFound},
    {EMFILE, DosError::kTooManyOpenFiles},
    {ENFILE, DosError::kTooManyOpenFiles},
    {EACCES, DosError::kAccessDenied},
    {EPERM, DosError::kAccessDenied},
    {EISDIR, DosError::kAccessDenied},
    {EEXIST, DosError::kAccessDenied},
    {ENOTEMPTY, DosError::kAccessDenied},
    {ETXTBSY, DosError::kAccessDenied},
    {EBUSY, DosError::kAccessDenied},
    {EBADF, DosError::kInvalidHandle},
    {ENOMEM, DosError::kNotEnoughMemory},
    {ENODEV, DosError::kInvalidDrive},
    {ENXIO, DosError::kInvalidDrive},
    {EROFS, DosError::kWriteProtected},
    {EIO, DosError::kReadFault},
    {ENOSPC, DosError::kDiskFull},
    {EDQUOT, DosError::kDiskFull},
    {EFBIG, DosError::kDiskFull},
    {EINVAL, DosError::kInvalidFunction},
    {ESPIPE, DosError::kInvalidFunction},
};

struct ErrorText {
  DosError error;
  std::string_view text;
};

constexpr ErrorText kErrorTexts[] = {
    {DosError::kNone, "no error"},
    {DosError::kInvalidFunction, "invalid function"},
    {DosError::kFileNotFound, "file not found"},
    {DosError::kPathNotFound, "path not found"},
    {DosError::kTooManyOpenFiles, "too many open files"},
    {DosError::kAccessDenied, "access denied"},
    {DosError::kInvalidHandle, "invalid handle"},
    {DosError::kNotEnoughMemory, "not enough memory"},
    {DosError::kInvalidDrive, "invalid drive"},
    {DosError::kWriteProtected, "write-protected"},
    {DosError::kReadFault, "read fault"},
    {DosError::kGeneralFailure, "general failure"},
    {DosError::kDiskFull, "disk full"},
};

}  // namespace

std::string DosErrorText(DosError error) {
  for (const ErrorText& e : kErrorTexts) {
    if (e.error == error) return std::string(e.text);
  }
  return "DOS error " + std::to_string(Code(error));
}

DosError DosErrorFromErrno(int host_errno) {
  if (host_errno == 0) return DosError::kNone;
  for (const ErrnoMapping& m : kErrnoTable) {
    if (m.host_errno == host_errno) return m.dos_error;
  }
  return DosError::kGeneralFailure;
}

}  // namespace qv::platform
