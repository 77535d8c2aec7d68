// Drawing the error stop's report and waiting for the user to see it.
#include "sdl/stop_report.h"

#include <cstdint>
#include <vector>

#include "platform/rom_font.h"
#include "sdl/handles.h"
#include "sdl/placement.h"
#include "sdl/wait_event.h"

namespace qv::sdl {

namespace {

constexpr std::uint32_t kInk = 0xAAAAAA;  // light grey, the text screen's colour 7
constexpr int kGlyphWidth = 8;
constexpr int kWaitSliceMs = 100;

void DrawReport(std::vector<std::uint32_t>& pixels, int screen_w, int screen_h, std::string_view report) {
  const platform::RomFont& font = platform::RomCharacterSet();
  const int columns = screen_w / kGlyphWidth;
  for (std::size_t i = 0; i < report.size(); ++i) {
    const int column = static_cast<int>(i) % columns;
    const int row = static_cast<int>(i) / columns;
    const auto code = static_cast<std::uint8_t>(report[i]);
    for (int r = 0; r < platform::kRomGlyphHeight; ++r) {
      const int y = row * platform::kRomGlyphHeight + r;
      if (y >= screen_h) return;
      const std::uint8_t bits = font[static_cast<std::size_t>(code * platform::kRomGlyphHeight + r)];
      for (int k = 0; k < kGlyphWidth; ++k) {
        if ((bits >> (7 - k)) & 1) pixels[static_cast<std::size_t>(y * screen_w + column * kGlyphWidth + k)] = kInk;
      }
    }
  }
}

void Draw(SDL_Renderer* renderer, SDL_Texture* texture, int screen_w, int screen_h) {
  int out_w = 0;
  int out_h = 0;
  SDL_GetRendererOutputSize(renderer, &out_w, &out_h);
  const ScreenPlacement placement = PlaceScreen(out_w, out_h, screen_w, screen_h);
  const SDL_Rect target{placement.x, placement.y, screen_w * placement.scale, screen_h * placement.scale};
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  SDL_RenderCopy(renderer, texture, nullptr, &target);
  SDL_RenderPresent(renderer);
}

}  // namespace

void ShowStopReport(SDL_Renderer* renderer, int screen_w, int screen_h, std::string_view report,
                    const std::function<bool()>& interrupted) {
  if (renderer == nullptr || screen_w < kGlyphWidth || screen_h < platform::kRomGlyphHeight) return;
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(screen_w * screen_h), 0);
  DrawReport(pixels, screen_w, screen_h, report);
  const Texture texture(
      SDL_CreateTexture(renderer, SDL_PIXELFORMAT_XRGB8888, SDL_TEXTUREACCESS_STATIC, screen_w, screen_h));
  if (!texture) return;
  SDL_UpdateTexture(texture.get(), nullptr, pixels.data(), screen_w * static_cast<int>(sizeof(std::uint32_t)));
  // Keys and clicks made before the stop are not an answer to it.
  SDL_PumpEvents();
  SDL_FlushEvents(SDL_KEYDOWN, SDL_MOUSEWHEEL);
  Draw(renderer, texture.get(), screen_w, screen_h);
  for (;;) {
    SDL_Event event;
    if (WaitEventTimeout(&event, kWaitSliceMs) == 0) {
      if (interrupted && interrupted()) return;
      continue;
    }
    switch (event.type) {
      case SDL_QUIT:
      case SDL_KEYDOWN:
      case SDL_MOUSEBUTTONDOWN: return;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) return;
        Draw(renderer, texture.get(), screen_w, screen_h);
        break;
      default: break;
    }
  }
}

}  // namespace qv::sdl
