// What a front end does for the reader: shows the text screen model and
// paces the palette fade by its vertical retrace. Key input comes through a
// KeySource (keys.h); the terminal and window front ends are both.
#pragma once

#include "qvtext/text_screen.h"

namespace qv::qvtext {

class FrontEnd {
 public:
  virtual ~FrontEnd() = default;
  // Brings the shown picture up to date with `screen`.
  virtual void Show(const TextScreen& screen) = 0;
  // Shows `screen`, then waits for the next vertical retrace.
  virtual void WaitRetrace(const TextScreen& screen) = 0;
};

}  // namespace qv::qvtext
