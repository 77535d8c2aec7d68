// The program run of the text reader.
#include "qvtext/viewer.h"

#include "archive/archive.h"
#include "common/program_file.h"
#include "platform/keyboard.h"
#include "qvtext/menu.h"
#include "qvtext/screen_services.h"

namespace qv::qvtext {

namespace {
// While a member is decompressed, the keys already typed are discarded; the
// drain is the console's only while the run lasts.
class KeystrokeDrainScope {
 public:
  explicit KeystrokeDrainScope(Console& console) {
    platform::SetKeystrokeDrain([&console] { console.keys.DiscardWaitingKeys(); });
  }
  ~KeystrokeDrainScope() { platform::SetKeystrokeDrain(nullptr); }
  KeystrokeDrainScope(const KeystrokeDrainScope&) = delete;
  KeystrokeDrainScope& operator=(const KeystrokeDrainScope&) = delete;
};
}  // namespace

int RunTextViewer(Console& console) {
  KeystrokeDrainScope drain(console);
  const platform::RunDirectory working_directory = common::EnterRunDirectoryOrStop();
  TextViewer viewer(console);
  archive::ResetArchiveReader();
  try {
    ShowIntro(viewer);
    RunContentsMenu(viewer);
    FadeOutPalette(console);
    RestoreTextMode(console);
    ShutDown(viewer);
    console.Show();
    return 0;
  } catch (const CtrlBreak&) {
    // The screen stays as it is (the loaded character set, the hidden
    // cursor); the run's directory goes with the data archive and the
    // extracted files when working_directory is left.
    return kCtrlBreakExitCode;
  }
}

}  // namespace qv::qvtext
