// Decoding terminal input into key presses.
#include "qvtext/terminal_keys.h"

#include <array>

#include "platform/cp437.h"

namespace qv::qvtext {

namespace {

constexpr char kEscape = '\x1b';
constexpr char kCtrlC = '\x03';
constexpr char kDelete = '\x7f';

// The scan code of a CSI sequence's final byte (ESC [ ... X) or of an SS3
// key (ESC O X); 0 when the key is not one of ours.
std::uint8_t ScanOfFinalLetter(char letter) {
  switch (letter) {
    case 'A': return kScanUp;
    case 'B': return kScanDown;
    case 'C': return kScanRight;
    case 'D': return kScanLeft;
    case 'H': return kScanHome;
    case 'F': return kScanEnd;
    case 'P': return kScanF1;
    case 'Q': return kScanF1 + 1;
    case 'R': return kScanF1 + 2;
    case 'S': return kScanF1 + 3;
    default: return 0;
  }
}

// The scan code of ESC [ n ~ (VT220 editing and function keys).
std::uint8_t ScanOfTildeNumber(int n) {
  switch (n) {
    case 1: case 7: return kScanHome;
    case 2: return kScanInsert;
    case 3: return kScanDelete;
    case 4: case 8: return kScanEnd;
    case 5: return kScanPageUp;
    case 6: return kScanPageDown;
    case 11: case 12: case 13: case 14: case 15: return static_cast<std::uint8_t>(kScanF1 + (n - 11));
    case 17: case 18: case 19: case 20: case 21: return static_cast<std::uint8_t>(kScanF1 + 5 + (n - 17));
    default: return 0;
  }
}

// Length of the UTF-8 sequence a lead byte starts (0 for a stray byte).
std::size_t Utf8Length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 0;
}

// What one look at the pending bytes gives: a key (its bytes taken), a
// wait for the rest of a sequence (nothing taken), or bytes taken that make
// no key of ours.
struct Step {
  enum class Kind { kKey, kWait, kNoKey };
  Kind kind;
  KeyPress key{};
};
constexpr Step Key(KeyPress key) { return {Step::Kind::kKey, key}; }
constexpr Step kWait{Step::Kind::kWait};
constexpr Step kNoKey{Step::Kind::kNoKey};

// An ESC that nothing whole follows: the Esc key once input is idle.
Step LoneEscape(std::string& pending, bool input_idle) {
  if (!input_idle) return kWait;
  pending.erase(0, 1);
  return Key(KeyPress::Character(27));
}

// ESC O X: keypad Enter, the arrows, Home, End and F1-F4.
Step Ss3Key(std::string& pending, bool input_idle) {
  if (pending.size() < 3) return LoneEscape(pending, input_idle);
  const char letter = pending[2];
  pending.erase(0, 3);
  if (letter == 'M') return Key(KeyPress::Character(kKeyEnter));
  if (std::uint8_t scan = ScanOfFinalLetter(letter)) return Key(KeyPress::Extended(scan));
  return kNoKey;
}

// ESC [ [ A to E: the Linux console's F1-F5.
Step LinuxConsoleFunctionKey(std::string& pending, bool input_idle) {
  if (pending.size() < 4) {
    if (!input_idle) return kWait;
    pending.clear();
    return kNoKey;
  }
  const char letter = pending[3];
  pending.erase(0, 4);
  if (letter >= 'A' && letter <= 'E') return Key(KeyPress::Extended(static_cast<std::uint8_t>(kScanF1 + (letter - 'A'))));
  return kNoKey;
}

// ESC [ with parameters and intermediates up to the final byte 40h-7Eh:
// ESC [ n ~ and ESC [ ... X. A sequence broken off by idle input is dropped.
Step CsiKey(std::string& pending, bool input_idle) {
  if (pending.size() > 2 && pending[2] == '[') return LinuxConsoleFunctionKey(pending, input_idle);
  std::size_t end = 2;
  while (end < pending.size() && (pending[end] < 0x40 || pending[end] > 0x7E)) ++end;
  if (end >= pending.size()) {
    if (!input_idle) return kWait;
    pending.clear();
    return kNoKey;
  }
  const char final_byte = pending[end];
  const std::string params = pending.substr(2, end - 2);
  pending.erase(0, end + 1);
  if (final_byte == '~') {
    int n = 0;
    for (char c : params) {
      if (c < '0' || c > '9') break;
      n = n * 10 + (c - '0');
    }
    if (std::uint8_t scan = ScanOfTildeNumber(n)) return Key(KeyPress::Extended(scan));
    return kNoKey;
  }
  if (std::uint8_t scan = ScanOfFinalLetter(final_byte)) return Key(KeyPress::Extended(scan));
  return kNoKey;
}

// The bytes from an ESC: SS3 and CSI sequences; Alt and a letter or digit;
// before anything else (Esc typed twice, Alt and another key) Esc, and the
// next byte is a key of its own.
Step EscapeKey(std::string& pending, bool input_idle) {
  if (pending.size() == 1) return LoneEscape(pending, input_idle);
  const char introducer = pending[1];
  if (introducer == 'O') return Ss3Key(pending, input_idle);
  if (introducer == '[') return CsiKey(pending, input_idle);
  if (std::optional<std::uint8_t> alt_scan = AltScanCode(static_cast<std::uint8_t>(introducer))) {
    pending.erase(0, 2);
    return Key(KeyPress::Extended(*alt_scan));
  }
  pending.erase(0, 1);
  return Key(KeyPress::Character(27));
}

// A UTF-8 character as its code page 437 code; a stray byte, one cut short
// by idle input, or a character code page 437 lacks makes no key.
Step Utf8Key(std::string& pending, bool input_idle) {
  const auto lead = static_cast<unsigned char>(pending[0]);
  const std::size_t length = Utf8Length(lead);
  if (length <= 1) {
    pending.erase(0, 1);
    if (length == 1) return Key(KeyPress::Character(lead));
    return kNoKey;
  }
  if (pending.size() < length) {
    if (!input_idle) return kWait;
    pending.erase(0, 1);
    return kNoKey;
  }
  char32_t code_point = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) code_point = code_point << 6 | (static_cast<unsigned char>(pending[i]) & 0x3F);
  pending.erase(0, length);
  if (auto code = Cp437FromUnicode(code_point)) return Key(KeyPress::Character(*code));
  return kNoKey;
}

