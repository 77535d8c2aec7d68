// The run-time error stop in a window: the report ("Runtime error N at …")
// drawn in the ROM character set, light grey on black from the top left as
// the text screen shows it, over the window's whole screen (screen_w x
// screen_h pixels, integer-scaled and centred as the screen was), until a
// key, a mouse click, closing the window or `interrupted` answering true.
// A program started from a desktop then does not just vanish.
#pragma once

#include <SDL.h>

#include <functional>
#include <string_view>

namespace qv::sdl {

void ShowStopReport(SDL_Renderer* renderer, int screen_w, int screen_h, std::string_view report,
                    const std::function<bool()>& interrupted);

}  // namespace qv::sdl
