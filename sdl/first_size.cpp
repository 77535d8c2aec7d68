// The first size of a window, from the display's usable area and the frame.
#include "sdl/first_size.h"

#include <algorithm>
#include <optional>

#include "sdl/full_screen.h"
#include "sdl/placement.h"

namespace qv::sdl {

void FitToDisplay(SDL_Window* window, int screen_w, int screen_h) {
#if defined(__EMSCRIPTEN__)
  // In a web page the page sizes the canvas (its style) and the window
  // follows it, resized with the page; the screen is placed inside.
  (void)window, (void)screen_w, (void)screen_h;
  return;
#endif
  const int display = std::max(0, SDL_GetWindowDisplayIndex(window));
  SDL_Rect usable{0, 0, screen_w, screen_h};
  if (SDL_GetDisplayUsableBounds(display, &usable) != 0) SDL_GetDisplayBounds(display, &usable);
  std::optional<WindowFrame> reported;
  WindowFrame frame;
  if ((SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN) != 0 &&
      SDL_GetWindowBordersSize(window, &frame.top, &frame.left, &frame.bottom, &frame.right) == 0) {
    reported = frame;
  }
  const int scale =
      WindowScale(usable.w, usable.h, FrameToAllowFor(reported, FullScreenHonoured(window)), screen_w, screen_h);
  int width = 0;
  int height = 0;
  SDL_GetWindowSize(window, &width, &height);
  if (width == screen_w * scale && height == screen_h * scale) return;
  SDL_SetWindowSize(window, screen_w * scale, screen_h * scale);
  SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED_DISPLAY(display), SDL_WINDOWPOS_CENTERED_DISPLAY(display));
}

}  // namespace qv::sdl
