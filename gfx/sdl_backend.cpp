// SdlBackend: the kit's framebuffer in an SDL2 window.
//
// Showing: Present only copies the framebuffer; the window is drawn when the
// program waits (waitretrace, a delay, a poll with nothing new) or is about
// to work for a while (ShowNow), converted
// to XRGB8888 by our own table (SDL's RGB565 conversion drops some greens by
// one) and scaled by an integer with nearest-pixel sampling, letterboxed in
// black.
//
// Pacing: waitretrace presents with vsync when something changed; where
// RenderPresent does not block (dummy and offscreen drivers, no vsync) or
// nothing changed, our own 60 Hz clock paces it.
//
// Idle: the kit reads the pointer once per pass of a polling loop. A reading
// takes SDL's queued events; when they change nothing the reading sleeps in
// the event wait (sdl/wait_event.h) until an event arrives or the next frame
// begins. A still screen costs one wake-up a frame; input is seen at once. A button's
// changes are passed on one a reading and each stands for at least a frame,
// so a press and a release that come together are still seen as a click by
// every poll of the loop; changes of different buttons that come within
// one reading are passed on together.
#include "gfx/sdl_backend.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iterator>
#include <vector>

#include "gfx/pixel_format.h"
#include "gfx/png_io.h"
#include "platform/beneath.h"
#include "platform/console.h"
#include "platform/runtime_error.h"
#include "platform/user_file.h"
#include "platform/wait.h"
#include "sdl/first_size.h"
#include "sdl/full_screen.h"
#include "sdl/handles.h"
#include "sdl/keys.h"
#include "sdl/placement.h"
#include "sdl/stop_report.h"
#include "sdl/wait_event.h"

namespace qv::gfx {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kFramePeriod = std::chrono::microseconds(16667);  // 60 Hz
// A present that returns sooner than this did not wait for a retrace.
constexpr auto kVsyncMinimum = std::chrono::milliseconds(2);
constexpr int kMaxScreenSide = 4096;
constexpr unsigned kMaxScreenshots = 99999;

// ---- Ctrl-C, SIGTERM and SIGHUP ----

std::atomic<bool> g_interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

constexpr int kQuitSignals[] = {SIGINT, SIGTERM, SIGHUP};
// What the quit signals did before Install: a second signal does it.
struct sigaction g_before_quit[std::size(kQuitSignals)];

// The first signal asks the program to quit; a second one, while the program
// has not yet reacted, takes the action that was there before ours (the
// host's default, or the run directory's removal and then the default).
extern "C" void OnInterrupt(int signal_number) {
  if (g_interrupted.exchange(true)) {
    for (std::size_t i = 0; i < std::size(kQuitSignals); ++i) {
      if (kQuitSignals[i] == signal_number) sigaction(signal_number, &g_before_quit[i], nullptr);
    }
    std::raise(signal_number);
  }
}

struct SavedSignals {
  bool installed = false;

  void Install() {
    if (installed) return;
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(kQuitSignals); ++i) sigaction(kQuitSignals[i], &action, &g_before_quit[i]);
    installed = true;
  }
  void Restore() {
    if (!installed) return;
    for (std::size_t i = 0; i < std::size(kQuitSignals); ++i) sigaction(kQuitSignals[i], &g_before_quit[i], nullptr);
    installed = false;
  }
};

}  // namespace

// ---- the window ----

struct SdlBackend::State {
  sdl::VideoSubsystem video;
  SavedSignals signals;

  sdl::Window window;
  sdl::Renderer renderer;
  sdl::Texture texture;
  sdl::FullScreen full_screen;
  int width = 0;
  int height = 0;
  PixelFormat format = PixelFormat::kRgb555;
  std::vector<std::uint16_t> shown;    // the framebuffer last presented
  std::vector<std::uint32_t> upload;   // `shown` converted
  bool screen_changed = false;         // `shown` differs from the texture
  bool window_stale = false;           // the window needs drawing again

  Clock::time_point next_frame{};

  PointerState pointer;
  PointerState last_reading;          // what the last reading answered
  int unread_buttons = 0;             // the buttons changed since the last reading
  Clock::time_point button_hold_end{};  // the next button change waits till then
  std::deque<int> keys;
  bool close_requested = false;

  ~State() { CloseWindow(); }

  void CloseWindow() {
    if (window) platform::SetStopReportViewer(nullptr);
    texture.reset();
    renderer.reset();
    window.reset();
    width = height = 0;
  }

  sdl::ScreenPlacement Placement() const {
    int out_w = 0, out_h = 0;
    SDL_GetRendererOutputSize(renderer.get(), &out_w, &out_h);
    return sdl::PlaceScreen(out_w, out_h, width, height);
  }

