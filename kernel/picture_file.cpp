// Picture and file entries.
#include "kernel/picture_file.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "archive/archive.h"
#include "common/data_file.h"
#include "common/file_entry.h"
#include "common/member_name.h"
#include "gfx/kit.h"
#include "kernel/contents_screen.h"
#include "kernel/image_fallback.h"
#include "kernel/start_up.h"
#include "platform/dos_names.h"

namespace qv::kernel {

namespace {

// What one extraction of file entries did: the stored names of the members
// it wrote, and of those it could not, with the reader's result.
struct FileEntryReports {
  std::vector<std::string> written;
  std::vector<std::pair<std::string, std::int32_t>> failed;
};

void CollectReports(void* context, std::int32_t code, archive::ExtractReport& report) {
  auto& reports = *static_cast<FileEntryReports*>(context);
  const std::string_view output = report.name;
  std::string stored_name(output.substr(std::min(output.size(), std::string_view(common::kFileEntryFolder).size())));
  if (code == archive::kReportMemberEnd) {
    reports.written.push_back(std::move(stored_name));
  } else if (report.status == archive::kReportMemberFailed || report.status == archive::kReportAbandoned) {
    reports.failed.emplace_back(std::move(stored_name), code);
  }
}

// Why a member could not be taken out of the issue, in words.
std::string ExtractionFailureWords(std::int32_t code) {
  switch (code) {
    case archive::kCannotWrite: return "its copy on drive C: cannot be written (full, or not writable)";
    case archive::kUnsupportedMethod:
    case archive::kEncrypted: return "the issue stores it in a form the reader cannot unpack";
    default: return "its data in the issue is damaged";
  }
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

void ExtractFile(KernelRun& run, const std::string& file) {
  if (!platform::StaysInCurrentDirectory(file)) return;
  FileEntryReports reports;
  archive::ReaderOptions options;
  options.report = CollectReports;
  options.context = &reports;
  // The result is not looked at: the reports name what was written and
  // what failed; a member that is not there is nothing.
  (void)archive::ExtractWithOptions(common::kDataArchiveName, common::kFileEntryFolder,
                                    archive::ToZeroTerminated(file).c_str(), options);
  for (const std::string& stored_name : reports.written) common::HandOver(stored_name, run.handed_files);
  for (const auto& [stored_name, code] : reports.failed) {
    common::SayFileEntryNotWritten(stored_name, ExtractionFailureWords(code));
  }
  common::ClearFileEntryFolder();
}

}  // namespace qv::kernel
