// Integer-scaled placement of a screen in a window.
#include "sdl/placement.h"

#include <algorithm>
#include <cmath>

namespace qv::sdl {

namespace {

int LargestScale(int area_w, int area_h, int screen_w, int screen_h) {
  return std::max(1, std::min(area_w / screen_w, area_h / screen_h));
}

}  // namespace

ScreenPlacement PlaceScreen(int area_w, int area_h, int screen_w, int screen_h) {
  ScreenPlacement placement;
  placement.scale = LargestScale(area_w, area_h, screen_w, screen_h);
  placement.x = (area_w - screen_w * placement.scale) / 2;
  placement.y = (area_h - screen_h * placement.scale) / 2;
  return placement;
}

void DrawableToScreen(const ScreenPlacement& placement, int screen_w, int screen_h, double drawable_x,
                      double drawable_y, int& screen_x, int& screen_y) {
  double x = std::floor((drawable_x - placement.x) / placement.scale);
  double y = std::floor((drawable_y - placement.y) / placement.scale);
  screen_x = int(std::clamp(x, 0.0, double(screen_w - 1)));
  screen_y = int(std::clamp(y, 0.0, double(screen_h - 1)));
}

WindowFrame FrameToAllowFor(std::optional<WindowFrame> reported, bool window_manager_runs) {
  if (!reported || (*reported == WindowFrame{} && window_manager_runs)) return kGuessedFrame;
  return *reported;
}

int WindowScale(int usable_w, int usable_h, WindowFrame frame, int screen_w, int screen_h) {
  return LargestScale(usable_w - frame.left - frame.right, usable_h - frame.top - frame.bottom, screen_w, screen_h);
}

}  // namespace qv::sdl
