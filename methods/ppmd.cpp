// Method 98: PPMd variant I revision 1, the PPMII model of Dmitry Shkarin's
// public-domain PPMd (var. I, 2002) and Dmitry Subbotin's carry-less range
// coder, decoded as WinZip and 7-Zip encode it. Decoding must repeat the
// encoder's model bit for bit, its memory manager too (what fits in the
// model's memory decides when the model is restarted or cut back), so the
// model lives in one arena of the header's size, addressed by 32-bit
// offsets, in 12-byte units:
//
//   context  NumStats-1 (1), Flags (1), SummFreq (2), Stats (4), Suffix (4);
//            a context with one symbol keeps that state in place of
//            SummFreq and Stats ("one state")
//   state    Symbol (1), Freq (1), Successor (2 + 2 bytes, low half first)
//   free     Stamp (4, 0xFFFFFFFF), Next (4), units (4)
//
// The text area (the symbols seen, which successors point into before a
// context exists for them) grows up from the arena's start; units are cut
// from the top (contexts) and from the middle (statistics). The restoration
// method 2 (freeze) is refused: its reference behaviour differs between
// implementations.
//
// The arena is accessed through the record types above at offsets that the
// model keeps aligned; this file is compiled with -fno-strict-aliasing, as
// the same units are read as free blocks, contexts and states in turn.
#include <array>
#include <cstring>
#include <memory>

#include "methods/bit_input.h"
#include "methods/decoders.h"

namespace qv::methods {

namespace {

constexpr unsigned kMaxOrder = 16;
constexpr unsigned kMaxFreq = 124;
constexpr unsigned kUnitSize = 12;
constexpr unsigned kIntBits = 7;
constexpr unsigned kPeriodBits = 7;
constexpr unsigned kBinScale = 1u << (kIntBits + kPeriodBits);
// Free-list sizes: 4 lists each of 1, 2, 3 unit steps, then 4-unit steps up
// to 128 units: 4 + 4 + 4 + 26 = 38 lists.
constexpr unsigned kNumIndexes = 4 + 4 + 4 + (128 + 3 - 1 * 4 - 2 * 4 - 3 * 4) / 4;
constexpr std::uint32_t kEmptyNode = 0xFFFFFFFFu;
constexpr std::uint32_t kTop = 1u << 24;
constexpr std::uint32_t kBottom = 1u << 15;

constexpr std::uint8_t kExpEscape[16] = {25, 14, 9, 7, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 2};
constexpr std::uint16_t kInitBinEscape[8] = {0x3CDD, 0x1F3F, 0x59BF, 0x48F3, 0x64A1, 0x5ABC, 0x6632, 0x6051};

struct State {
  std::uint8_t symbol;
  std::uint8_t freq;
  std::uint16_t successor_low;
  std::uint16_t successor_high;

  std::uint32_t successor() const { return successor_low | std::uint32_t{successor_high} << 16; }
  void set_successor(std::uint32_t v) {
    successor_low = static_cast<std::uint16_t>(v);
    successor_high = static_cast<std::uint16_t>(v >> 16);
  }
};
static_assert(sizeof(State) == 6);

struct Context {
  std::uint8_t num_stats;  // symbols less one
  std::uint8_t flags;
  std::uint16_t summ_freq;
  std::uint32_t stats;
  std::uint32_t suffix;
};
static_assert(sizeof(Context) == kUnitSize);

struct Node {
  std::uint32_t stamp;
  std::uint32_t next;
  std::uint32_t nu;
};
static_assert(sizeof(Node) == kUnitSize);

// Secondary escape estimation: an adaptive escape frequency.
struct See {
  std::uint16_t summ;
  std::uint8_t shift;
  std::uint8_t count;

  unsigned Mean() {
    const unsigned r = summ >> shift;
    summ = static_cast<std::uint16_t>(summ - r);
    return r + (r == 0);
  }
  void Update() {
    if (shift < kPeriodBits && --count == 0) {
      summ = static_cast<std::uint16_t>(summ << 1);
      count = static_cast<std::uint8_t>(3u << shift++);
    }
  }
};

struct Tables {
  std::array<std::uint8_t, kNumIndexes> index_to_units{};
  std::array<std::uint8_t, 128> units_to_index{};
  std::array<std::uint8_t, 256> ns_to_bs_index{};
  std::array<std::uint8_t, 260> ns_to_index{};

  Tables() {
    for (unsigned i = 0, k = 0; i < kNumIndexes; ++i) {
      unsigned step = i >= 12 ? 4 : (i >> 2) + 1;
      do {
        units_to_index[k++] = static_cast<std::uint8_t>(i);
      } while (--step);
      index_to_units[i] = static_cast<std::uint8_t>(k);
    }
    ns_to_bs_index[0] = 0 << 1;
    ns_to_bs_index[1] = 1 << 1;
    for (unsigned i = 2; i < 11; ++i) ns_to_bs_index[i] = 2 << 1;
    for (unsigned i = 11; i < 256; ++i) ns_to_bs_index[i] = 3 << 1;
    unsigned i = 0;
    for (; i < 5; ++i) ns_to_index[i] = static_cast<std::uint8_t>(i);
    for (unsigned m = i, k = 1; i < 260; ++i) {
      ns_to_index[i] = static_cast<std::uint8_t>(m);
      if (--k == 0) k = (++m) - 4;
    }
  }
};

const Tables& GetTables() {
  static const Tables tables;
  return tables;
}

class Model {
 public:
  Model(std::uint32_t size, unsigned max_order, bool cut_off, ByteInput& input)
      : t_(GetTables()), size_(size), max_order_(max_order), cut_off_(cut_off), input_(input) {
    align_offset_ = 4 - (size & 3);
    arena_.reset(new std::uint8_t[align_offset_ + size]);
    base_ = arena_.get();
    RestartModel();
    dummy_see_.shift = kPeriodBits;
    dummy_see_.summ = 0;
    dummy_see_.count = 64;
  }

