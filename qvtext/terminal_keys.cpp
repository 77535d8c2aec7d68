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
    const char first = pending_[0];
    if (first == kEscape) {
      if (pending_.size() == 1) {
        if (!input_idle) return std::nullopt;
        pending_.erase(0, 1);
        return KeyPress::Character(27);
      }
      const char introducer = pending_[1];
      if (introducer == 'O') {
        if (pending_.size() < 3) {
          if (!input_idle) return std::nullopt;
          pending_.erase(0, 1);
          return KeyPress::Character(27);
        }
        const char letter = pending_[2];
        pending_.erase(0, 3);
        if (letter == 'M') return KeyPress::Character(kKeyEnter);
        if (std::uint8_t scan = ScanOfFinalLetter(letter)) return KeyPress::Extended(scan);
        continue;
      }
      if (introducer == '[') {
        // Parameters and intermediates up to the final byte 40h-7Eh; the
        // Linux console's F1-F5 are ESC [ [ A to E.
        std::size_t end = 2;
        if (end < pending_.size() && pending_[end] == '[') {
          if (end + 1 >= pending_.size()) {
            if (!input_idle) return std::nullopt;
            pending_.erase(0, pending_.size());
            continue;
          }
          const char letter = pending_[end + 1];
          pending_.erase(0, end + 2);
          if (letter >= 'A' && letter <= 'E') return KeyPress::Extended(static_cast<std::uint8_t>(kScanF1 + (letter - 'A')));
          continue;
        }
        while (end < pending_.size() && (pending_[end] < 0x40 || pending_[end] > 0x7E)) ++end;
        if (end >= pending_.size()) {
          if (!input_idle) return std::nullopt;
          pending_.clear();  // a broken sequence: dropped
          continue;
        }
        const char final_byte = pending_[end];
        const std::string params = pending_.substr(2, end - 2);
        pending_.erase(0, end + 1);
        if (final_byte == '~') {
          int n = 0;
          for (char c : params) {
            if (c < '0' || c > '9') break;
            n = n * 10 + (c - '0');
          }
          if (std::uint8_t scan = ScanOfTildeNumber(n)) return KeyPress::Extended(scan);
          continue;
        }
        if (std::uint8_t scan = ScanOfFinalLetter(final_byte)) return KeyPress::Extended(scan);
        continue;
      }
      // Alt and a letter or digit; before anything else (Esc typed twice,
      // Alt and another key) Esc, and the next byte is a key of its own.
      if (std::optional<std::uint8_t> alt_scan = AltScanCode(static_cast<std::uint8_t>(introducer))) {
        pending_.erase(0, 2);
        return KeyPress::Extended(*alt_scan);
      }
      pending_.erase(0, 1);
      return KeyPress::Character(27);
    }
    const auto lead = static_cast<unsigned char>(first);
    if (first == kCtrlC) {
      pending_.erase(0, 1);
      return KeyPress::Break();
    }
    if (first == kDelete) {
      pending_.erase(0, 1);
      return KeyPress::Character(kKeyBackspace);
    }
    if (charset_ != nullptr && !charset_->utf8() && lead >= 0x80) {
      pending_.erase(0, 1);
      if (std::optional<char32_t> typed = charset_->DecodeByte(lead)) {
        if (auto code = Cp437FromUnicode(*typed)) return KeyPress::Character(*code);
      }
      continue;
    }
    const std::size_t length = Utf8Length(lead);
    if (length <= 1) {
      pending_.erase(0, 1);
      if (length == 1) return KeyPress::Character(lead);
      continue;
    }
    if (pending_.size() < length) {
      if (!input_idle) return std::nullopt;
      pending_.erase(0, 1);
      continue;
    }
    char32_t code_point = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) code_point = code_point << 6 | (static_cast<unsigned char>(pending_[i]) & 0x3F);
    pending_.erase(0, length);
    if (auto code = Cp437FromUnicode(code_point)) return KeyPress::Character(*code);
  }
  return std::nullopt;
}

}  // namespace qv::qvtext
