// SDL's objects owned by RAII types: a window, its renderer and a texture
// are destroyed with their handle, and SDL's video is up while a
// VideoSubsystem holds it. Opening the video refuses the drivers that show
// nothing (SDL falls back to its offscreen driver when no display answers),
// unless SDL_VIDEODRIVER asked for one by name.
#pragma once

#include <SDL.h>

#include <memory>
#include <string>

namespace qv::sdl {

struct Destroy {
  void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
  void operator()(SDL_Renderer* renderer) const { SDL_DestroyRenderer(renderer); }
  void operator()(SDL_Texture* texture) const { SDL_DestroyTexture(texture); }
};
using Window = std::unique_ptr<SDL_Window, Destroy>;
using Renderer = std::unique_ptr<SDL_Renderer, Destroy>;
using Texture = std::unique_ptr<SDL_Texture, Destroy>;

// Whether DISPLAY, WAYLAND_DISPLAY or SDL_VIDEODRIVER is set and not empty.
bool DisplayNamed();

class VideoSubsystem {
 public:
  VideoSubsystem() = default;
  ~VideoSubsystem() { Close(); }
  VideoSubsystem(const VideoSubsystem&) = delete;
  VideoSubsystem& operator=(const VideoSubsystem&) = delete;

  // Starts SDL's video; false with the reason when no display is named,
  // SDL cannot start it, or it lands on a driver that shows nothing.
  bool Open(std::string& why_not);
  void Close();
  bool up() const { return up_; }

 private:
  bool up_ = false;
};

}  // namespace qv::sdl