  // False when the first four bytes cannot start a stream.
  bool StartDecoder() {
    low_ = 0;
    range_ = 0xFFFFFFFFu;
    code_ = 0;
    for (int i = 0; i < 4; ++i) code_ = code_ << 8 | input_.Next();
    return code_ < 0xFFFFFFFFu;
  }

  // The next symbol; -1 at the end mark, -2 for data no encoder writes.
  int DecodeSymbol();

 private:
  // ---- the arena ----
  std::uint8_t* Ptr(std::uint32_t ref) const { return base_ + ref; }
  std::uint32_t Ref(const void* p) const { return static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(p) - base_); }
  Context* Ctx(std::uint32_t ref) const { return reinterpret_cast<Context*>(Ptr(ref)); }
  State* Stats(const Context* c) const { return reinterpret_cast<State*>(Ptr(c->stats)); }
  static State* OneState(Context* c) { return reinterpret_cast<State*>(&c->summ_freq); }
  Context* Suffix(const Context* c) const { return Ctx(c->suffix); }
  Node* NodeAt(std::uint32_t ref) const { return reinterpret_cast<Node*>(Ptr(ref)); }
  static Node* AsNode(void* p) { return static_cast<Node*>(p); }

  unsigned U2I(unsigned nu) const { return t_.units_to_index[nu - 1]; }
  unsigned I2U(unsigned index) const { return t_.index_to_units[index]; }
  static std::uint32_t U2B(unsigned nu) { return nu * kUnitSize; }
  static void CopyUnits(void* dest, const void* src, unsigned nu) { std::memmove(dest, src, U2B(nu)); }

  void InsertNode(void* p, unsigned index) {
    Node* node = AsNode(p);
    node->stamp = kEmptyNode;
    node->next = free_list_[index];
    node->nu = I2U(index);
    free_list_[index] = Ref(p);
    ++stamps_[index];
  }
  void* RemoveNode(unsigned index) {
    Node* node = NodeAt(free_list_[index]);
    free_list_[index] = node->next;
    --stamps_[index];
    return node;
  }
  void SplitBlock(void* p, unsigned old_index, unsigned new_index);
  void GlueFreeBlocks();
  void* AllocUnitsRare(unsigned index);
  void* AllocUnits(unsigned index);
  void* ShrinkUnits(void* old, unsigned old_nu, unsigned new_nu);
  void FreeUnits(void* p, unsigned nu) { InsertNode(p, U2I(nu)); }
  void SpecialFreeUnit(void* p);
  void* MoveUnitsUp(void* old, unsigned nu);
  void ExpandTextArea();
  std::uint32_t UsedMemory() const;

  // ---- the model ----
  void RestartModel();
  void Refresh(Context* c, unsigned old_nu, unsigned scale);
  std::uint32_t CutOff(Context* c, unsigned order);
  void RestoreModel(Context* c1);
  Context* CreateSuccessors(bool skip, State* s1, Context* c);
  Context* ReduceOrder(State* s1, Context* c);
  void UpdateModel();
  void Rescale();
  See* MakeEscapeFrequency(unsigned num_masked, std::uint32_t& escape_freq);
  void NextContext();
  void Update1();
  void Update1First();
  void UpdateBinary();
  void Update2();
  std::uint16_t& BinarySumm();

  // ---- the range decoder ----
  std::uint32_t Threshold(std::uint32_t total) { return code_ / (range_ /= total); }
  void Decode(std::uint32_t start, std::uint32_t size) {
    start *= range_;
    low_ += start;
    code_ -= start;
    range_ *= size;
    for (;;) {
      if ((low_ ^ (low_ + range_)) >= kTop) {
        if (range_ >= kBottom) break;
        range_ = (0 - low_) & (kBottom - 1);
      }
      code_ = code_ << 8 | input_.Next();
      range_ <<= 8;
      low_ <<= 8;
    }
  }

  const Tables& t_;
  std::unique_ptr<std::uint8_t[]> arena_;
  std::uint8_t* base_ = nullptr;
  std::uint32_t size_;
  std::uint32_t align_offset_ = 0;
  unsigned max_order_;
  bool cut_off_;
  ByteInput& input_;

  Context* min_context_ = nullptr;
  Context* max_context_ = nullptr;
  State* found_state_ = nullptr;
  unsigned order_fall_ = 0;
  unsigned init_escape_ = 0;
  unsigned prev_success_ = 0;
  std::int32_t run_length_ = 0;
  std::int32_t init_run_length_ = 0;
  std::uint32_t glue_count_ = 0;
  std::uint8_t* lo_unit_ = nullptr;
  std::uint8_t* hi_unit_ = nullptr;
  std::uint8_t* text_ = nullptr;
  std::uint8_t* units_start_ = nullptr;

