// Shrinking (ZIP method 1). The decoder's side, which this encoder mirrors:
//   - codes 0-255 are bytes, 256 is the control code, 257-8191 are strings,
//     each a prefix code plus one suffix byte; free codes form a list, lowest
//     first, and a new string always takes the head of that list;
//   - after every code but the first (and but control codes) the decoder adds
//     the string "previous code + first byte of this code's string", as long
//     as the list is not empty;
//   - 256,1 widens the codes by one bit (at most 13); 256,2 frees every code
//     that is no other code's prefix and relinks the freed codes in ascending
//     order in front of the rest of the list.
// The encoder adds "emitted code + next byte" when it emits a code, which is
// the same string the decoder adds one code later, so both tables agree.
//
// When to clear: once codes 257-8191 are all in use, right after the next
// code, every time. Both halves matter for agreeing with every decoder:
//   - with the table full, the leaves are the same whether a decoder looks
//     at the whole table or (as some do) only at the codes below the head of
//     its free list; after a clear made earlier, codes above the head could
//     still be in use and the two readings would free different codes;
//   - a decoder that keeps a slot for code 8192 (which 13 bits cannot
//     address) fills it on the next code after the table is full, making its
//     prefix look like an inner node; clearing before that code keeps it out.
// The code written just before the clear must survive it (a byte, or a code
// with children): the decoder's next string hangs from that code. Were it
// freed, the string would name a free code as its prefix, and once the code
// is taken again the encoder could write that string (or one built on it)
// one code before the decoder has the new meaning of its prefix. When the
// longest match at the clear is a leaf, the encoder writes the match's
// prefix instead (which has the leaf as child) and starts the next string
// one byte earlier.
#include "qvtool/pack/shrink_encoder.h"

#include <array>
#include <cassert>
#include <memory>

#include "qvtool/pack/bit_writer.h"

namespace qv::tools {
namespace {

constexpr unsigned kControlCode = 256;
constexpr unsigned kFirstStringCode = 257;
constexpr unsigned kMaxCodeSize = 13;
constexpr unsigned kLastCode = (1u << kMaxCodeSize) - 1;  // 8191
constexpr unsigned kTableSize = kLastCode + 1;
constexpr unsigned kEndOfFreeList = kTableSize;
constexpr unsigned kFirstCodeSize = 9;
constexpr unsigned kWidenCode = 1;
constexpr unsigned kPartialClearCode = 2;

// Open addressing over (prefix, byte) for the strings that can be matched;
// 16384 slots for at most 7935 strings keeps probes short.
constexpr unsigned kHashSlots = 16384;

class ShrinkTable {
 public:
  ShrinkTable() {
    for (unsigned code = kFirstStringCode; code <= kLastCode; ++code) next_free_[code] = code + 1;
    head_ = kFirstStringCode;
    slots_.fill(0);
  }

  bool full() const { return head_ == kEndOfFreeList; }
  unsigned prefix(unsigned code) const { return prefix_[code]; }
  std::uint8_t suffix(unsigned code) const { return suffix_[code]; }

  // A byte, or a code that is some code's prefix: what a clear keeps.
  bool SurvivesClear(unsigned code) const {
    if (code < kFirstStringCode) return true;
    for (unsigned other = kFirstStringCode; other < kTableSize; ++other) {
      if (prefix_[other] == code) return true;
    }
    return false;
  }

  // The code of string (prefix, byte), or 0 when there is none.
  unsigned Find(unsigned prefix, std::uint8_t byte) const {
    for (unsigned slot = Hash(prefix, byte);; slot = (slot + 1) & (kHashSlots - 1)) {
      unsigned code = slots_[slot];
      if (code == 0) return 0;
      if (prefix_[code] == prefix && suffix_[code] == byte) return code;
    }
  }

  // Takes the head of the free list for string (prefix, byte).
  void Add(unsigned prefix, std::uint8_t byte) {
    unsigned code = head_;
    head_ = next_free_[code];
    prefix_[code] = static_cast<std::uint16_t>(prefix);
    suffix_[code] = byte;
    Insert(code);
  }