  // Draws the window; true when RenderPresent waited for a retrace.
  bool Render() {
    if (screen_changed) {
      ToXrgb8888(format, shown, upload);
      SDL_UpdateTexture(texture.get(), nullptr, upload.data(), width * 4);
      screen_changed = false;
    }
    sdl::ScreenPlacement placement = Placement();
    SDL_Rect target{placement.x, placement.y, width * placement.scale, height * placement.scale};
    SDL_SetRenderDrawColor(renderer.get(), 0, 0, 0, 255);
    SDL_RenderClear(renderer.get());
    SDL_RenderCopy(renderer.get(), texture.get(), nullptr, &target);
    auto start = Clock::now();
    SDL_RenderPresent(renderer.get());
    auto end = Clock::now();
    window_stale = false;
    if (end - start >= kVsyncMinimum) {
      next_frame = end + kFramePeriod;
      return true;
    }
    return false;
  }

  // Moves the frame clock past `now` (skipping missed frames).
  void AdvanceClock(Clock::time_point now) {
    if (next_frame + 4 * kFramePeriod < now) next_frame = now;
    while (next_frame <= now) next_frame += kFramePeriod;
  }

  void SleepUntil(Clock::time_point when) { platform::SleepUntil(when); }

  // A window position (points) as a screen pixel.
  void PointerFromWindow(int window_x, int window_y) {
    int win_w = 1, win_h = 1, out_w = 1, out_h = 1;
    SDL_GetWindowSize(window.get(), &win_w, &win_h);
    SDL_GetRendererOutputSize(renderer.get(), &out_w, &out_h);
    double drawable_x = (window_x + 0.5) * out_w / std::max(win_w, 1);
    double drawable_y = (window_y + 0.5) * out_h / std::max(win_h, 1);
    sdl::DrawableToScreen(Placement(), width, height, drawable_x, drawable_y, pointer.x, pointer.y);
  }

  // Applies one event; true when it changed the buttons.
  bool Handle(const SDL_Event& event, SdlBackend& self) {
    switch (event.type) {
      case SDL_QUIT:
        close_requested = true;
        return false;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) close_requested = true;
        window_stale = true;
        return false;
      case SDL_MOUSEMOTION:
        if (window) PointerFromWindow(event.motion.x, event.motion.y);
        return false;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        int bit = ButtonBit(event.button.button);
        if (window) PointerFromWindow(event.button.x, event.button.y);
        int before = pointer.buttons;
        if (event.type == SDL_MOUSEBUTTONDOWN) {
          pointer.buttons |= bit;
        } else {
          pointer.buttons &= ~bit;
        }
        return pointer.buttons != before;
      }
      case SDL_KEYDOWN:
        HandleKey(event.key.keysym, self);
        return false;
      case SDL_TEXTINPUT:
        for (std::uint8_t code : sdl::TextCodes(event.text.text)) keys.push_back(code);
        return false;
      default:
        return false;
    }
  }

  void HandleKey(const SDL_Keysym& keysym, SdlBackend& self) {
    const bool alt = (keysym.mod & KMOD_ALT) != 0;
    if ((alt && (keysym.sym == SDLK_RETURN || keysym.sym == SDLK_KP_ENTER)) || keysym.sym == SDLK_F11) {
      full_screen.Toggle(window.get());
      window_stale = true;
      return;
    }
    if (keysym.sym == SDLK_F12) {
      self.WriteScreenshot();
      return;
    }
    for (std::uint8_t code : sdl::KeyCodes(keysym)) keys.push_back(code);
  }

  static int ButtonBit(Uint8 button) {
    return button == SDL_BUTTON_LEFT ? 1 : button == SDL_BUTTON_RIGHT ? 2 : button == SDL_BUTTON_MIDDLE ? 4 : 0;
  }

  // Whether `event` changes a button that already changed since the last
  // reading (a click's release behind its press), or comes before the last
  // change read has stood for a frame. Changes of different buttons within
  // one reading are read together: both pressed at once read as both.
  bool Held(const SDL_Event& event) const {
    if (event.type != SDL_MOUSEBUTTONDOWN && event.type != SDL_MOUSEBUTTONUP) return false;
    const int bit = ButtonBit(event.button.button);
    const bool down = (pointer.buttons & bit) != 0;
    if (bit == 0 || down == (event.type == SDL_MOUSEBUTTONDOWN)) return false;
    if (unread_buttons != 0) return (unread_buttons & bit) != 0;
    return Clock::now() < button_hold_end;
  }

  // The next queued event, left in the queue; false when there is none.
  static bool NextEvent(SDL_Event& event) {
    return SDL_PeepEvents(&event, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1;
  }

  // Takes the queued events in order, stopping before a held button change.
  void Take(SdlBackend& self) {
    SDL_PumpEvents();
    if (full_screen.Settling()) window_stale = true;
    SDL_Event event;
    while (NextEvent(event) && !Held(event)) {
      SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
      const int before = pointer.buttons;
      if (Handle(event, self)) unread_buttons |= before ^ pointer.buttons;
    }
  }

  // Sleeps until `deadline` or the first event, then takes events. A held
  // button change at the head of the queue is waited out, not spun on.
  void WaitAndTake(Clock::time_point deadline, SdlBackend& self) {
    SDL_Event event;
    if (NextEvent(event) && Held(event)) {
      if (unread_buttons == 0) deadline = std::min(deadline, button_hold_end);
      SleepUntil(deadline);
      Take(self);
      return;
    }
    auto now = Clock::now();
    if (deadline > now) {
      auto wait = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
      sdl::WaitEventTimeout(nullptr, int(wait.count()));
    }
    Take(self);
  }

  // Passes the state on to the program. A button change it carries stands
  // for at least a frame, as a real click does, before the next is taken.
  PointerState Reading() {
    if (pointer.buttons != last_reading.buttons) button_hold_end = Clock::now() + kFramePeriod;
    last_reading = pointer;
    unread_buttons = 0;
    return pointer;
  }

  bool ScreenPending() const { return screen_changed || window_stale; }

  // Whether the program has something new to read since the last reading.
  bool Changed(std::size_t keys_before) const {
    return pointer.x != last_reading.x || pointer.y != last_reading.y || pointer.buttons != last_reading.buttons ||
           keys.size() > keys_before || close_requested || g_interrupted;
  }
};

