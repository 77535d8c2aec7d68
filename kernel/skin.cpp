// Skin pictures and the translucent pointer.
#include "kernel/skin.h"

#include "archive/archive.h"
#include "common/data_file.h"
#include "common/member_name.h"
#include "common/program_file.h"
#include "kernel/image_fallback.h"
#include "kernel/texts.h"
#include "platform/console.h"

namespace qv::kernel {

namespace {

// The painter is a plain procedure of the kit: the work image of the run
// whose pointer is installed is reached through this pointer, set by
// InstallCursor and cleared by RemoveCursor.
gfx::Image* g_cursor_work_image = nullptr;

constexpr int kHalf = 128;  // blendimage weight: k = 128 div 8 = 16 of 32

}  // namespace

bool PointerFitsScreen(const gfx::Image& picture) {
  return picture.width <= gfx::kScreenWidth && picture.height <= gfx::kScreenHeight;
}

void LoadSkinImage(const KernelRun& run, const char* member, int type, int width, int height, gfx::Image*& image) {
  // The result is not looked at: a picture that is not there loads as a plain one.
  (void)archive::ExtractFromArchive(run.skin_archive.c_str(), common::kWorkingDirectory, member);
  image = LoadImageOrPlain(type, member, width, height);
  common::DeleteFile(common::WorkingCopyName(member));
  if (type == gfx::kImageGif) gfx::setcolourkey(image, gfx::rgbpixel(0, 0, 0));
}

void InstallCursor(KernelRun& run) {
  CursorState& cursor = run.cursor;
  // The result is not looked at: the load below meets a missing cursor.
  (void)archive::ExtractFromArchive(run.skin_archive.c_str(), common::kWorkingDirectory, kCursorMember);
  const std::string copy = common::WorkingCopyName(kCursorMember);
  bool loaded = gfx::loadimage(gfx::kImageBmp, copy.c_str(), cursor.cursor_image);
  if (!loaded) common::OpenReadOrStop(copy);  // not there at all: the stop of a failed open
  // A pointer larger than the screen is no pointer: its save and work images
  // would each take as much again. It is refused as one that does not decode.
  if (loaded && !PointerFitsScreen(*cursor.cursor_image)) {
    gfx::freeimage(cursor.cursor_image);
    loaded = false;
  }
  if (!loaded) platform::WriteConsoleLine(std::string(texts::kBadCursor) + kCursorMember);
  common::DeleteFile(copy);
  if (!loaded) return;
  gfx::setcolourkey(cursor.cursor_image, gfx::rgbpixel(255, 255, 255));
  gfx::makecursor(cursor.shape, 0, 0, cursor.cursor_image);
  gfx::setcursor(cursor.shape);
  cursor.cursor_work_image = gfx::cloneimage(cursor.cursor_image);
  g_cursor_work_image = cursor.cursor_work_image;
  gfx::setcursorpainter(DrawTranslucentCursor);
}

void RemoveCursor(KernelRun& run) {
  CursorState& cursor = run.cursor;
  gfx::resetcursor();
  g_cursor_work_image = nullptr;
  if (cursor.shape != nullptr) gfx::freecursor(cursor.shape);
  if (cursor.cursor_image != nullptr) gfx::freeimage(cursor.cursor_image);
  if (cursor.cursor_work_image != nullptr) gfx::freeimage(cursor.cursor_work_image);
}

void DrawTranslucentCursor(std::int32_t x, std::int32_t y, gfx::Image& cursor_image, gfx::Image& save) {
  gfx::Image* work = g_cursor_work_image;
  gfx::copyimage(work, &save);
  gfx::blitkeyed(work, &cursor_image, 0, 0);
  gfx::blendimage(work, work, kHalf, &save);
  gfx::drawimage(x, y, work);
}

}  // namespace qv::kernel
