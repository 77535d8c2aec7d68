// Starting SDL's video on a driver that shows a window.
#include "sdl/handles.h"

#include <cstdlib>
#include <cstring>

#if defined(__EMSCRIPTEN__)
#include <emscripten.h>
#endif

namespace qv::sdl {

namespace {
bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != 0;
}
}  // namespace

#if defined(__EMSCRIPTEN__)
// In a web page the display is the page's canvas, there when the browser
// lets a page draw in 2D (asked of a canvas of its own, so that the page's
// keeps its choice); a browser that refuses takes the reader's video
// failure path.
EM_JS(bool, qv_page_draws, (), {
  return document.createElement('canvas').getContext('2d') !== null;
});
bool DisplayNamed() { return qv_page_draws(); }
constexpr const char* kNoDisplay = "no display (the browser lets the page draw nothing)";

// SDL's software renderer puts the whole-pixel picture into the canvas's 2D
// context from the first frame on; its WebGL renderer would first make a
// context and compile its shaders, a tenth of a second and more in a
// browser without a GPU, for the same picture.
void ChooseRenderer() { SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software"); }
#else
bool DisplayNamed() { return Set("DISPLAY") || Set("WAYLAND_DISPLAY") || Set("SDL_VIDEODRIVER"); }
constexpr const char* kNoDisplay = "no display (DISPLAY and WAYLAND_DISPLAY are not set)";

// On a desktop SDL picks the best renderer the display offers.
void ChooseRenderer() {}
#endif

bool VideoSubsystem::Open(std::string& why_not) {
  if (up_) return true;
  // Without a display SDL would try every driver, some slowly: answer at once.
  if (!DisplayNamed()) {
    why_not = kNoDisplay;
    return false;
  }
  ChooseRenderer();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    why_not = std::string("cannot open the display: ") + SDL_GetError();
    return false;
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  const bool shows = driver != nullptr && (std::strcmp(driver, "x11") == 0 || std::strcmp(driver, "wayland") == 0 ||
                                           std::strcmp(driver, "emscripten") == 0);
  if ((!shows && !Set("SDL_VIDEODRIVER")) || SDL_GetNumVideoDisplays() < 1) {
    why_not = std::string("no display answers (SDL found only its ") + (driver != nullptr ? driver : "no") +
              " driver, which shows nothing)";
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  up_ = true;
  return true;
}

void VideoSubsystem::Close() {
  if (!up_) return;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  up_ = false;
}

}  // namespace qv::sdl
