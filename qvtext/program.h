// The qvtext program on the real host: the front end chosen (the terminal
// when standard input and output are a terminal that can address the
// cursor, else a window when there is a display and main gave a way to
// open one), the run, and its exit code.
#pragma once

#include "qvtext/host_front_end.h"

namespace qv::qvtext {

inline constexpr int kNoFrontEndExitCode = 1;

// The program takes no arguments; any given are ignored.
// `open_window` may be empty (no window front end linked).
int QvtextMain(int argc, char** argv, const FrontEndOpener& open_window);

}  // namespace qv::qvtext
