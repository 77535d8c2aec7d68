// Start-up, shut-down and the click-or-key wait.
#include "kernel/start_up.h"

#include "archive/archive.h"
#include "common/data_file.h"
#include "common/member_name.h"
#include "common/program_file.h"
#include "gfx/font.h"
#include "gfx/kit.h"
#include "kernel/contents_script.h"
#include "kernel/skin.h"
#include "kernel/texts.h"
#include "platform/console.h"

namespace qv::kernel {

namespace {

constexpr char kSkinOption[] = "-skin";
constexpr char kFontMember[] = "font1.bin";
constexpr int kVesaDriver = 255;        // the VESA BIOS Extensions driver, no chip probing
constexpr int kAllowLinearBuffer = 3;   // options: a linear frame buffer is allowed
constexpr int kButtonSize = 50;

// The skin archive to use: the command line's, or the DataArchive when
// that cannot be opened (with the two lines that say so).
std::string ChooseSkinArchive(const std::vector<std::string>& arguments) {
  std::string skin = SkinArchiveArgument(arguments);
  auto opened = platform::File::OpenRead(skin);
  if (!opened.ok()) {
    platform::WriteConsoleLine(texts::kBadSkin);
    platform::WriteConsoleLine(texts::kDefaultSkin);
    skin = common::kDataArchiveName;
    opened.value = common::OpenReadOrStop(skin);
  }
  common::CloseOrStop(opened.value);
  return skin;
}

bool SetGraphicsMode() {
  if (!gfx::initvideo(kVesaDriver, kAllowLinearBuffer)) return false;
  return gfx::setvideomode(gfx::kScreenWidth, gfx::kScreenHeight, gfx::kDepthRgb555) ||
         gfx::setvideomode(gfx::kScreenWidth, gfx::kScreenHeight, gfx::kDepthRgb565);
}

void ReadKey() {
  if (gfx::readkey() == 0) gfx::readkey();  // an extended key: 0, then its scan code
}

}  // namespace

std::string SkinArchiveArgument(const std::vector<std::string>& arguments) {
  if (arguments.size() == 2 && arguments[0] == kSkinOption && !arguments[1].empty()) return arguments[1];
  return common::kDataArchiveName;
}

void WaitForClickOrKey() {
  for (;;) {
    gfx::waitretrace();
    int x = 0;
    int y = 0;
    gfx::readpointer(x, y);
    if (gfx::readbuttons() == 2) return;
    if (gfx::readbuttons() == 1) return;
    if (gfx::keypressed()) {
      ReadKey();
      return;
    }
  }
}

bool StartUp(KernelRun& run) {
  platform::ClearConsole();
  platform::WriteConsoleLine(std::string(texts::kBanner) + std::string(texts::kVersion));
  platform::WriteConsoleLine(texts::kAllocating);
  run.contents.entries.reserve(common::kContentsCapacity);
  platform::WriteConsoleLine(texts::kUnpacking);
  common::DescrambleDataFile();
  platform::WriteConsoleLine(texts::kParsing);
  ParseContentsScript(run.contents);
  platform::WriteConsoleLine(texts::kCheckingSkin);
  run.skin_archive = ChooseSkinArchive(run.arguments);
  platform::WriteConsoleLine(texts::kScreen);
  if (!SetGraphicsMode()) {
    platform::WriteConsoleLine(texts::kNoVideo);
    platform::WriteConsoleLine(texts::kRunTextReader);
    platform::WaitConsoleKey();
    return false;
  }

  // The result is not looked at: openfont meets a missing font.
  (void)archive::ExtractFromArchive(common::kDataArchiveName, common::kWorkingDirectory, kFontMember);
  const std::string font_copy = common::WorkingCopyName(kFontMember);
  run.text_font = gfx::openfont(font_copy);
  common::DeleteFile(font_copy);
  gfx::drawtext(run.text_font, 157, 216, texts::kLoading, gfx::rgbpixel(255, 255, 255));

  SkinImages& images = run.images;
  LoadSkinImage(run, "load.jpg", gfx::kImageJpeg, gfx::kScreenWidth, gfx::kScreenHeight, images.background);
  LoadSkinImage(run, "back.gif", gfx::kImageGif, kButtonSize, kButtonSize, images.quit_button);
  LoadSkinImage(run, "bal.gif", gfx::kImageGif, kButtonSize, kButtonSize, images.previous_button);
  LoadSkinImage(run, "jobb.gif", gfx::kImageGif, kButtonSize, kButtonSize, images.next_button);
  LoadSkinImage(run, "lemez.gif", gfx::kImageGif, kButtonSize, kButtonSize, images.save_button);
  LoadSkinImage(run, "presents.jpg", gfx::kImageJpeg, gfx::kScreenWidth, gfx::kScreenHeight, images.presents);
  LoadSkinImage(run, "end.jpg", gfx::kImageJpeg, gfx::kScreenWidth, gfx::kScreenHeight, images.end);

  gfx::initpointer();
  InstallCursor(run);

  gfx::hidepointer();
  gfx::drawimage(0, 0, images.presents);
  WaitForClickOrKey();
  gfx::freeimage(images.presents);

  gfx::hidepointer();
  gfx::drawimage(0, 0, images.background);
  gfx::showpointer();
  return true;
}

void ShutDown(KernelRun& run) {
  SkinImages& images = run.images;
  gfx::hidepointer();
  gfx::drawimage(0, 0, images.end);
  gfx::delay(300);
  gfx::waitbuttondown();
  WaitForClickOrKey();
  gfx::freeimage(images.end);
  RemoveCursor(run);
  gfx::resetcursor();
  gfx::closefont(run.text_font);
  run.contents.entries = {};
  gfx::freeimage(images.background);
  gfx::freeimage(images.save_button);
  gfx::freeimage(images.quit_button);
  gfx::freeimage(images.previous_button);
  gfx::freeimage(images.next_button);
  gfx::closevideo();
  common::DeleteFile(common::kDataArchiveName);
}

}  // namespace qv::kernel
