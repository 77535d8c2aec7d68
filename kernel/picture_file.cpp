// Picture and file entries.
#include "kernel/picture_file.h"

#include <filesystem>
#include <system_error>

#include "archive/archive.h"
#include "common/data_file.h"
#include "common/member_name.h"
#include "gfx/kit.h"
#include "kernel/contents_screen.h"
#include "kernel/image_fallback.h"
#include "kernel/start_up.h"
#include "platform/dos_names.h"
#include "platform/files.h"

namespace qv::kernel {

namespace {

// Whether the name stands for the issue's own data file (in any spelling,
// or a hard link of it): a file entry never replaces what is being read.
bool IsTheDataFile(const std::string& file) {
  const platform::DosResult<std::filesystem::path> entry = platform::HostPath(file);
  const platform::DosResult<std::filesystem::path> data_file = platform::HostPath(common::kDataFileName);
  std::error_code ec;
  return entry.ok() && data_file.ok() && std::filesystem::equivalent(entry.value, data_file.value, ec);
}

}  // namespace

void ShowPicture(KernelRun& run, const std::string& file) {
  common::StopUnlessSafeMemberName(file);
  run.open_member_file = common::WorkingCopyName(file);
  // The result is not looked at: a picture that is not there fails to load.
  (void)archive::ExtractFromArchive(common::kDataArchiveName, common::kWorkingDirectory,
                                    archive::ToZeroTerminated(file).c_str());
  gfx::hidepointer();
  run.picture = LoadImageOrPlain(gfx::kImageJpeg, file, gfx::kScreenWidth, gfx::kScreenHeight);
  gfx::drawimage(0, 0, run.picture);
  gfx::waitbuttondown();
  gfx::showpointer();
  DrawContentsPage(run);
  gfx::freeimage(run.picture);
  common::DeleteFile(run.open_member_file);
  run.open_member_file.clear();
  WaitForClickOrKey();
  gfx::delay(300);
  gfx::waitbuttondown();
}

void ExtractFile(const std::string& file) {
  if (!platform::StaysInCurrentDirectory(file) || IsTheDataFile(file)) return;
  // The result is not looked at: the script's next command uses the file or meets its absence.
  (void)archive::ExtractFromArchive(common::kDataArchiveName, ".\\", archive::ToZeroTerminated(file).c_str());
}

}  // namespace qv::kernel
