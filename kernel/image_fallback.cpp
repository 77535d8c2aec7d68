// Pictures that do not decode become a plain grey sheet.
#include "kernel/image_fallback.h"

#include "common/member_name.h"
#include "common/program_file.h"
#include "kernel/texts.h"
#include "platform/console.h"

namespace qv::kernel {

gfx::Image* PlainImage(int width, int height, gfx::Pixel fill) {
  gfx::Image plain;
  plain.width = width;
  plain.height = height;
  plain.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
                      static_cast<std::uint16_t>(fill));
  return gfx::cloneimage(&plain);  // the kit owns the copy; freeimage releases it
}

gfx::Image* LoadImageOrPlain(int type, const std::string& member_name, int width, int height) {
  const std::string copy = common::WorkingCopyName(member_name);
  gfx::Image* image = nullptr;
  if (gfx::loadimage(type, copy.c_str(), image)) return image;
  common::OpenReadOrStop(copy);  // not there at all: the stop of a failed open
  platform::WriteConsoleLine(std::string(texts::kBadImage) + member_name);
  return PlainImage(width, height, gfx::rgbpixel(kPlainGrey, kPlainGrey, kPlainGrey));
}

}  // namespace qv::kernel
