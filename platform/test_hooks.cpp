// The test seams' state: what the tests armed, counted down by the calls
// that pass the seams. Built only with QV_TEST_HOOKS.
#include "platform/test_hooks.h"

#include <algorithm>
#include <atomic>

namespace qv::platform {
namespace {

// Counts down the calls of File::Write.
unsigned g_short_write_countdown = 0;
std::size_t g_short_write_bytes = 0;

struct ArmedCall {
  FailingCall call = FailingCall::kSeek;
  unsigned countdown = 0;
  DosError error = DosError::kNone;
};
ArmedCall g_armed_call;

// Read by every thread of a parallel extraction.
std::atomic<BeneathOpenHook> g_open_hook = nullptr;
std::atomic<bool> g_force_walk = false;

RunDirectoryBirthHook g_birth_hook = nullptr;

}  // namespace

void ArmShortWrite(unsigned nth_write, std::size_t stored_bytes) {
  g_short_write_countdown = nth_write;
  g_short_write_bytes = stored_bytes;
}

void ArmFailingCall(FailingCall call, unsigned nth_call, DosError error) { g_armed_call = {call, nth_call, error}; }

void SetBeneathOpenHook(BeneathOpenHook hook) { g_open_hook = hook; }
void ForceComponentWalk(bool force) { g_force_walk = force; }
void SetRunDirectoryBirthHook(RunDirectoryBirthHook hook) { g_birth_hook = hook; }

std::size_t test_hooks::StoredLength(std::size_t length) {
  if (g_short_write_countdown > 0 && --g_short_write_countdown == 0) return std::min(length, g_short_write_bytes);
  return length;
}

DosError test_hooks::ArmedFailure(FailingCall call) {
  if (g_armed_call.countdown == 0 || g_armed_call.call != call || --g_armed_call.countdown > 0) return DosError::kNone;
  return g_armed_call.error;
}

void test_hooks::BeforeOpenBeneath(std::string_view relative) {
  if (const BeneathOpenHook hook = g_open_hook.load()) hook(relative);
}

bool test_hooks::ComponentWalkForced() { return g_force_walk.load(std::memory_order_relaxed); }

void test_hooks::DuringRunDirectoryBirth() {
  if (g_birth_hook) g_birth_hook();
}

}  // namespace qv::platform
