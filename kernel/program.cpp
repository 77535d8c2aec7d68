// The reader's three steps and the quit path.
#include "kernel/program.h"

#include "archive/archive.h"
#include "common/data_file.h"
#include "common/program_file.h"
#include "gfx/backend.h"
#include "gfx/kit.h"
#include "kernel/contents_screen.h"
#include "kernel/start_up.h"
#include "platform/keyboard.h"

namespace qv::kernel {

int RunKernel(KernelRun& run) {
  archive::ResetArchiveReader();
  if (!StartUp(run)) return 0;
  ContentsLoop(run);
  ShutDown(run);
  return 0;
}

void LeaveAtOnce(KernelRun& run) {
  if (!run.open_member_file.empty() && common::FilePresent(run.open_member_file)) {
    common::DeleteFile(run.open_member_file);
  }
  run.open_member_file.clear();
  ReleaseKitObjects(run);
  gfx::closevideo();
  if (common::FilePresent(common::kDataArchiveName)) common::DeleteFile(common::kDataArchiveName);
}

namespace {
// Members are extracted at the archive reader's pace with nothing asked of
// the kit: what was drawn before (the loading line, an article's frame) is
// shown when extraction begins, at the reader's keystroke drain.
class ShowWhileExtracting {
 public:
  ShowWhileExtracting() { platform::SetKeystrokeDrain(gfx::ShowDrawnScreen); }
  ~ShowWhileExtracting() { platform::SetKeystrokeDrain(nullptr); }
  ShowWhileExtracting(const ShowWhileExtracting&) = delete;
  ShowWhileExtracting& operator=(const ShowWhileExtracting&) = delete;
};
}  // namespace

int KernelProgram(const std::vector<std::string>& arguments) {
  const platform::RunDirectory working_directory = common::EnterRunDirectoryOrStop();
  ShowWhileExtracting show_while_extracting;
  KernelRun run(arguments);
  try {
    return RunKernel(run);
  } catch (const gfx::QuitRequest&) {
    LeaveAtOnce(run);
    return 0;
  }
}

}  // namespace qv::kernel