  std::uint32_t range_ = 0;
  std::uint32_t code_ = 0;
  std::uint32_t low_ = 0;

  std::array<std::uint32_t, kNumIndexes> free_list_{};
  std::array<std::uint32_t, kNumIndexes> stamps_{};
  See dummy_see_{};
  See see_[24][32]{};
  std::uint16_t bin_summ_[25][64]{};
};

// ---- the memory manager ----

void Model::SplitBlock(void* p, unsigned old_index, unsigned new_index) {
  const unsigned nu = I2U(old_index) - I2U(new_index);
  std::uint8_t* rest = static_cast<std::uint8_t*>(p) + U2B(I2U(new_index));
  unsigned i = U2I(nu);
  if (I2U(i) != nu) {
    const unsigned k = I2U(--i);
    InsertNode(rest + U2B(k), nu - k - 1);
  }
  InsertNode(rest, i);
}

void Model::GlueFreeBlocks() {
  std::uint32_t head = 0;
  std::uint32_t* prev = &head;
  glue_count_ = 1 << 13;
  stamps_.fill(0);
  // The context of order 0 sits in the top unit, so no guard is needed at
  // the end; the units up to lo_unit_ may all be free, so one goes there.
  if (lo_unit_ != hi_unit_) AsNode(lo_unit_)->stamp = 0;

  for (unsigned i = 0; i < kNumIndexes; ++i) {
    std::uint32_t next = free_list_[i];
    free_list_[i] = 0;
    while (next != 0) {
      Node* node = NodeAt(next);
      if (node->nu != 0) {
        *prev = next;
        prev = &node->next;
        for (Node* after; (after = node + node->nu)->stamp == kEmptyNode;) {
          node->nu += after->nu;
          after->nu = 0;
        }
      }
      next = node->next;
    }
  }
  *prev = 0;

  while (head != 0) {
    Node* node = NodeAt(head);
    head = node->next;
    unsigned nu = node->nu;
    if (nu == 0) continue;
    for (; nu > 128; nu -= 128, node += 128) InsertNode(node, kNumIndexes - 1);
    unsigned i = U2I(nu);
    if (I2U(i) != nu) {
      const unsigned k = I2U(--i);
      InsertNode(node + k, nu - k - 1);
    }
    InsertNode(node, i);
  }
}

void* Model::AllocUnitsRare(unsigned index) {
  if (glue_count_ == 0) {
    GlueFreeBlocks();
    if (free_list_[index] != 0) return RemoveNode(index);
  }
  unsigned i = index;
  do {
    if (++i == kNumIndexes) {
      const std::uint32_t bytes = U2B(I2U(index));
      --glue_count_;
      if (static_cast<std::uint32_t>(units_start_ - text_) > bytes) return units_start_ -= bytes;
      return nullptr;
    }
  } while (free_list_[i] == 0);
  void* block = RemoveNode(i);
  SplitBlock(block, i, index);
  return block;
}

void* Model::AllocUnits(unsigned index) {
  if (free_list_[index] != 0) return RemoveNode(index);
  const std::uint32_t bytes = U2B(I2U(index));
  if (bytes <= static_cast<std::uint32_t>(hi_unit_ - lo_unit_)) {
    void* block = lo_unit_;
    lo_unit_ += bytes;
    return block;
  }
  return AllocUnitsRare(index);
}

void* Model::ShrinkUnits(void* old, unsigned old_nu, unsigned new_nu) {
  const unsigned i0 = U2I(old_nu);
  const unsigned i1 = U2I(new_nu);
  if (i0 == i1) return old;
  if (free_list_[i1] != 0) {
    void* block = RemoveNode(i1);
    CopyUnits(block, old, new_nu);
    InsertNode(old, i0);
    return block;
  }
  SplitBlock(old, i0, i1);
  return old;
}

void Model::SpecialFreeUnit(void* p) {
  if (static_cast<std::uint8_t*>(p) != units_start_) {
    InsertNode(p, 0);
  } else {
    units_start_ += kUnitSize;
  }
}

void* Model::MoveUnitsUp(void* old, unsigned nu) {
  const unsigned index = U2I(nu);
  if (static_cast<std::uint8_t*>(old) > units_start_ + 16 * 1024 || Ref(old) > free_list_[index]) return old;
  void* block = RemoveNode(index);
  CopyUnits(block, old, nu);
  if (static_cast<std::uint8_t*>(old) != units_start_) {
    InsertNode(old, index);
  } else {
    units_start_ += U2B(I2U(index));
  }
  return block;
}

void Model::ExpandTextArea() {
  std::array<std::uint32_t, kNumIndexes> count{};
  if (lo_unit_ != hi_unit_) AsNode(lo_unit_)->stamp = 0;
  {
    Node* node = AsNode(units_start_);
    for (; node->stamp == kEmptyNode; node += node->nu) {
      node->stamp = 0;
      ++count[U2I(node->nu)];
    }
    units_start_ = reinterpret_cast<std::uint8_t*>(node);
  }
  for (unsigned i = 0; i < kNumIndexes; ++i) {
    std::uint32_t* next = &free_list_[i];
    while (count[i] != 0) {
      Node* node = NodeAt(*next);
      while (node->stamp == 0) {
        *next = node->next;
        node = NodeAt(*next);
        --stamps_[i];
        if (--count[i] == 0) break;
      }
      next = &node->next;
    }
  }
}

std::uint32_t Model::UsedMemory() const {
  std::uint32_t units = 0;
  for (unsigned i = 0; i < kNumIndexes; ++i) units += stamps_[i] * I2U(i);
  return size_ - static_cast<std::uint32_t>(hi_unit_ - lo_unit_) - static_cast<std::uint32_t>(units_start_ - text_) - U2B(units);
}

// ---- the model ----

void Model::RestartModel() {
  free_list_.fill(0);
  stamps_.fill(0);
  text_ = base_ + align_offset_;
  hi_unit_ = text_ + size_;
  lo_unit_ = units_start_ = hi_unit_ - size_ / 8 / kUnitSize * 7 * kUnitSize;
  glue_count_ = 0;

  order_fall_ = max_order_;
  run_length_ = init_run_length_ = -static_cast<std::int32_t>(max_order_ < 12 ? max_order_ : 12) - 1;
  prev_success_ = 0;

  hi_unit_ -= kUnitSize;
  min_context_ = max_context_ = reinterpret_cast<Context*>(hi_unit_);
  min_context_->suffix = 0;
  min_context_->num_stats = 255;
  min_context_->flags = 0;
  min_context_->summ_freq = 256 + 1;
  found_state_ = reinterpret_cast<State*>(lo_unit_);
  lo_unit_ += U2B(256 / 2);
  min_context_->stats = Ref(found_state_);
  for (unsigned i = 0; i < 256; ++i) {
    State& s = found_state_[i];
    s.symbol = static_cast<std::uint8_t>(i);
    s.freq = 1;
    s.set_successor(0);
  }

  for (unsigned i = 0, m = 0; m < 25; ++m) {
    while (t_.ns_to_index[i] == m) ++i;
    for (unsigned k = 0; k < 8; ++k) {
      const auto value = static_cast<std::uint16_t>(kBinScale - kInitBinEscape[k] / (i + 1));
      for (unsigned r = 0; r < 64; r += 8) bin_summ_[m][k + r] = value;
    }
  }
  for (unsigned i = 0, m = 0; m < 24; ++m) {
    while (t_.ns_to_index[i + 3] == m + 3) ++i;
    for (unsigned k = 0; k < 32; ++k) {
      See& s = see_[m][k];
      s.shift = kPeriodBits - 4;
      s.summ = static_cast<std::uint16_t>((2 * i + 5) << s.shift);
      s.count = 7;
    }
  }
}

void Model::Refresh(Context* c, unsigned old_nu, unsigned scale) {
  unsigned i = c->num_stats;
  State* s = static_cast<State*>(ShrinkUnits(Stats(c), old_nu, (i + 2) >> 1));
  c->stats = Ref(s);
  unsigned flags = (c->flags & (0x10 + 0x04 * scale)) + 0x08 * (s->symbol >= 0x40);
  unsigned escape_freq = c->summ_freq - s->freq;
  s->freq = static_cast<std::uint8_t>((s->freq + scale) >> scale);
  unsigned sum_freq = s->freq;
  do {
    escape_freq -= (++s)->freq;
    s->freq = static_cast<std::uint8_t>((s->freq + scale) >> scale);
    sum_freq += s->freq;
    flags |= 0x08 * (s->symbol >= 0x40);
  } while (--i);
  c->summ_freq = static_cast<std::uint16_t>(sum_freq + ((escape_freq + scale) >> scale));
  c->flags = static_cast<std::uint8_t>(flags);
}

std::uint32_t Model::CutOff(Context* c, unsigned order) {
  if (c->num_stats == 0) {
    State* s = OneState(c);
    if (Ptr(s->successor()) >= units_start_) {
      s->set_successor(order < max_order_ ? CutOff(Ctx(s->successor()), order + 1) : 0);
      if (s->successor() != 0 || order <= 9) return Ref(c);
    }
    SpecialFreeUnit(c);
    return 0;
  }

  const unsigned nu = (c->num_stats + 2u) >> 1;
  c->stats = Ref(MoveUnitsUp(Stats(c), nu));
  int last = c->num_stats;
  for (State* s = Stats(c) + last; s >= Stats(c); --s) {
    if (Ptr(s->successor()) < units_start_) {
      // A successor into the text area goes: the state moves to the end.
      State* end = Stats(c) + (last--);
      s->set_successor(0);
      std::swap(*s, *end);
    } else {
      s->set_successor(order < max_order_ ? CutOff(Ctx(s->successor()), order + 1) : 0);
    }
  }
  if (last != c->num_stats && order != 0) {
    c->num_stats = static_cast<std::uint8_t>(last);
    State* s = Stats(c);
    if (last < 0) {
      FreeUnits(s, nu);
      SpecialFreeUnit(c);
      return 0;
    }
    if (last == 0) {
      c->flags = static_cast<std::uint8_t>((c->flags & 0x10) + 0x08 * (s->symbol >= 0x40));
      *OneState(c) = *s;
      FreeUnits(s, nu);
      OneState(c)->freq = static_cast<std::uint8_t>((OneState(c)->freq + 11u) >> 3);
    } else {
      Refresh(c, nu, c->summ_freq > 16u * static_cast<unsigned>(last));
    }
  }
  return Ref(c);
}

void Model::RestoreModel(Context* c1) {
  text_ = base_ + align_offset_;
  Context* c = max_context_;
  for (; c != c1; c = Suffix(c)) {
    if (--c->num_stats == 0) {
      State* s = Stats(c);
      c->flags = static_cast<std::uint8_t>((c->flags & 0x10) + 0x08 * (s->symbol >= 0x40));
      *OneState(c) = *s;
      SpecialFreeUnit(s);
      OneState(c)->freq = static_cast<std::uint8_t>((OneState(c)->freq + 11u) >> 3);
    } else {
      Refresh(c, (c->num_stats + 3u) >> 1, 0);
    }
  }
  for (; c != min_context_; c = Suffix(c)) {
    if (c->num_stats == 0) {
      OneState(c)->freq = static_cast<std::uint8_t>(OneState(c)->freq - (OneState(c)->freq >> 1));
    } else if ((c->summ_freq = static_cast<std::uint16_t>(c->summ_freq + 4)) > 128 + 4 * c->num_stats) {
      Refresh(c, (c->num_stats + 2u) >> 1, 1);
    }
  }

  if (!cut_off_ || UsedMemory() < (size_ >> 1)) {
    RestartModel();
    return;
  }
  while (max_context_->suffix != 0) max_context_ = Suffix(max_context_);
  do {
    CutOff(max_context_, 0);
    ExpandTextArea();
  } while (UsedMemory() > 3 * (size_ >> 2));
  glue_count_ = 0;
  order_fall_ = max_order_;
}

Context* Model::CreateSuccessors(bool skip, State* s1, Context* c) {
  const std::uint32_t up_branch = found_state_->successor();
  State* ps[kMaxOrder + 1];
  unsigned num_ps = 0;
  if (!skip) ps[num_ps++] = found_state_;

  while (c->suffix != 0) {
    c = Suffix(c);
    State* s;
    if (s1 != nullptr) {
      s = s1;
      s1 = nullptr;
    } else if (c->num_stats != 0) {
      for (s = Stats(c); s->symbol != found_state_->symbol; ++s) {
      }
      if (s->freq < kMaxFreq - 9) {
        ++s->freq;
        ++c->summ_freq;
      }
    } else {
      s = OneState(c);
      s->freq = static_cast<std::uint8_t>(s->freq + (Suffix(c)->num_stats == 0 && s->freq < 24));
    }
    if (s->successor() != up_branch) {
      c = Ctx(s->successor());
      if (num_ps == 0) return c;
      break;
    }
    ps[num_ps++] = s;
  }

  State up_state;
  up_state.symbol = *Ptr(up_branch);
  up_state.set_successor(up_branch + 1);
  const auto flags = static_cast<std::uint8_t>(0x10 * (found_state_->symbol >= 0x40) + 0x08 * (up_state.symbol >= 0x40));
  if (c->num_stats == 0) {
    up_state.freq = OneState(c)->freq;
  } else {
    State* s = Stats(c);
    while (s->symbol != up_state.symbol) ++s;
    const std::uint32_t cf = s->freq - 1u;
    const std::uint32_t s0 = c->summ_freq - c->num_stats - cf;
    up_state.freq = static_cast<std::uint8_t>(1 + (2 * cf <= s0 ? (5 * cf > s0) : (cf + 2 * s0 - 3) / s0));
  }

  while (num_ps != 0) {
    Context* child;
    if (hi_unit_ != lo_unit_) {
      hi_unit_ -= kUnitSize;
      child = reinterpret_cast<Context*>(hi_unit_);
    } else if (free_list_[0] != 0) {
      child = static_cast<Context*>(RemoveNode(0));
    } else {
      child = static_cast<Context*>(AllocUnitsRare(0));
      if (child == nullptr) return nullptr;
    }
    child->num_stats = 0;
    child->flags = flags;
    *OneState(child) = up_state;
    child->suffix = Ref(c);
    ps[--num_ps]->set_successor(Ref(child));
    c = child;
  }
  return c;
}

Context* Model::ReduceOrder(State* s1, Context* c) {
  State* s = nullptr;
  Context* c1 = c;
  const std::uint32_t up_branch = Ref(text_);
  found_state_->set_successor(up_branch);
  ++order_fall_;

  for (;;) {
    if (s1 != nullptr) {
      c = Suffix(c);
      s = s1;
      s1 = nullptr;
    } else {
      if (c->suffix == 0) return c;
      c = Suffix(c);
      if (c->num_stats != 0) {
        s = Stats(c);
        while (s->symbol != found_state_->symbol) ++s;
        if (s->freq < kMaxFreq - 9) {
          s->freq = static_cast<std::uint8_t>(s->freq + 2);
          c->summ_freq = static_cast<std::uint16_t>(c->summ_freq + 2);
        }
      } else {
        s = OneState(c);
        s->freq = static_cast<std::uint8_t>(s->freq + (s->freq < 32));
      }
    }
    if (s->successor() != 0) break;
    s->set_successor(up_branch);
    ++order_fall_;
  }

  if (s->successor() <= up_branch) {
    State* saved = found_state_;
    found_state_ = s;
    Context* successor = CreateSuccessors(false, nullptr, c);
    s->set_successor(successor == nullptr ? 0 : Ref(successor));
    found_state_ = saved;
  }
  if (order_fall_ == 1 && c1 == max_context_) {
    found_state_->set_successor(s->successor());
    --text_;
  }
  return s->successor() == 0 ? nullptr : Ctx(s->successor());
}

void Model::UpdateModel() {
  std::uint32_t f_successor = found_state_->successor();
  const unsigned f_freq = found_state_->freq;
  const std::uint8_t f_symbol = found_state_->symbol;
  State* s = nullptr;

  if (found_state_->freq < kMaxFreq / 4 && min_context_->suffix != 0) {
    Context* c = Suffix(min_context_);
    if (c->num_stats == 0) {
      s = OneState(c);
      if (s->freq < 32) ++s->freq;
    } else {
      s = Stats(c);
      if (s->symbol != found_state_->symbol) {
        do {
          ++s;
        } while (s->symbol != found_state_->symbol);
        if (s[0].freq >= s[-1].freq) {
          std::swap(s[0], s[-1]);
          --s;
        }
      }
      if (s->freq < kMaxFreq - 9) {
        s->freq = static_cast<std::uint8_t>(s->freq + 2);
        c->summ_freq = static_cast<std::uint16_t>(c->summ_freq + 2);
      }
    }
  }

  Context* c = max_context_;
  if (order_fall_ == 0 && f_successor != 0) {
    Context* cs = CreateSuccessors(true, s, min_context_);
    if (cs == nullptr) {
      found_state_->set_successor(0);
      RestoreModel(c);
    } else {
      found_state_->set_successor(Ref(cs));
      max_context_ = cs;
    }
    return;
  }

  *text_++ = found_state_->symbol;
  std::uint32_t successor = Ref(text_);
  if (text_ >= units_start_) {
    RestoreModel(c);
    return;
  }

  if (f_successor == 0) {
    Context* cs = ReduceOrder(s, min_context_);
    if (cs == nullptr) {
      RestoreModel(c);
      return;
    }
    f_successor = Ref(cs);
  } else if (Ptr(f_successor) < units_start_) {
    Context* cs = CreateSuccessors(false, s, min_context_);
    if (cs == nullptr) {
      RestoreModel(c);
      return;
    }
    f_successor = Ref(cs);
  }

  if (--order_fall_ == 0) {
    successor = f_successor;
    text_ -= (max_context_ != min_context_);
  }

  const unsigned ns = min_context_->num_stats;
  const unsigned s0 = min_context_->summ_freq - ns - f_freq;
  const auto flag = static_cast<std::uint8_t>(0x08 * (f_symbol >= 0x40));
  for (; c != min_context_; c = Suffix(c)) {
    const unsigned ns1 = c->num_stats;
    if (ns1 != 0) {
      if ((ns1 & 1) != 0) {
        // The statistics grow by one unit.
        const unsigned old_nu = (ns1 + 1) >> 1;
        const unsigned i = U2I(old_nu);
        if (i != U2I(old_nu + 1)) {
          void* grown = AllocUnits(i + 1);
          if (grown == nullptr) {
            RestoreModel(c);
            return;
          }
          void* old = Stats(c);
          CopyUnits(grown, old, old_nu);
          InsertNode(old, i);
          c->stats = Ref(grown);
        }
      }
      c->summ_freq = static_cast<std::uint16_t>(c->summ_freq + (3 * ns1 + 1 < ns));
    } else {
      State* s2 = static_cast<State*>(AllocUnits(0));
      if (s2 == nullptr) {
        RestoreModel(c);
        return;
      }
      *s2 = *OneState(c);
      c->stats = Ref(s2);
      s2->freq = s2->freq < kMaxFreq / 4 - 1 ? static_cast<std::uint8_t>(s2->freq << 1) : kMaxFreq - 4;
      c->summ_freq = static_cast<std::uint16_t>(s2->freq + init_escape_ + (ns > 2));
    }
    std::uint32_t cf = 2 * f_freq * (c->summ_freq + 6u);
    const std::uint32_t sf = s0 + c->summ_freq;
    if (cf < 6 * sf) {
      cf = 1 + (cf > sf) + (cf >= 4 * sf);
      c->summ_freq = static_cast<std::uint16_t>(c->summ_freq + 4);
    } else {
      cf = 4 + (cf > 9 * sf) + (cf > 12 * sf) + (cf > 15 * sf);
      c->summ_freq = static_cast<std::uint16_t>(c->summ_freq + cf);
    }
    State* added = Stats(c) + ns1 + 1;
    added->set_successor(successor);
    added->symbol = f_symbol;
    added->freq = static_cast<std::uint8_t>(cf);
    c->flags |= flag;
    c->num_stats = static_cast<std::uint8_t>(ns1 + 1);
  }
  max_context_ = min_context_ = Ctx(f_successor);
}

void Model::Rescale() {
  State* stats = Stats(min_context_);
  State* s = found_state_;
  {
    // The found state moves to the front.
    const State found = *s;
    for (; s != stats; --s) s[0] = s[-1];
    *s = found;
  }
  unsigned escape_freq = min_context_->summ_freq - s->freq;
  s->freq = static_cast<std::uint8_t>(s->freq + 4);
  const unsigned adder = order_fall_ != 0;
  s->freq = static_cast<std::uint8_t>((s->freq + adder) >> 1);
  unsigned sum_freq = s->freq;

  unsigned i = min_context_->num_stats;
  do {
    escape_freq -= (++s)->freq;
    s->freq = static_cast<std::uint8_t>((s->freq + adder) >> 1);
    sum_freq += s->freq;
    if (s[0].freq > s[-1].freq) {
      // Insertion sort by falling frequency.
      State* at = s;
      const State moving = *at;
      do {
        at[0] = at[-1];
      } while (--at != stats && moving.freq > at[-1].freq);
      *at = moving;
    }
  } while (--i);

  if (s->freq == 0) {
    const unsigned num_stats = min_context_->num_stats;
    do {
      ++i;
    } while ((--s)->freq == 0);
    escape_freq += i;
    min_context_->num_stats = static_cast<std::uint8_t>(min_context_->num_stats - i);
    if (min_context_->num_stats == 0) {
      State only = *stats;
      only.freq = static_cast<std::uint8_t>((2 * only.freq + escape_freq - 1) / escape_freq);
      if (only.freq > kMaxFreq / 3) only.freq = kMaxFreq / 3;
      InsertNode(stats, U2I((num_stats + 2) >> 1));
      min_context_->flags = static_cast<std::uint8_t>((min_context_->flags & 0x10) + 0x08 * (only.symbol >= 0x40));
      found_state_ = OneState(min_context_);
      *found_state_ = only;
      return;
    }
    const unsigned n0 = (num_stats + 2) >> 1;
    const unsigned n1 = (min_context_->num_stats + 2u) >> 1;
    if (n0 != n1) min_context_->stats = Ref(ShrinkUnits(stats, n0, n1));
    min_context_->flags &= static_cast<std::uint8_t>(~0x08);
    s = Stats(min_context_);
    min_context_->flags |= static_cast<std::uint8_t>(0x08 * (s->symbol >= 0x40));
    i = min_context_->num_stats;
    do {
      min_context_->flags |= static_cast<std::uint8_t>(0x08 * ((++s)->symbol >= 0x40));
    } while (--i);
  }
  min_context_->summ_freq = static_cast<std::uint16_t>(sum_freq + escape_freq - (escape_freq >> 1));
  min_context_->flags |= 0x04;
  found_state_ = Stats(min_context_);
}

See* Model::MakeEscapeFrequency(unsigned num_masked, std::uint32_t& escape_freq) {
  const unsigned ns = min_context_->num_stats;
  if (ns == 0xFF) {
    escape_freq = 1;
    return &dummy_see_;
  }
  See* see = see_[t_.ns_to_index[ns + 2] - 3] + (min_context_->summ_freq > 11 * (ns + 1)) +
             2 * (2 * ns < Suffix(min_context_)->num_stats + num_masked) + min_context_->flags;
  escape_freq = see->Mean();
  return see;
}

void Model::NextContext() {
  Context* c = Ctx(found_state_->successor());
  if (order_fall_ == 0 && reinterpret_cast<std::uint8_t*>(c) >= units_start_) {
    min_context_ = max_context_ = c;
  } else {
    UpdateModel();
    min_context_ = max_context_;
  }
}

void Model::Update1() {
  State* s = found_state_;
  s->freq = static_cast<std::uint8_t>(s->freq + 4);
  min_context_->summ_freq = static_cast<std::uint16_t>(min_context_->summ_freq + 4);
  if (s[0].freq > s[-1].freq) {
    std::swap(s[0], s[-1]);
    found_state_ = --s;
    if (s->freq > kMaxFreq) Rescale();
  }
  NextContext();
}

void Model::Update1First() {
  prev_success_ = 2u * found_state_->freq >= min_context_->summ_freq;
  run_length_ += static_cast<std::int32_t>(prev_success_);
  min_context_->summ_freq = static_cast<std::uint16_t>(min_context_->summ_freq + 4);
  found_state_->freq = static_cast<std::uint8_t>(found_state_->freq + 4);
  if (found_state_->freq > kMaxFreq) Rescale();
  NextContext();
}

void Model::UpdateBinary() {
  found_state_->freq = static_cast<std::uint8_t>(found_state_->freq + (found_state_->freq < 196));
  prev_success_ = 1;
  ++run_length_;
  NextContext();
}

void Model::Update2() {
  min_context_->summ_freq = static_cast<std::uint16_t>(min_context_->summ_freq + 4);
  found_state_->freq = static_cast<std::uint8_t>(found_state_->freq + 4);
  if (found_state_->freq > kMaxFreq) Rescale();
  run_length_ = init_run_length_;
  UpdateModel();
  min_context_ = max_context_;
}

std::uint16_t& Model::BinarySumm() {
  // Bit 5 of the column: a run length still below zero.
  const unsigned negative_run = (static_cast<std::uint32_t>(run_length_) >> 26) & 0x20;
  return bin_summ_[t_.ns_to_index[OneState(min_context_)->freq - 1u]]
                  [t_.ns_to_bs_index[Suffix(min_context_)->num_stats] + prev_success_ + min_context_->flags + negative_run];
}

int Model::DecodeSymbol() {
  // Symbols seen in the contexts escaped from, which the next ones skip;
  // set only on an escape (most symbols are found in the first context).
  std::array<bool, 256> masked;
  if (min_context_->num_stats != 0) {
    State* s = Stats(min_context_);
    const std::uint32_t count = Threshold(min_context_->summ_freq);
    std::uint32_t hi_count = s->freq;
    if (count < hi_count) {
      Decode(0, s->freq);
      found_state_ = s;
      const std::uint8_t symbol = s->symbol;
      Update1First();
      return symbol;
    }
    prev_success_ = 0;
    unsigned i = min_context_->num_stats;
    do {
      if ((hi_count += (++s)->freq) > count) {
        Decode(hi_count - s->freq, s->freq);
        found_state_ = s;
        const std::uint8_t symbol = s->symbol;
        Update1();
        return symbol;
      }
    } while (--i);
    if (count >= min_context_->summ_freq) return -2;
    Decode(hi_count, min_context_->summ_freq - hi_count);
    masked.fill(false);
    for (State* t = Stats(min_context_); t <= s; ++t) masked[t->symbol] = true;
  } else {
    std::uint16_t& prob = BinarySumm();
    if (code_ / (range_ >>= 14) < prob) {
      Decode(0, prob);
      // The probability moves a step towards 1: an adaptive mean over 2^7.
      prob = static_cast<std::uint16_t>(prob + (1u << kIntBits) - ((prob + (1u << (kPeriodBits - 2))) >> kPeriodBits));
      found_state_ = OneState(min_context_);
      const std::uint8_t symbol = found_state_->symbol;
      UpdateBinary();
      return symbol;
    }
    Decode(prob, kBinScale - prob);
    prob = static_cast<std::uint16_t>(prob - ((prob + (1u << (kPeriodBits - 2))) >> kPeriodBits));
    init_escape_ = kExpEscape[prob >> 10];
    masked.fill(false);
    masked[OneState(min_context_)->symbol] = true;
    prev_success_ = 0;
  }

  for (;;) {
    State* candidates[256];
    const unsigned num_masked = min_context_->num_stats;
    do {
      ++order_fall_;
      if (min_context_->suffix == 0) return -1;
      min_context_ = Suffix(min_context_);
    } while (min_context_->num_stats == num_masked);

    std::uint32_t hi_count = 0;
    unsigned n = 0;
    const unsigned unmasked = min_context_->num_stats - num_masked;
    for (State* s = Stats(min_context_); n != unmasked; ++s) {
      if (masked[s->symbol]) continue;
      hi_count += s->freq;
      candidates[n++] = s;
    }

    std::uint32_t freq_sum = 0;
    See* see = MakeEscapeFrequency(num_masked, freq_sum);
    freq_sum += hi_count;
    const std::uint32_t count = Threshold(freq_sum);
    if (count < hi_count) {
      State** pick = candidates;
      std::uint32_t sum = 0;
      while ((sum += (*pick)->freq) <= count) ++pick;
      State* s = *pick;
      Decode(sum - s->freq, s->freq);
      see->Update();
      found_state_ = s;
      const std::uint8_t symbol = s->symbol;
      Update2();
      return symbol;
    }
    if (count >= freq_sum) return -2;
    Decode(hi_count, freq_sum - hi_count);
    see->summ = static_cast<std::uint16_t>(see->summ + freq_sum);
    for (unsigned k = 0; k < n; ++k) masked[candidates[k]->symbol] = true;
  }
}

}  // namespace

