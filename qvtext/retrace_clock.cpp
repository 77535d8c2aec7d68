// The 60 Hz retrace clock.
#include "qvtext/retrace_clock.h"

#include "platform/wait.h"

namespace qv::qvtext {

void RetraceClock::WaitForNextTick() {
  const auto now = std::chrono::steady_clock::now();
  const auto ticks = (now - origin_) / kPeriod + 1;
  platform::SleepUntil(origin_ + ticks * kPeriod);
}

}  // namespace qv::qvtext
