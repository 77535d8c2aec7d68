// The real screen: an SDL2 window that shows the kit's framebuffer at an
// integer scale with the host mouse and keyboard as input. Only
// sdl_backend.cpp sees SDL; this header is all the rest of the system needs.
//
// Window keys that never reach the program: Alt+Enter and F11 toggle full
// screen (borderless at the desktop's resolution, where a window manager
// honours it), F12 writes the screen as the next free quenvora-NNN.png in
// the current directory. While a mode is set, the run-time error stop's
// report is shown in the window until a key, a click or a close.
#pragma once

#include <memory>
#include <string>

#include "gfx/backend.h"
#include "sdl/placement.h"

namespace qv::gfx {

class SdlBackend final : public Backend {
 public:
  SdlBackend();
  ~SdlBackend() override;
  SdlBackend(const SdlBackend&) = delete;
  SdlBackend& operator=(const SdlBackend&) = delete;

  bool Open() override;
  bool SetMode(int width, int height, PixelFormat format) override;
  void Close() override;

  void Present(std::span<const std::uint16_t> framebuffer) override;
  void ShowNow() override;
  void WaitRetrace() override;
  void Delay(int ms) override;

  PointerState ReadPointer() override;
  PointerState PeekPointer() override;
  bool KeyPending() override;
  int ReadKey() override;
  bool QuitRequested() override;

  // For checks of the real window: where the screen lands inside the
  // window's drawable area. False while no window is open.
  bool Placement(sdl::ScreenPlacement& placement);
  // What F12 does: writes the raw screen as a 24-bit PNG named by the first
  // free number (quenvora-001.png, …, any case taken) in the current
  // directory, beside under a temporary name until whole. Returns the name,
  // or empty when no mode is set or the file cannot be written (and then
  // standard error says why).
  std::string WriteScreenshot();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace qv::gfx
