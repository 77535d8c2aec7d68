// Where a screen of fixed size lands inside a window's drawable area: the
// largest integer scale that fits, centred, black bars around it; and a
// position in drawable pixels as a screen pixel.
#pragma once

namespace qv::sdl {

struct ScreenPlacement {
  int x = 0;  // top-left corner in drawable pixels
  int y = 0;
  int scale = 1;
};

// The largest integer scale at which a screen of screen_w x screen_h fits
// into an area of area_w x area_h pixels (at least 1), centred.
ScreenPlacement PlaceScreen(int area_w, int area_h, int screen_w, int screen_h);

// A position in drawable pixels as a screen pixel, clamped to the screen.
void DrawableToScreen(const ScreenPlacement& placement, int screen_w, int screen_h, double drawable_x,
                      double drawable_y, int& screen_x, int& screen_y);

// The largest integer scale (at least 1) at which a window of
// screen_w x screen_h fits the usable area of a desktop of usable_w x usable_h.
int WindowScale(int usable_w, int usable_h, int screen_w, int screen_h);

}  // namespace qv::sdl
