// Keys from the bytes a terminal sends: arrows, page keys, Home, End,
// Insert, Delete and F1-F10 from their escape sequences (CSI and SS3 forms,
// with or without modifier parameters) to the scan codes of the PC
// keyboard; ESC and a letter or digit (what terminals send for Alt and the
// key) as 0 and the key's Alt scan code; Ctrl-C as Ctrl-Break; DEL as
// backspace; characters of the terminal's set (UTF-8 unless told otherwise)
// as their code page 437 codes (others are dropped). An ESC that no
// sequence follows within a short time is the Esc key.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "qvtext/keys.h"
#include "qvtext/terminal_charset.h"

namespace qv::qvtext {

class TerminalKeyDecoder {
 public:
  TerminalKeyDecoder() = default;
  // Typed bytes are read in `charset` (kept by reference; UTF-8 needs none).
  explicit TerminalKeyDecoder(const TerminalCharset* charset) : charset_(charset) {}

  void Feed(std::string_view bytes) { pending_.append(bytes); }
  // The next whole key. With `input_idle` false a lone ESC or an unfinished
  // sequence waits for more bytes; with it true (no byte came for a while)
  // the ESC is the Esc key.
  std::optional<KeyPress> Next(bool input_idle);
  // True while the bytes held could still become a longer key.
  bool HoldsPartialKey() const { return !pending_.empty(); }

 private:
  const TerminalCharset* charset_ = nullptr;
  std::string pending_;
};

// The code page 437 code of a typed Unicode character, if it has one.
std::optional<std::uint8_t> Cp437FromUnicode(char32_t code_point);

}  // namespace qv::qvtext
