// A private X display for checks of the real window: Xvfb on a free display
// number (chosen by Xvfb itself), 1920x1080 at depth 24 with a white root,
// and the host tools that act on it (xdotool, ImageMagick's import).
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "gfx/png_io.h"

namespace qv::test {

class XDisplay {
 public:
  static constexpr int kWidth = 1920;
  static constexpr int kHeight = 1080;

  // Starts Xvfb and sets DISPLAY to it; false (with `why`) when Xvfb or a
  // tool is missing or the server does not come up within a few seconds.
  bool Start(std::string& why);
  ~XDisplay();

  // Starts evilwm, a small window manager (full screen and the close
  // request need one: Ctrl+Alt+Escape asks the window under the pointer to
  // close); false when it is not installed.
  bool StartWindowManager();

  // Runs a shell command line with DISPLAY set; true when it exits with 0.
  bool Run(const std::string& command) const;
  // The desktop position of the top-left pixel of the window named `title`.
  bool WindowOrigin(const std::string& title, int& x, int& y) const;
  // The whole root window as the X server shows it.
  std::optional<gfx::RgbPicture> Capture() const;

 private:
  pid_t server_ = -1;
  pid_t window_manager_ = -1;
  std::string display_;
};

}  // namespace qv::test
