// Sleeping on the host: the thread's sleep, or the browser's event loop.
#include "platform/wait.h"

#if defined(__EMSCRIPTEN__)
#include <emscripten.h>
#else
#include <thread>
#endif

namespace qv::platform {

#if defined(__EMSCRIPTEN__)
namespace {
using Clock = std::chrono::steady_clock;
constexpr auto kFrame = std::chrono::microseconds(16667);  // 60 Hz
// Long work lets the browser paint a frame this often, at most.
constexpr auto kShowEvery = std::chrono::milliseconds(100);
Clock::time_point g_browser_had_frame{};  // the end of the last wait
}  // namespace
#endif

void SleepUntil(std::chrono::steady_clock::time_point when) {
#if defined(__EMSCRIPTEN__)
  // emscripten_sleep unwinds to the browser and resumes here (ASYNCIFY);
  // its timer may fire early, so the wait goes on to the deadline.
  for (auto now = Clock::now(); now < when; now = Clock::now()) {
    emscripten_sleep(static_cast<unsigned>(std::chrono::ceil<std::chrono::milliseconds>(when - now).count()));
  }
  g_browser_had_frame = Clock::now();
#else
  std::this_thread::sleep_until(when);
#endif
}

void SleepFor(std::chrono::steady_clock::duration span) { SleepUntil(std::chrono::steady_clock::now() + span); }

void LetHostShowFrame() {
#if defined(__EMSCRIPTEN__)
  if (Clock::now() - g_browser_had_frame >= kShowEvery) SleepFor(kFrame);
#endif
}

}  // namespace qv::platform
