// kernel: the graphical reader of the magazine, in a window of its own.
#include <memory>
#include <string>
#include <vector>

#include "common/program_info.h"
#include "gfx/backend.h"
#include "gfx/sdl_backend.h"
#include "kernel/program.h"
#include "platform/runtime_error.h"

namespace {

constexpr char kHelp[] =
    "usage: kernel [-skin ARCHIVE]\n"
    "\n"
    "The graphical reader of the disk magazine QuEnVoRa #1, in a 640x480 window.\n"
    "It reads quenvora.dat from the current directory and writes saved articles\n"
    "(QV#1save.N) and screenshots (F12: quenvora-NNN.png) there.\n"
    "\n"
    "  -skin ARCHIVE   take the screen images from the ZIP archive ARCHIVE\n"
    "  --help          this text (as the only argument)\n"
    "  --version       the version (as the only argument)\n"
    "\n"
    "Mouse: click an entry to open it; the buttons at the top are quit and save\n"
    "(left), previous and next page (right). Alt+Enter or F11: full screen.\n"
    "The quenvora launcher opens an issue from anywhere; see quenvora(6).\n";

}  // namespace

int main(int argc, char** argv) {
  if (qv::common::AnswerVersionOrHelp(argc, argv, "kernel", kHelp)) return 0;
  qv::gfx::SetDefaultBackendFactory([] { return std::make_unique<qv::gfx::SdlBackend>(); });
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  return qv::platform::RunProgram([&] { return qv::kernel::KernelProgram(arguments); });
}
