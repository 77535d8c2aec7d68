// The seams through which the tests make the host fail or race: a write
// cut short as on a full disk; a seek, close, time stamp or removal that
// fails; a hook run right before each open below a folder (to swap a
// folder for a symlink, or rename it away, between a caller's check and
// the open); the component walk forced in place of openat2; and a hook run
// while a start builds its run directory.
//
// They exist only in a build with QV_TEST_HOOKS (on wherever the tests are
// built, off for the packaged programs): without it the arming calls are
// not declared, and each seam the platform code passes through is an
// inline no-op, so the programs installed carry none.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/dos_error.h"

namespace qv::platform {

enum class FailingCall { kSeek, kClose, kSetTime, kRemove, kSync };

#if QV_TEST_HOOKS

// The nth call of File::Write from now on (1 = the next one) stores only
// its first `stored_bytes` bytes and reports that count, as a full disk
// does. nth_write 0 disarms it.
void ArmShortWrite(unsigned nth_write, std::size_t stored_bytes);

// The nth call of `call` from now on (1 = the next one) fails with `error`
// and does nothing else. nth_call 0 disarms it.
void ArmFailingCall(FailingCall call, unsigned nth_call, DosError error);

// A hook run right before every open of a path below a folder: for an
// entry made, once the folder that holds it has been looked up, with the
// path of the entry (for each folder MakeFolders makes, the path up to
// it). nullptr disarms it.
using BeneathOpenHook = void (*)(std::string_view relative);
void SetBeneathOpenHook(BeneathOpenHook hook);

// Forces the component walk in place of openat2; false disarms it.
void ForceComponentWalk(bool force);

// A hook run while a start builds its run directory, between making its
// lock file and locking it (where another start's clean-up may run);
// nullptr disarms it.
using RunDirectoryBirthHook = void (*)();
void SetRunDirectoryBirthHook(RunDirectoryBirthHook hook);

#endif

// The seams as the platform code passes through them.
namespace test_hooks {
#if QV_TEST_HOOKS
// The bytes of a write of `length` bytes that are to be stored.
std::size_t StoredLength(std::size_t length);
// The armed error when this call of `call` is the one to fail, else kNone.
DosError ArmedFailure(FailingCall call);
void BeforeOpenBeneath(std::string_view relative);
bool ComponentWalkForced();
void DuringRunDirectoryBirth();
#else
inline std::size_t StoredLength(std::size_t length) { return length; }
inline DosError ArmedFailure(FailingCall) { return DosError::kNone; }
inline void BeforeOpenBeneath(std::string_view) {}
inline bool ComponentWalkForced() { return false; }
inline void DuringRunDirectoryBirth() {}
#endif
}  // namespace test_hooks

}  // namespace qv::platform