// A byte that starts no escape sequence: Ctrl-C, DEL, a character of the
// terminal's set.
Step PlainKey(std::string& pending, const TerminalCharset* charset, bool input_idle) {
  const char first = pending[0];
  const auto lead = static_cast<unsigned char>(first);
  if (first == kCtrlC) {
    pending.erase(0, 1);
    return Key(KeyPress::Break());
  }
  if (first == kDelete) {
    pending.erase(0, 1);
    return Key(KeyPress::Character(kKeyBackspace));
  }
  if (charset != nullptr && !charset->utf8() && lead >= 0x80) {
    pending.erase(0, 1);
    if (std::optional<char32_t> typed = charset->DecodeByte(lead)) {
      if (auto code = Cp437FromUnicode(*typed)) return Key(KeyPress::Character(*code));
    }
    return kNoKey;
  }
  return Utf8Key(pending, input_idle);
}

}  // namespace

std::optional<std::uint8_t> Cp437FromUnicode(char32_t code_point) {
  static const std::array<char32_t, 256> kTable = [] {
    std::array<char32_t, 256> table{};
    for (int i = 0; i < 256; ++i) table[static_cast<std::size_t>(i)] = platform::Cp437ToUnicode(static_cast<std::uint8_t>(i));
    return table;
  }();
  if (code_point < 0x80) return static_cast<std::uint8_t>(code_point);
  for (int i = 0x80; i < 256; ++i) {
    if (kTable[static_cast<std::size_t>(i)] == code_point) return static_cast<std::uint8_t>(i);
  }
  return std::nullopt;
}

std::optional<KeyPress> TerminalKeyDecoder::Next(bool input_idle) {
  while (!pending_.empty()) {
    const Step step =
        pending_[0] == kEscape ? EscapeKey(pending_, input_idle) : PlainKey(pending_, charset_, input_idle);
    if (step.kind == Step::Kind::kKey) return step.key;
    if (step.kind == Step::Kind::kWait) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace qv::qvtext
