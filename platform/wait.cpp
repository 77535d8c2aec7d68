// Sleeping on the host: the thread's sleep, or the browser's event loop.
#include "platform/wait.h"

#if defined(__EMSCRIPTEN__)
#include <emscripten.h>
#else
#include <thread>
#endif

namespace qv::platform {

void SleepUntil(std::chrono::steady_clock::time_point when) {
#if defined(__EMSCRIPTEN__)
  // emscripten_sleep unwinds to the browser and resumes here (ASYNCIFY);
  // its timer may fire early, so the wait goes on to the deadline.
  for (auto now = std::chrono::steady_clock::now(); now < when; now = std::chrono::steady_clock::now()) {
    emscripten_sleep(static_cast<unsigned>(std::chrono::ceil<std::chrono::milliseconds>(when - now).count()));
  }
#else
  std::this_thread::sleep_until(when);
#endif
}

void SleepFor(std::chrono::steady_clock::duration span) { SleepUntil(std::chrono::steady_clock::now() + span); }

}  // namespace qv::platform
