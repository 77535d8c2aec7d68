// Full screen for Alt+Enter and F11: borderless at the desktop's resolution
// (never a video-mode change), and back to the window as it was, size and
// place. Where nothing honours the request (an X server without a window
// manager moves nothing, while SDL would take the window for full screen
// and draw and map the mouse for the desktop's size) the window stays as
// it is. In a web page the browser switches when it grants the request,
// later than asked and with no window event, clearing the canvas: for a
// while after a toggle the window is to be drawn again each frame.
#pragma once

#include <SDL.h>

#include <chrono>

namespace qv::sdl {

// Whether a window manager (or a Wayland compositor) is there to make
// `window` full screen.
bool FullScreenHonoured(SDL_Window* window);

class FullScreen {
 public:
  // Into full screen or back; nothing where it is not honoured.
  void Toggle(SDL_Window* window);
  // Whether the switch may still be under way (a second after a toggle).
  bool Settling() const;

 private:
  std::chrono::steady_clock::time_point settled_{};
  int windowed_x_ = 0;
  int windowed_y_ = 0;
  int windowed_w_ = 0;
  int windowed_h_ = 0;
};

}  // namespace qv::sdl
