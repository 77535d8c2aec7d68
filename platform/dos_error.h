// DOS error codes as the programs see them, and the one table that maps host
// errno values onto them.
#pragma once

#include <string>

namespace qv::platform {

// Every DOS call answers with one; a caller that drops it says why.
enum class [[nodiscard]] DosError : int {
  kNone = 0,
  kInvalidFunction = 1,
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kInvalidHandle = 6,
  kNotEnoughMemory = 8,
  kInvalidDrive = 15,
  kWriteProtected = 19,
  kReadFault = 30,
  kGeneralFailure = 31,
  kDiskFull = 39,
};

// The DOS code for a host errno value; unknown values become kGeneralFailure.
DosError DosErrorFromErrno(int host_errno);

constexpr int Code(DosError e) { return static_cast<int>(e); }

// The error in words, as DOS names it ("file not found", "access denied");
// "DOS error N" for a code without a name.
std::string DosErrorText(DosError error);

// A value together with the DOS error of the call that produced it.
template <class T>
struct [[nodiscard]] DosResult {
  T value{};
  DosError error = DosError::kNone;
  bool ok() const { return error == DosError::kNone; }
};

}  // namespace qv::platform
