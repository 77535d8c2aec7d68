// Where a screen of fixed size lands inside a window's drawable area: the
// largest integer scale that fits, centred, black bars around it; a
// position in drawable pixels as a screen pixel; and the scale of a
// window's first size, its frame included.
#pragma once

#include <optional>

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

// What the desktop draws around a window (title bar, borders), in points.
struct WindowFrame {
  int top = 0;
  int left = 0;
  int bottom = 0;
  int right = 0;
  friend bool operator==(const WindowFrame&, const WindowFrame&) = default;
};

// The frame allowed for where the desktop does not tell it: a title bar and
// borders as large as common desktops draw them.
inline constexpr WindowFrame kGuessedFrame{48, 8, 8, 8};

// The frame to allow for: the one the desktop reports for a shown window,
// else kGuessedFrame. A window manager reports no frame until it has told
// its size, so a frame of nothing counts only where none runs.
WindowFrame FrameToAllowFor(std::optional<WindowFrame> reported, bool window_manager_runs);

// The largest integer scale (at least 1) at which a window of
// screen_w x screen_h, with `frame` around it, fits the usable area of a
// desktop of usable_w x usable_h.
int WindowScale(int usable_w, int usable_h, WindowFrame frame, int screen_w, int screen_h);

}  // namespace qv::sdl
