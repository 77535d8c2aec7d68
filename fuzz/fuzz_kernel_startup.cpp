// Fuzz target: a whole start of the graphical reader on an arbitrary data
// file, through the headless backend: descrambling, the contents script, the
// font and the skin from the data file itself, the presentation ended by a
// key, then the window closed on the contents screen. The error stop of the
// reader (a member missing or broken) is a normal end here; beyond the
// sanitizers' findings it is a crash when a run leaves anything on drive C:
// but its own directory, or anything in the current directory but the input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "fuzz/reader_fuzz.h"
#include "gfx/backend.h"
#include "gfx/headless_backend.h"
#include "kernel/program.h"
#include "platform/runtime_error.h"
#include "tests/support/zip_builder.h"

namespace {

namespace fs = std::filesystem;

constexpr int kEnter = 13;

bool OnlyTheInputHere() {
  for (const auto& entry : fs::directory_iterator(".")) {
    const fs::path name = entry.path().filename();
    if (name != "quenvora.dat" && name != "c") return false;
  }
  return true;
}

// Drive C: after a run: its run directories only (what an error stop leaves
// stays there for the next start to remove).
bool OnlyRunDirectoriesOnDriveC() {
  for (const auto& entry : fs::directory_iterator(qv::fuzz::Folder() / "c")) {
    if (!entry.is_directory() || entry.is_symlink() || !entry.path().filename().string().starts_with("run-")) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The start-up console is not looked at.
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const qv::fuzz::InFolder in_folder;
  qv::test::WriteFileBytes("quenvora.dat", std::vector<std::uint8_t>(data, data + size));
  qv::gfx::HeadlessBackend& host = qv::gfx::InstallHeadlessBackend({});
  host.SetSnapshotDirectory(qv::fuzz::Folder());
  host.script().Key(kEnter).WaitFrames(2).Quit();
  try {
    qv::kernel::KernelProgram({});
  } catch (const qv::platform::RuntimeError&) {
  } catch (const qv::gfx::ScriptExhausted&) {
  }
  qv::platform::RunExitHandlers();
  qv::gfx::UseBackend(nullptr);
  if (!OnlyTheInputHere() || !OnlyRunDirectoriesOnDriveC()) std::abort();
  return 0;
}
