// The front ends on a real host: the terminal (when standard input and
// output are a terminal that can address the cursor) and the window (when
// there is a display; qv_qvtext_window, window_front_end.h). Each both shows
// the screen and delivers the keys.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "qvtext/front_end.h"
#include "qvtext/keys.h"

namespace qv::qvtext {

class HostFrontEnd : public FrontEnd, public KeySource {
 public:
  // Gives the host back what the front end took (terminal modes, the
  // window); safe to call more than once.
  virtual void Restore() = 0;
};

// Opens a front end, or gives nothing and says why in `why_not`.
using FrontEndOpener = std::function<std::unique_ptr<HostFrontEnd>(std::string& why_not)>;

// Nothing when standard input or output is not a terminal, or the terminal
// cannot address the cursor (`why_not` says what failed).
std::unique_ptr<HostFrontEnd> OpenTerminalFrontEnd(std::string& why_not);

}  // namespace qv::qvtext
