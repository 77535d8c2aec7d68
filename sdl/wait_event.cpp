// The event wait: SDL's own on a desktop, the page's input or a timer in a
// web page.
#include "sdl/wait_event.h"

#if defined(__EMSCRIPTEN__)
#include <emscripten.h>
#endif

namespace qv::sdl {

#if defined(__EMSCRIPTEN__)
namespace {

// Resolves after `timeout_ms`, or once the page has dispatched an input
// event SDL turns into one of its own: the page's listeners catch it first
// (capture on the window), and the wait ends in a task of its own after the
// event's dispatch, when SDL's handlers have queued it.
EM_ASYNC_JS(void, WaitForPageInput, (int timeout_ms), {
  if (!Module.pageInputWaiter) {
    const waiter = { wake: null };
    const onInput = () => {
      if (waiter.wake) setTimeout(waiter.wake, 0);
      waiter.wake = null;
    };
    for (const kind of ['keydown', 'keypress', 'keyup', 'mousedown', 'mouseup', 'mousemove', 'wheel', 'touchstart',
                        'touchmove', 'touchend', 'touchcancel', 'resize', 'focus', 'blur', 'visibilitychange',
                        'fullscreenchange', 'beforeunload']) {
      globalThis.addEventListener(kind, onInput, { capture: true, passive: true });
    }
    Module.pageInputWaiter = waiter;
  }
  const waiter = Module.pageInputWaiter;
  await new Promise((resolve) => {
    const timer = setTimeout(() => {
      waiter.wake = null;
      resolve();
    }, timeout_ms);
    waiter.wake = () => {
      clearTimeout(timer);
      resolve();
    };
  });
});

}  // namespace
#endif

int WaitEventTimeout(SDL_Event* event, int timeout_ms) {
#if defined(__EMSCRIPTEN__)
  if (SDL_PollEvent(event) != 0) return 1;
  if (timeout_ms > 0) WaitForPageInput(timeout_ms);
  return SDL_PollEvent(event);
#else
  return SDL_WaitEventTimeout(event, timeout_ms);
#endif
}

}  // namespace qv::sdl