SdlBackend::SdlBackend() : state_(std::make_unique<State>()) {}

SdlBackend::~SdlBackend() { Close(); }

bool SdlBackend::Open() {
  State& s = *state_;
  if (s.video.up()) return true;
  // Our own handlers turn Ctrl-C, SIGTERM and SIGHUP into a quit request.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  std::string why_not;
  if (!s.video.Open(why_not)) return false;
  g_interrupted = false;
  s.signals.Install();
  return true;
}

bool SdlBackend::SetMode(int width, int height, PixelFormat format) {
  State& s = *state_;
  if (!s.video.up() || width <= 0 || height <= 0 || width > kMaxScreenSide || height > kMaxScreenSide) return false;

  const bool new_window = !s.window;
  sdl::Window window;
  sdl::Renderer renderer;
  if (new_window) {
    window.reset(SDL_CreateWindow("QuEnVoRa #1", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                  SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI));
    if (!window) return false;
    renderer.reset(SDL_CreateRenderer(window.get(), -1, SDL_RENDERER_PRESENTVSYNC));
    if (!renderer) return false;
  }
  SDL_Renderer* target = new_window ? renderer.get() : s.renderer.get();
  sdl::Texture texture(
      SDL_CreateTexture(target, SDL_PIXELFORMAT_XRGB8888, SDL_TEXTUREACCESS_STREAMING, width, height));
  if (!texture) return false;
  s.texture = std::move(texture);
  if (new_window) {
    s.renderer = std::move(renderer);
    s.window = std::move(window);
  }
  SDL_Window* shown = s.window.get();

  // The largest integer scale at which the window and its frame fit the
  // desktop's usable area, in window points; a HiDPI drawable has more
  // pixels per point.
  SDL_SetWindowMinimumSize(shown, width, height);
  sdl::FitToDisplay(shown, width, height);

  s.width = width;
  s.height = height;
  s.format = format;
  s.shown.assign(std::size_t(width) * height, 0);
  s.upload.assign(s.shown.size(), 0);
  s.screen_changed = true;
  s.pointer = PointerState{width / 2, height / 2, 0};
  s.last_reading = s.pointer;
  s.keys.clear();

  if (new_window) {
    SDL_ShowWindow(shown);
    sdl::FitToDisplay(shown, width, height);  // now for the frame the desktop reports
    SDL_ShowCursor(SDL_DISABLE);
    SDL_StartTextInput();
    // The error stop's report stays in the window until the user has seen it.
    platform::SetStopReportViewer([&s](const std::string& report) {
      SDL_ShowCursor(SDL_ENABLE);
      sdl::ShowStopReport(s.renderer.get(), s.width, s.height, report, [] { return g_interrupted.load(); });
    });
  }
  s.next_frame = Clock::now();
  s.Render();
  s.Take(*this);
  return true;
}

void SdlBackend::Close() {
  State& s = *state_;
  s.CloseWindow();
  if (s.video.up()) {
    SDL_ShowCursor(SDL_ENABLE);
    s.video.Close();
  }
  s.signals.Restore();
}

