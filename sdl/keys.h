// The DOS key codes of SDL's key events, for both windows: a key with a
// character gives its code, a key without one 0 and then its PC scan code.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

namespace qv::sdl {

// The codes of a key press that brings no text event: 0 and the scan code
// for Up, Down, Left, Right (72, 80, 75, 77), Page Up, Page Down, Home, End,
// Insert, Delete (73, 81, 71, 79, 82, 83; also the keypad's keys with Num
// Lock off), F1-F10 (59-68); 13, 27, 8, 9 for Enter (and keypad Enter), Esc,
// Backspace, Tab; 1-26 for Ctrl+A to Ctrl+Z. Empty for other keys.
std::vector<std::uint8_t> KeyCodes(const SDL_Keysym& key);

// The code page 437 codes of a text event's UTF-8 characters (ő and ű as
// 0x93 and 0x96, as the magazine writes them); characters code page 437
// lacks and control characters are dropped.
std::vector<std::uint8_t> TextCodes(const char* utf8);

}  // namespace qv::sdl
