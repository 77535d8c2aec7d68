// What the kit needs of the host: a place to show the framebuffer, the
// pointer position and buttons in screen pixels, keys, the retrace and a
// clock. SdlBackend is the real window; HeadlessBackend runs scripted input
// on a virtual clock for tests.
//
// How the kit calls a backend (docs/graphics-kit.md has the whole story):
// Present comes only when the framebuffer changed, right before the kit
// waits or asks for input, or before long work (then followed by ShowNow),
// so what a backend shows (or a snapshot holds) is always what the program
// has drawn so far. A polling loop of the program
// reaches ReadPointer once per pass: the kit answers the other polls of the
// pass from that reading. After WaitRetrace and Delay the kit reads with
// PeekPointer, which never waits, so a loop paced by the retrace waits once
// per frame and not twice.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "gfx/pixel_format.h"

namespace qv::gfx {

struct PointerState {
  int x = 0;        // screen pixels, 0..639
  int y = 0;        // 0..479
  int buttons = 0;  // bit 0 left, bit 1 right, bit 2 middle
};

class Backend {
 public:
  virtual ~Backend() = default;

  // initvideo: false where no display can be opened.
  virtual bool Open() = 0;
  // setvideomode: the screen of width x height in `format`; false leaves
  // everything unchanged.
  virtual bool SetMode(int width, int height, PixelFormat format) = 0;
  // closevideo: the screen goes away.
  virtual void Close() = 0;

  // Shows the framebuffer (width x height pixels of the mode's format).
  virtual void Present(std::span<const std::uint16_t> framebuffer) = 0;
  // Puts what was presented on the screen now: the program is about to work
  // for a while (loading, extracting) without waiting or asking for input.
  virtual void ShowNow() {}
  // Returns when the next vertical retrace begins.
  virtual void WaitRetrace() = 0;
  virtual void Delay(int ms) = 0;

  // The pointer as the host sees it. A backend may block here for at most
  // one frame when nothing has changed, so polling loops stay idle.
  virtual PointerState ReadPointer() = 0;
  // The pointer as the host sees it now, never waiting. A backend whose
  // ReadPointer waits should override this.
  virtual PointerState PeekPointer() { return ReadPointer(); }
  virtual bool KeyPending() = 0;
  virtual int ReadKey() = 0;  // as gfx::readkey
  // The user closed the window or interrupted the program.
  virtual bool QuitRequested() = 0;
};

// Installs the backend that initvideo will use (the kit owns it); an open
// screen is closed first.
void UseBackend(std::unique_ptr<Backend> backend);
Backend* CurrentBackend();

// What initvideo creates when no backend is installed (a program's main
// installs the SDL window this way, so the kit itself never depends on SDL).
// Without a factory, initvideo answers false.
void SetDefaultBackendFactory(std::function<std::unique_ptr<Backend>()> factory);

// Shows what has been drawn at once, before long work: the kit does it
// before decoding an image; a program installs it where its own long work
// begins (kernel: while members are extracted). Nothing while no screen
// is open.
void ShowDrawnScreen();

}  // namespace qv::gfx