void SdlBackend::Present(std::span<const std::uint16_t> framebuffer) {
  State& s = *state_;
  if (!s.window || framebuffer.size() != s.shown.size()) return;
  if (!std::equal(framebuffer.begin(), framebuffer.end(), s.shown.begin())) {
    std::copy(framebuffer.begin(), framebuffer.end(), s.shown.begin());
    s.screen_changed = true;
  }
}

void SdlBackend::ShowNow() {
  State& s = *state_;
  if (!s.window || !s.ScreenPending()) return;
  s.Render();
  platform::LetHostShowFrame();
}

void SdlBackend::WaitRetrace() {
  State& s = *state_;
  if (!s.window) {
    platform::SleepFor(kFramePeriod);
    return;
  }
  bool waited = s.ScreenPending() && s.Render();
  if (!waited) {
    s.AdvanceClock(Clock::now());
    s.SleepUntil(s.next_frame);
  }
  s.Take(*this);
}

void SdlBackend::Delay(int ms) {
  State& s = *state_;
  auto deadline = Clock::now() + std::chrono::milliseconds(std::max(ms, 0));
  if (!s.window) {
    platform::SleepUntil(deadline);
    return;
  }
  if (s.ScreenPending()) s.Render();
  // Events keep being taken while the delay runs, up to a button change,
  // which waits for the program.
  while (Clock::now() < deadline && s.unread_buttons == 0 && !s.close_requested && !g_interrupted) {
    s.WaitAndTake(deadline, *this);
    if (s.window_stale) s.Render();
  }
  s.SleepUntil(deadline);
}

PointerState SdlBackend::ReadPointer() {
  State& s = *state_;
  if (!s.window) return s.pointer;
  const std::size_t keys_before = s.keys.size();
  s.Take(*this);
  const bool changed = s.Changed(keys_before);
  // A new picture is shown when the reading would wait anyway, and once a
  // frame while the input keeps changing. A present that waited for the
  // retrace is this reading's wait.
  bool waited = false;
  if (s.ScreenPending() && (!changed || Clock::now() >= s.next_frame)) {
    waited = s.Render();
    if (waited) s.Take(*this);
  }
  if (!changed && !waited) {
    s.AdvanceClock(Clock::now());
    s.WaitAndTake(s.next_frame, *this);
  }
  return s.Reading();
}

PointerState SdlBackend::PeekPointer() {
  State& s = *state_;
  if (s.window) s.Take(*this);
  return s.Reading();
}

bool SdlBackend::KeyPending() {
  State& s = *state_;
  if (s.keys.empty() && s.window) s.Take(*this);
  return !s.keys.empty();
}

int SdlBackend::ReadKey() {
  State& s = *state_;
  while (s.keys.empty()) {
    if (!s.window || QuitRequested()) return 0;
    s.unread_buttons = 0;  // a program waiting for a key reads no mouse
    if (s.ScreenPending()) s.Render();
    s.AdvanceClock(Clock::now());
    s.WaitAndTake(s.next_frame, *this);
  }
  int code = s.keys.front();
  s.keys.pop_front();
  return code;
}

bool SdlBackend::QuitRequested() { return state_->close_requested || g_interrupted; }

bool SdlBackend::Placement(sdl::ScreenPlacement& placement) {
  if (!state_->window) return false;
  placement = state_->Placement();
  return true;
}

std::string SdlBackend::WriteScreenshot() {
  State& s = *state_;
  if (s.width == 0) return {};
  const auto failed = [](const std::string& cause) {
    platform::WriteErrorLine("cannot write the screenshot: " + cause);
    return std::string();
  };
  const std::optional<std::vector<std::uint8_t>> png = EncodePng(ScreenPicture(s.shown, s.width, s.height, s.format));
  if (!png) return failed("the PNG encoder refused the screen");
  const auto name = [](unsigned n) {
    char text[32];
    std::snprintf(text, sizeof text, "quenvora-%03u.png", n + 1);
    return std::string(text);
  };
  // Made beside and put in place under the first free name once whole: an
  // existing file (or a link planted under its name) is never written over.
  platform::BeneathFolder here;
  platform::UserFile shot;
  platform::BeneathError error = platform::BeneathFolder::Open(".", false, here);
  if (error.ok()) error = platform::UserFile::Begin(here, name(0), shot);
  if (error.ok()) error = shot.Write(*png);
  platform::UserFile::Placement placed;
  if (error.ok()) error = shot.PlaceUnderFreeName(name, kMaxScreenshots, nullptr, placed);
  if (!error.ok()) return failed(error.host_errno == EEXIST ? "every name up to quenvora-99999.png is taken"
                                                            : std::strerror(error.host_errno ? error.host_errno : EIO));
  return placed.name;
}

}  // namespace qv::gfx
