// Waiting for SDL's next event with a time limit, as both windows do when
// nothing changes. On a desktop SDL blocks on the display's connection. In
// a web page SDL's own wait would look at its queue every millisecond, each
// look a return to the browser and back; this one sleeps until the page has
// input for the program or the time is up.
#pragma once

#include <SDL.h>

namespace qv::sdl {

// SDL_WaitEventTimeout's contract: 1 with the next event taken into `event`
// (left queued when `event` is null), 0 when none came within `timeout_ms`.
int WaitEventTimeout(SDL_Event* event, int timeout_ms);

}  // namespace qv::sdl
