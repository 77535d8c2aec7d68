// The window front end: the 640x400 picture of the text screen in an SDL
// window, keys from the keyboard. The window behaves as kernel's does: it
// opens at the largest integer scale at which it fits the desktop, frame
// included (sdl/first_size.h), is resizable
// with the picture kept centred at the largest integer scale that fits,
// and Alt+Enter or F11 toggles full screen. Closing the window is
// Ctrl-Break at the next key read; the run-time error stop's report stays
// in the window until a key or a close. The blink bit is not shown (the
// reader never sets it).
#include "qvtext/window_front_end.h"

#include <deque>
#include <vector>

#include "platform/runtime_error.h"
#include "qvtext/retrace_clock.h"
#include "qvtext/screen_pixels.h"
#include "sdl/first_size.h"
#include "sdl/full_screen.h"
#include "sdl/handles.h"
#include "sdl/keys.h"
#include "sdl/placement.h"
#include "sdl/stop_report.h"
#include "sdl/wait_event.h"

namespace qv::qvtext {

namespace {

constexpr char kWindowTitle[] = "QuEnVoRa #1 - qvtext";
constexpr int kEventWaitMs = 100;

class WindowFrontEnd : public HostFrontEnd {
 public:
  WindowFrontEnd() : pixels_(static_cast<std::size_t>(kPixelWidth * kPixelHeight)) {}
  ~WindowFrontEnd() override { Restore(); }

  bool Open(std::string& why_not);

  void Show(const TextScreen& screen) override {
    Pump(false);
    Present(screen);
  }
  void WaitRetrace(const TextScreen& screen) override {
    Show(screen);
    retrace_.WaitForNextTick();
  }
  KeyPress WaitKey() override;
  void DiscardWaitingKeys() override;
  void Restore() override;

 private:
  void Present(const TextScreen& screen);
  // Takes the waiting events; with `wait` true blocks up to 100 ms for one.
  void Pump(bool wait);
  void Handle(const SDL_Event& event);
  void HandleKey(const SDL_Keysym& key);

  sdl::VideoSubsystem video_;
  sdl::Window window_;
  sdl::Renderer renderer_;
  sdl::Texture texture_;
  sdl::FullScreen full_screen_;
  std::vector<std::uint32_t> pixels_;
  std::deque<KeyPress> keys_;
  RetraceClock retrace_;
  TextScreen last_screen_;
  bool needs_present_ = false;
  bool drop_next_text_ = false;  // the text event of a key read as Alt+key
};

bool WindowFrontEnd::Open(std::string& why_not) {
  // The window has no terminal to give back: signals keep their default
  // actions instead of becoming a quit event.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  if (!video_.Open(why_not)) return false;
  window_.reset(SDL_CreateWindow(kWindowTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kPixelWidth,
                                 kPixelHeight, SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI));
  if (window_) renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_PRESENTVSYNC));
  if (window_ && !renderer_) renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_SOFTWARE));
  if (renderer_) {
    texture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_XRGB8888, SDL_TEXTUREACCESS_STREAMING,
                                     kPixelWidth, kPixelHeight));
  }
  if (!texture_) {
    why_not = std::string("cannot open a window: ") + SDL_GetError();
    return false;
  }
  SDL_SetWindowMinimumSize(window_.get(), kPixelWidth, kPixelHeight);
  sdl::FitToDisplay(window_.get(), kPixelWidth, kPixelHeight);
  SDL_ShowWindow(window_.get());
  sdl::FitToDisplay(window_.get(), kPixelWidth, kPixelHeight);  // now for the frame the desktop reports
  SDL_StartTextInput();
  platform::AddExitHandler([this] { Restore(); });
  platform::SetStopReportViewer([this](const std::string& report) {
    sdl::ShowStopReport(renderer_.get(), kPixelWidth, kPixelHeight, report, nullptr);
  });
  return true;
}

