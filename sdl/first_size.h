// The first size of a window: the largest integer scale of its screen at
// which the window, its frame included, fits the usable area of its
// display (the desktop less its panels), at least 1x, centred there; in a
// web page the page sizes the canvas, and the window follows it.
#pragma once

#include <SDL.h>

namespace qv::sdl {

// Sizes `window` for a screen of screen_w x screen_h points. Called on the
// hidden window, it allows for a guessed frame; called again once the
// window is shown, for the frame the desktop reports (on X11 SDL learns it
// when the window is mapped), and moves the window only where that changes
// its size.
void FitToDisplay(SDL_Window* window, int screen_w, int screen_h);

}  // namespace qv::sdl