  // Frees every code that is no other code's prefix and rebuilds the lookup
  // from what is left. Called with the table full.
  void PartialClear() {
    assert(full());
    std::array<bool, kTableSize> has_child{};
    for (unsigned code = kFirstStringCode; code < head_; ++code) {
      if (prefix_[code] >= kFirstStringCode) has_child[prefix_[code]] = true;
    }
    unsigned new_head = 0;
    unsigned last_freed = 0;
    for (unsigned code = kFirstStringCode; code < head_; ++code) {
      if (has_child[code]) continue;
      if (last_freed == 0) {
        new_head = code;
      } else {
        next_free_[last_freed] = code;
      }
      last_freed = code;
    }
    if (last_freed != 0) {
      next_free_[last_freed] = head_;
      // Freed codes are those below the old head; mark them by a prefix that
      // no string has, then rebuild the lookup from the live codes.
      for (unsigned code = new_head; code != head_; code = next_free_[code]) prefix_[code] = kNoPrefix;
      head_ = new_head;
    }
    slots_.fill(0);
    for (unsigned code = kFirstStringCode; code <= kLastCode; ++code) {
      if (prefix_[code] != kNoPrefix) Insert(code);
    }
  }

 private:
  static constexpr std::uint16_t kNoPrefix = 0xFFFF;

  static unsigned Hash(unsigned prefix, std::uint8_t byte) {
    return ((prefix * 0x9E37u) ^ (unsigned{byte} * 0x1F1Fu)) & (kHashSlots - 1);
  }
  void Insert(unsigned code) {
    unsigned slot = Hash(prefix_[code], suffix_[code]);
    while (slots_[slot] != 0) slot = (slot + 1) & (kHashSlots - 1);
    slots_[slot] = static_cast<std::uint16_t>(code);
  }

  std::array<std::uint16_t, kTableSize> prefix_ = MakeNoPrefix();
  std::array<std::uint8_t, kTableSize> suffix_{};
  std::array<unsigned, kTableSize> next_free_{};  // kEndOfFreeList ends the list
  std::array<std::uint16_t, kHashSlots> slots_{};
  unsigned head_ = kFirstStringCode;

  static std::array<std::uint16_t, kTableSize> MakeNoPrefix() {
    std::array<std::uint16_t, kTableSize> prefixes;
    prefixes.fill(kNoPrefix);
    return prefixes;
  }
};

class ShrinkWriter {
 public:
  explicit ShrinkWriter(ShrinkResult& result) : result_(result) {}

  // Writes a string code, widening the code size first where it needs more bits.
  void PutCode(unsigned code) {
    assert(code <= kLastCode);
    while (code >> code_size_ != 0) {
      bits_.Put(kControlCode, code_size_);
      bits_.Put(kWidenCode, code_size_);
      ++code_size_;
    }
    bits_.Put(code, code_size_);
  }
  void PutPartialClear() {
    bits_.Put(kControlCode, code_size_);
    bits_.Put(kPartialClearCode, code_size_);
    ++result_.partial_clears;
  }
  void Finish() {
    result_.bytes = bits_.Finish();
    result_.final_code_size = code_size_;
  }

 private:
  ShrinkResult& result_;
  BitWriter bits_;
  unsigned code_size_ = kFirstCodeSize;
};

}  // namespace

ShrinkResult Shrink(std::span<const std::uint8_t> data) {
  ShrinkResult result;
  if (data.empty()) return result;
  auto table = std::make_unique<ShrinkTable>();
  ShrinkWriter writer(result);

  unsigned current = data[0];
  for (std::size_t i = 1; i < data.size(); ++i) {
    std::uint8_t byte = data[i];
    if (unsigned longer = table->Find(current, byte); longer != 0) {
      current = longer;
      continue;
    }
    if (table->full()) {
      if (!table->SurvivesClear(current)) {
        // Back off one byte: write the leaf's prefix, clear, and go on from
        // the leaf's last byte.
        const unsigned shorter = table->prefix(current);
        const std::uint8_t last = table->suffix(current);
        writer.PutCode(shorter);
        writer.PutPartialClear();
        table->PartialClear();
        table->Add(shorter, last);
        current = last;
        if (unsigned longer = table->Find(current, byte); longer != 0) {
          current = longer;
          continue;
        }
        writer.PutCode(current);
      } else {
        writer.PutCode(current);
        writer.PutPartialClear();
        table->PartialClear();
      }
    } else {
      writer.PutCode(current);
    }
    table->Add(current, byte);
    current = byte;
  }
  writer.PutCode(current);
  writer.Finish();
  return result;
}

}  // namespace qv::tools
