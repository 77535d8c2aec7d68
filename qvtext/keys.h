// Key input as the reader sees it: a key with a character gives its code; a
// key without one (arrows, page keys) gives 0 and then its scan code; and
// Ctrl-Break (Ctrl-C) is its own event. KeySource is where they come from:
// a script (tests, scripted_keys.h), the terminal or the window.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>

namespace qv::qvtext {

// Character codes and scan codes the reader acts on.
inline constexpr std::uint8_t kKeyEnter = 13;
inline constexpr std::uint8_t kKeyEscape = 27;
inline constexpr std::uint8_t kKeySpace = 32;
inline constexpr std::uint8_t kKeyBackspace = 8;
inline constexpr std::uint8_t kKeyTab = 9;
inline constexpr std::uint8_t kScanHome = 71;
inline constexpr std::uint8_t kScanUp = 72;
inline constexpr std::uint8_t kScanPageUp = 73;
inline constexpr std::uint8_t kScanLeft = 75;
inline constexpr std::uint8_t kScanRight = 77;
inline constexpr std::uint8_t kScanEnd = 79;
inline constexpr std::uint8_t kScanDown = 80;
inline constexpr std::uint8_t kScanPageDown = 81;
inline constexpr std::uint8_t kScanInsert = 82;
inline constexpr std::uint8_t kScanDelete = 83;
inline constexpr std::uint8_t kScanF1 = 59;  // F1-F10 are 59-68

struct KeyPress {
  std::uint8_t code = 0;  // the character; 0 for an extended key
  std::uint8_t scan = 0;  // the scan code of an extended key
  bool is_break = false;  // Ctrl-Break / Ctrl-C

  static constexpr KeyPress Character(std::uint8_t c) { return {c, 0, false}; }
  static constexpr KeyPress Extended(std::uint8_t scan_code) { return {0, scan_code, false}; }
  static constexpr KeyPress Break() { return {0, 0, true}; }
  friend bool operator==(const KeyPress&, const KeyPress&) = default;
};

// The PC scan code that Alt with a letter or digit gives (read as 0 and the
// scan code): Alt+Q..P 16-25, Alt+A..L 30-38, Alt+Z..M 44-50, Alt+1..9, 0
// 120-129; letters of either case. Nothing for other characters.
std::optional<std::uint8_t> AltScanCode(std::uint8_t character);

// Empties a queue of waiting keys as the keystroke drain does, except that a
// Ctrl-Break among them stays to end the next key read.
void DropWaitingKeysButBreak(std::deque<KeyPress>& keys);

class KeySource {
 public:
  virtual ~KeySource() = default;
  // Blocks until a key is available and takes it.
  virtual KeyPress WaitKey() = 0;
  // Reads and discards the keys already waiting (the archive reader's
  // keystroke drain); a waiting Ctrl-Break is kept for the next read.
  virtual void DiscardWaitingKeys() = 0;
};

}  // namespace qv::qvtext
