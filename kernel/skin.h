// The skin: seven screen pictures and the pointer picture, members of the
// SkinArchive, loaded at start-up; and the half-transparent pointer painted
// from the skin's cursor picture.
#pragma once

#include <cstdint>
#include <string>

#include "gfx/kit.h"
#include "kernel/run_state.h"

namespace qv::kernel {

inline constexpr char kCursorMember[] = "!.BMP";

// Extracts one of the screen pictures from the SkinArchive, loads it (a
// grey sheet of width x height when it does not decode) and deletes the
// file; a GIF button gets the key colour black.
void LoadSkinImage(const KernelRun& run, const char* member, int type, int width, int height, gfx::Image*& image);

// Loads the pointer picture !.BMP with white as its key, makes it the
// pointer shape with hot spot (0, 0) and installs DrawTranslucentCursor.
// A picture that does not decode, or is larger than the screen, leaves the
// kit's own arrow (with the console line that says so).
void InstallCursor(KernelRun& run);
bool PointerFitsScreen(const gfx::Image& picture);
void RemoveCursor(KernelRun& run);

// The pointer painter: the cursor's non-white pixels mixed half and half
// with the screen content beneath (in `save`), drawn at (x, y).
void DrawTranslucentCursor(std::int32_t x, std::int32_t y, gfx::Image& cursor_image, gfx::Image& save);

}  // namespace qv::kernel