void WindowFrontEnd::Restore() {
  if (!window_) return;
  platform::SetStopReportViewer(nullptr);
  texture_.reset();
  renderer_.reset();
  window_.reset();
  video_.Close();
}

void WindowFrontEnd::Present(const TextScreen& screen) {
  if (!texture_) return;
  if (&screen != &last_screen_) last_screen_ = screen;
  RenderScreenPixels(last_screen_, pixels_);
  SDL_UpdateTexture(texture_.get(), nullptr, pixels_.data(), kPixelWidth * static_cast<int>(sizeof(std::uint32_t)));
  int out_w = 0;
  int out_h = 0;
  SDL_GetRendererOutputSize(renderer_.get(), &out_w, &out_h);
  const sdl::ScreenPlacement placement = sdl::PlaceScreen(out_w, out_h, kPixelWidth, kPixelHeight);
  const SDL_Rect target{placement.x, placement.y, kPixelWidth * placement.scale, kPixelHeight * placement.scale};
  SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);
  SDL_RenderClear(renderer_.get());
  SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, &target);
  SDL_RenderPresent(renderer_.get());
  needs_present_ = false;
}

void WindowFrontEnd::HandleKey(const SDL_Keysym& key) {
  const bool alt = (key.mod & KMOD_LALT) != 0;  // the right Alt may be AltGr
  const bool ctrl = (key.mod & KMOD_CTRL) != 0;
  if (((key.mod & KMOD_ALT) != 0 && (key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER)) || key.sym == SDLK_F11) {
    full_screen_.Toggle(window_.get());
    needs_present_ = true;
    return;
  }
  if (ctrl && (key.sym == SDLK_c || key.sym == SDLK_PAUSE || key.sym == SDLK_CANCEL)) {
    keys_.push_back(KeyPress::Break());
    return;
  }
  if (alt && !ctrl && key.sym >= 0 && key.sym < 0x80) {
    if (const std::optional<std::uint8_t> scan = AltScanCode(static_cast<std::uint8_t>(key.sym))) {
      keys_.push_back(KeyPress::Extended(*scan));
      drop_next_text_ = true;
      return;
    }
  }
  const std::vector<std::uint8_t> codes = sdl::KeyCodes(key);
  if (codes.size() == 2) {
    keys_.push_back(KeyPress::Extended(codes[1]));
  } else if (codes.size() == 1) {
    keys_.push_back(KeyPress::Character(codes[0]));
  }
}

void WindowFrontEnd::Handle(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT: keys_.push_back(KeyPress::Break()); break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        needs_present_ = true;
      }
      break;
    case SDL_KEYDOWN:
      drop_next_text_ = false;
      HandleKey(event.key.keysym);
      break;
    case SDL_TEXTINPUT:
      if (drop_next_text_) {
        drop_next_text_ = false;
        break;
      }
      for (std::uint8_t code : sdl::TextCodes(event.text.text)) keys_.push_back(KeyPress::Character(code));
      break;
    default: break;
  }
}

void WindowFrontEnd::Pump(bool wait) {
  SDL_Event event;
  if (wait && sdl::WaitEventTimeout(&event, kEventWaitMs)) Handle(event);
  while (SDL_PollEvent(&event)) Handle(event);
  if (full_screen_.Settling()) needs_present_ = true;
}

KeyPress WindowFrontEnd::WaitKey() {
  for (;;) {
    if (!keys_.empty()) {
      KeyPress key = keys_.front();
      keys_.pop_front();
      return key;
    }
    Pump(true);
    if (needs_present_) Present(last_screen_);
  }
}

void WindowFrontEnd::DiscardWaitingKeys() {
  Pump(false);
  DropWaitingKeysButBreak(keys_);
}

}  // namespace

std::unique_ptr<HostFrontEnd> OpenWindowFrontEnd(std::string& why_not) {
  auto front_end = std::make_unique<WindowFrontEnd>();
  if (!front_end->Open(why_not)) return nullptr;
  return front_end;
}

}  // namespace qv::qvtext
