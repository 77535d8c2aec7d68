// The screen: the backend in use, video open and close, the mode, the
// retrace, delays, pixel values and the Present rule (the framebuffer goes
// to the backend only when it changed, and always before the kit waits or
// reads the host).
#include <algorithm>
#include <chrono>
#include <utility>

#include "gfx/display_state.h"
#include "gfx/pixel_format.h"
#include "platform/runtime_error.h"
#include "platform/wait.h"

namespace qv::gfx {
namespace {

std::function<std::unique_ptr<Backend>()>& DefaultFactory() {
  static std::function<std::unique_ptr<Backend>()> factory;
  return factory;
}

}  // namespace

DisplayState& Display() {
  static DisplayState state;
  return state;
}

void UseBackend(std::unique_ptr<Backend> backend) {
  closevideo();
  Display().backend = std::move(backend);
}

Backend* CurrentBackend() { return Display().backend.get(); }

void SetDefaultBackendFactory(std::function<std::unique_ptr<Backend>()> factory) {
  DefaultFactory() = std::move(factory);
}

void PresentIfDirty(DisplayState& d) {
  if (!d.dirty || !d.open || d.depth == 0) return;
  d.dirty = false;
  d.backend->Present(d.framebuffer);
}

void ShowDrawnScreen() {
  DisplayState& d = Display();
  if (!d.open || d.depth == 0) return;
  PresentIfDirty(d);
  d.backend->ShowNow();
}

void CheckQuit(DisplayState& d) {
  if (d.open && d.backend->QuitRequested()) throw QuitRequest{};
}

void ReadHostAfterWait(DisplayState& d) {
  d.host = d.backend->PeekPointer();
  d.asked.clear();
  d.paced = true;
  CheckQuit(d);
}

bool initvideo(int /*driver*/, int /*options*/) {
  DisplayState& d = Display();
  if (d.open) return true;
  if (!d.backend) {
    if (!DefaultFactory()) return false;
    d.backend = DefaultFactory()();
    if (!d.backend) return false;
  }
  if (!d.backend->Open()) return false;
  d.open = true;
  d.depth = 0;
  if (!d.exit_handler_pending) {
    d.exit_handler_pending = true;
    platform::AddExitHandler([] {
      Display().exit_handler_pending = false;
      closevideo();
    });
  }
  return true;
}

bool setvideomode(int width, int height, int depth) {
  DisplayState& d = Display();
  if (!d.open || width != kScreenWidth || height != kScreenHeight) return false;
  if (depth != kDepthRgb555 && depth != kDepthRgb565) return false;
  const PixelFormat format = depth == kDepthRgb555 ? PixelFormat::kRgb555 : PixelFormat::kRgb565;
  if (!d.backend->SetMode(width, height, format)) return false;
  d.depth = depth;
  d.format = format;
  std::fill(d.framebuffer.begin(), d.framebuffer.end(), std::uint16_t{0});
  d.clip = ClipRect{};
  ResetPointer(d);
  d.asked.clear();
  d.paced = false;
  d.dirty = true;
  PresentIfDirty(d);
  return true;
}

void closevideo() {
  DisplayState& d = Display();
  if (!d.open) return;
  d.open = false;
  d.depth = 0;
  d.dirty = false;
  d.asked.clear();
  ResetPointer(d);
  d.backend->Close();
}

bool lfbactive() { return Display().open; }

void waitretrace() {
  DisplayState& d = Display();
  if (!d.open) return;
  PresentIfDirty(d);
  d.backend->WaitRetrace();
  ReadHostAfterWait(d);
}

void delay(int ms) {
  DisplayState& d = Display();
  ms = std::max(ms, 0);
  if (!d.open) {
    platform::SleepFor(std::chrono::milliseconds(ms));
    return;
  }
  PresentIfDirty(d);
  d.backend->Delay(ms);
  ReadHostAfterWait(d);
}

Pixel rgbpixel(int r, int g, int b) {
  return RgbToPixel(Display().format, std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255));
}

void pixelrgb(Pixel value, std::uint8_t& r, std::uint8_t& g, std::uint8_t& b) {
  PixelToRgb(Display().format, static_cast<std::uint16_t>(value), r, g, b);
}

std::span<const std::uint16_t> framebuffer() { return Display().framebuffer; }

int screendepth() { return Display().depth; }

}  // namespace qv::gfx