DecodeResult DecodePpmd(Reader& in, Output& out) {
  std::array<std::uint8_t, 2> header{};
  if (ReadFully(in, header) != header.size()) return Damaged("the PPMd header ends early");
  const unsigned word = header[0] | header[1] << 8;
  const unsigned order = (word & 0x0F) + 1;
  const std::uint32_t memory = ((word >> 4 & 0xFF) + 1) << 20;
  const unsigned restoration = word >> 12;
  if (order < 2) return Damaged("a PPMd order below 2");
  if (restoration > 1) return {DecodeStatus::kUnsupportedMethod, "PPMd restoration method " + std::to_string(restoration)};

  ByteInput input(in);
  Model model(memory, order, restoration == 1, input);
  if (!model.StartDecoder()) return Damaged("PPMd data error");
  std::array<std::uint8_t, 64 * 1024> buffer{};
  std::size_t held = 0;
  std::uint64_t made = 0;
  for (;;) {
    if (out.limit_known() && made == out.limit()) break;
    const int symbol = model.DecodeSymbol();
    if (input.overrun()) return Damaged("the PPMd data ends early");
    if (symbol == -1) {
      if (out.limit_known()) return Damaged("the PPMd data ends early");
      break;
    }
    if (symbol < 0) return Damaged("PPMd data error");
    buffer[held++] = static_cast<std::uint8_t>(symbol);
    ++made;
    if (held == buffer.size()) {
      if (!out.Write(buffer)) return out.Failure();
      held = 0;
    }
  }
  if (held > 0 && !out.Write(std::span(buffer.data(), held))) return out.Failure();
  return {};
}

}  // namespace qv::methods
