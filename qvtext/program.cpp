// Choosing the front end and running the reader through the run-time error
// stop.
#include "qvtext/program.h"

#include <cstdio>
#include <string>

#include "platform/files.h"
#include "platform/runtime_error.h"
#include "qvtext/console.h"
#include "qvtext/host_front_end.h"
#include "qvtext/viewer.h"

namespace qv::qvtext {

int QvtextMain(int, char**, const FrontEndOpener& open_window) {
  // Drive C: is checked before the terminal is taken, so a place it passes
  // over is said on the normal screen; a refusal is the run's stop later.
  (void)platform::DriveCRoot();
  std::string terminal_problem;
  std::string window_problem = "no window front end";
  std::unique_ptr<HostFrontEnd> front_end = OpenTerminalFrontEnd(terminal_problem);
  if (!front_end && open_window) front_end = open_window(window_problem);
  if (!front_end) {
    std::fprintf(stderr, "qvtext: needs a terminal or a display to show its screen.\n  terminal: %s\n  window: %s\n",
                 terminal_problem.c_str(), window_problem.c_str());
    return kNoFrontEndExitCode;
  }
  Console console(*front_end, *front_end);
  // The front ends give the host back as exit handlers, so the error stop's
  // report stands on the normal screen (a window shows it first).
  const int exit_code = platform::RunProgram([&] { return RunTextViewer(console); });
  front_end->Restore();
  return exit_code;
}

}  // namespace qv::qvtext
