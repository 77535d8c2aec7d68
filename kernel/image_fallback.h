// Loading a picture file that may not decode. The reader never draws from a
// picture that loadimage refused: it takes a plain sheet of the size it
// expected, in neutral grey rgbpixel(128, 128, 128), and says so on the
// console. A file that is not there at all stops the program as any failed
// open does (error 2). Pictures are members' working copies on drive C:
// (common/member_name.h).
#pragma once

#include <string>

#include "gfx/kit.h"

namespace qv::kernel {

inline constexpr int kPlainGrey = 128;

// The decoded working copy of the member, or the grey sheet of width x
// height when the copy exists but does not decode.
gfx::Image* LoadImageOrPlain(int type, const std::string& member_name, int width, int height);

// A new kit image of width x height filled with the pixel value.
gfx::Image* PlainImage(int width, int height, gfx::Pixel fill);

}  // namespace qv::kernel
