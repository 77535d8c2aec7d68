// SDL key events as DOS key codes.
#include "sdl/keys.h"

#include "platform/cp437.h"

namespace qv::sdl {

namespace {

std::uint8_t ExtendedScanCode(SDL_Keycode key) {
  switch (key) {
    case SDLK_UP: case SDLK_KP_8: return 72;
    case SDLK_DOWN: case SDLK_KP_2: return 80;
    case SDLK_LEFT: case SDLK_KP_4: return 75;
    case SDLK_RIGHT: case SDLK_KP_6: return 77;
    case SDLK_PAGEUP: case SDLK_KP_9: return 73;
    case SDLK_PAGEDOWN: case SDLK_KP_3: return 81;
    case SDLK_HOME: case SDLK_KP_7: return 71;
    case SDLK_END: case SDLK_KP_1: return 79;
    case SDLK_INSERT: case SDLK_KP_0: return 82;
    case SDLK_DELETE: case SDLK_KP_PERIOD: return 83;
    default: break;
  }
  if (key >= SDLK_F1 && key <= SDLK_F10) return static_cast<std::uint8_t>(59 + (key - SDLK_F1));
  return 0;
}

int ControlCode(SDL_Keycode key) {
  switch (key) {
    case SDLK_RETURN: case SDLK_KP_ENTER: return 13;
    case SDLK_ESCAPE: return 27;
    case SDLK_BACKSPACE: return 8;
    case SDLK_TAB: return 9;
    default: return -1;
  }
}

}  // namespace

std::vector<std::uint8_t> KeyCodes(const SDL_Keysym& key) {
  if (const std::uint8_t scan = ExtendedScanCode(key.sym); scan != 0) {
    // With Num Lock on, the keypad's digits come as text instead.
    const bool keypad_digit = key.sym >= SDLK_KP_1 && key.sym <= SDLK_KP_PERIOD;
    if (keypad_digit && (key.mod & KMOD_NUM) != 0) return {};
    return {0, scan};
  }
  if (const int code = ControlCode(key.sym); code >= 0) return {static_cast<std::uint8_t>(code)};
  if ((key.mod & KMOD_CTRL) != 0 && key.sym >= SDLK_a && key.sym <= SDLK_z) {
    return {static_cast<std::uint8_t>(key.sym - SDLK_a + 1)};
  }
  return {};
}

std::vector<std::uint8_t> TextCodes(const char* utf8) {
  std::vector<std::uint8_t> codes;
  const auto* p = reinterpret_cast<const unsigned char*>(utf8);
  while (*p != 0) {
    char32_t c = *p;
    const int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
    c &= extra == 0 ? 0x7F : extra == 1 ? 0x1F : extra == 2 ? 0x0F : 0x07;
    ++p;
    for (int i = 0; i < extra && (*p & 0xC0) == 0x80; ++i, ++p) c = (c << 6) | (*p & 0x3F);
    if (c >= 0x20 && c < 0x7F) {
      codes.push_back(static_cast<std::uint8_t>(c));
      continue;
    }
    for (int byte = 0x80; byte < 0x100; ++byte) {
      if (platform::Cp437ToUnicode(static_cast<std::uint8_t>(byte)) == c) {
        codes.push_back(static_cast<std::uint8_t>(byte));
        break;
      }
    }
  }
  return codes;
}

}  // namespace qv::sdl
