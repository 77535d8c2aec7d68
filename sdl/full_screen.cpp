// Full screen where a window manager honours it. On X11 one is there when
// the root window names a supporting window (_NET_SUPPORTING_WM_CHECK, the
// EWMH mark of a running manager).
#include "sdl/full_screen.h"

#include <SDL_syswm.h>

namespace qv::sdl {

namespace {

constexpr auto kSettling = std::chrono::seconds(1);

#if defined(SDL_VIDEO_DRIVER_X11)
bool X11WindowManagerRuns(Display* display) {
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                        &format, &count, &after, &data);
  const bool named = status == Success && type == XA_WINDOW && count == 1 && data != nullptr;
  if (data != nullptr) XFree(data);
  return named;
}
#endif

}  // namespace

bool FullScreenHonoured(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info)) return true;  // not ours to judge: ask
#if defined(SDL_VIDEO_DRIVER_X11)
  if (info.subsystem == SDL_SYSWM_X11) return X11WindowManagerRuns(info.info.x11.display);
#endif
  return true;
}

bool FullScreen::Settling() const { return std::chrono::steady_clock::now() < settled_; }

void FullScreen::Toggle(SDL_Window* window) {
  settled_ = std::chrono::steady_clock::now() + kSettling;
  const bool full = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
  if (full) {
    SDL_SetWindowFullscreen(window, 0);
    if (windowed_w_ > 0) {
      SDL_SetWindowSize(window, windowed_w_, windowed_h_);
      SDL_SetWindowPosition(window, windowed_x_, windowed_y_);
    }
    return;
  }
  if (!FullScreenHonoured(window)) return;
  SDL_GetWindowPosition(window, &windowed_x_, &windowed_y_);
  SDL_GetWindowSize(window, &windowed_w_, &windowed_h_);
  SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
}

}  // namespace qv::sdl
