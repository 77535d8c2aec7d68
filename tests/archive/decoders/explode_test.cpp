// Explode on streams made here: trees from symbol counts, inverted
// canonical codes, literals and matches from a small greedy matcher; both
// dictionary sizes, with and without the literal tree; the 8-bit distance
// lookup; matches before the start; malformed tree descriptions.
#include <gtest/gtest.h>

#include <algorithm>

#include "decoder_harness.h"

namespace qv::archive {
namespace {

using test::BitWriter;
using test::Bytes;
using test::Decode;
using test::DecodeOptions;
using test::Method;

constexpr std::uint16_t kLargeDictionary = 2;
constexpr std::uint16_t kLiteralTree = 4;

struct Token {
  bool literal;
  std::uint8_t byte = 0;
  unsigned length = 0;
  unsigned distance = 0;
};

struct Form {
  bool literal_tree;
  bool large;
  std::uint16_t flags() const { return static_cast<std::uint16_t>((literal_tree ? kLiteralTree : 0) | (large ? kLargeDictionary : 0)); }
  unsigned low_bits() const { return large ? 7 : 6; }
  unsigned window() const { return large ? 8192 : 4096; }
  unsigned min_match() const { return literal_tree ? 3 : 2; }
  unsigned max_match() const { return min_match() + 63 + 255; }
};

// Greedy matching over hash chains of three bytes.
std::vector<Token> Tokenize(const Bytes& data, const Form& form) {
  std::vector<Token> out;
  std::vector<std::int64_t> head(1 << 16, -1);
  std::vector<std::int64_t> chain(data.size(), -1);
  auto hash = [&](std::size_t i) { return ((data[i] << 8) ^ (data[i + 1] << 4) ^ data[i + 2]) & 0xFFFF; };
  std::size_t i = 0;
  auto insert = [&](std::size_t at) {
    if (at + 2 < data.size()) {
      chain[at] = head[hash(at)];
      head[hash(at)] = static_cast<std::int64_t>(at);
    }
  };
  while (i < data.size()) {
    unsigned best = 0;
    unsigned best_distance = 0;
    if (i + 2 < data.size()) {
      int tries = 48;
      for (std::int64_t c = head[hash(i)]; c >= 0 && tries-- > 0; c = chain[c]) {
        std::size_t distance = i - static_cast<std::size_t>(c);
        if (distance > form.window()) break;
        unsigned n = 0;
        while (n < form.max_match() && i + n < data.size() && data[c + n] == data[i + n]) ++n;
        if (n > best) {
          best = n;
          best_distance = static_cast<unsigned>(distance);
        }
      }
    }
    if (best >= form.min_match()) {
      out.push_back({false, 0, best, best_distance});
      for (unsigned k = 0; k < best; ++k) insert(i + k);
      i += best;
    } else {
      out.push_back({true, data[i]});
      insert(i);
      ++i;
    }
  }
  return out;
}

// The tree description: runs of one length, up to 16 a byte.
void PutTree(BitWriter& bw, const std::vector<std::uint8_t>& lengths) {
  Bytes description;
  for (std::size_t i = 0; i < lengths.size();) {
    std::size_t run = 1;
    while (run < 16 && i + run < lengths.size() && lengths[i + run] == lengths[i]) ++run;
    description.push_back(static_cast<std::uint8_t>((run - 1) << 4 | (lengths[i] - 1)));
    i += run;
  }
  bw.Put(static_cast<std::uint8_t>(description.size() - 1), 8);
  for (std::uint8_t b : description) bw.Put(b, 8);
}

// An implode tree's code: the canonical code inverted, first bit first.
void PutTreeCode(BitWriter& bw, const std::vector<std::uint32_t>& codes, const std::vector<std::uint8_t>& lengths,
                 unsigned symbol) {
  bw.PutCode(~codes[symbol] & ((1u << lengths[symbol]) - 1), lengths[symbol]);
}

struct Trees {
  std::vector<std::uint8_t> literal, length, distance;
};

Trees TreesFor(const std::vector<Token>& tokens, const Form& form) {
  std::vector<std::uint32_t> lit(256), len(64), dist(64);
  for (const Token& t : tokens) {
    if (t.literal) {
      ++lit[t.byte];
    } else {
      ++len[std::min(t.length - form.min_match(), 63u)];
      ++dist[(t.distance - 1) >> form.low_bits()];
    }
  }
  return {test::CodeLengthsFor(lit, 16), test::CodeLengthsFor(len, 16), test::CodeLengthsFor(dist, 16)};
}

Bytes ImplodeStream(const std::vector<Token>& tokens, const Form& form, const Trees& trees) {
  BitWriter bw;
  if (form.literal_tree) PutTree(bw, trees.literal);
  PutTree(bw, trees.length);
  PutTree(bw, trees.distance);
  const auto lit_codes = test::CanonicalCodes(trees.literal);
  const auto len_codes = test::CanonicalCodes(trees.length);
  const auto dist_codes = test::CanonicalCodes(trees.distance);
  for (const Token& t : tokens) {
    if (t.literal) {
      bw.Put(1, 1);
      if (form.literal_tree) PutTreeCode(bw, lit_codes, trees.literal, t.byte);
      else bw.Put(t.byte, 8);
      continue;
    }
    bw.Put(0, 1);
    const unsigned d = t.distance - 1;
    bw.Put(d & ((1u << form.low_bits()) - 1), form.low_bits());
    PutTreeCode(bw, dist_codes, trees.distance, d >> form.low_bits());
    const unsigned l = t.length - form.min_match();
    PutTreeCode(bw, len_codes, trees.length, std::min(l, 63u));
    if (l >= 63) bw.Put(l - 63, 8);
  }
  return bw.bytes();
}

Bytes Implode(const Bytes& data, const Form& form) {
  auto tokens = Tokenize(data, form);
  return ImplodeStream(tokens, form, TreesFor(tokens, form));
}

std::vector<Form> AllForms() { return {{false, false}, {false, true}, {true, false}, {true, true}}; }

std::string FormName(const Form& f) {
  return std::string(f.literal_tree ? "literal tree, " : "no literal tree, ") + (f.large ? "8K" : "4K");
}

DecodeOptions OptionsFor(const Form& form, std::size_t size) {
  DecodeOptions o;
  o.flags = form.flags();
  o.uncompressed_size = static_cast<std::int64_t>(size);
  return o;
}

TEST(Explode, EveryFormDecodes) {
  // Long enough to flush the window twice, with matches as far back as 8K.
  Bytes text = test::SampleText(70000, 41);
  Bytes binary = test::SampleBinary(70000, 43);
  for (std::size_t i = 9000; i < 9300; ++i) binary[i] = binary[i - 6000];
  for (const Form& form : AllForms()) {
    for (const Bytes* data : {&text, &binary}) {
      auto tokens = Tokenize(*data, form);
      unsigned farthest = 0;
      for (const Token& t : tokens) farthest = std::max(farthest, t.literal ? 0 : t.distance);
      ASSERT_GT(farthest, form.window() - 1024) << FormName(form);
      auto d = Decode(Method::kExplode, ImplodeStream(tokens, form, TreesFor(tokens, form)), OptionsFor(form, data->size()));
      ASSERT_EQ(d.rc, 0) << FormName(form);
      ASSERT_TRUE(d.output == *data) << FormName(form);
      EXPECT_EQ(d.crc, test::ZlibCrc32(*data)) << FormName(form);
    }
  }
}

// Every flush is reported, the final one too when the window holds nothing
// then: an empty member, or one that ends exactly at a window's end.
TEST(Explode, EveryFlushIsReportedTheEmptyLastOneToo) {
  const std::vector<std::pair<std::size_t, std::vector<std::int64_t>>> cases = {
      {0, {0}}, {100, {100}}, {32768, {32768, 0}}, {65536, {32768, 32768, 0}}};
  for (const Form& form : AllForms()) {
    for (const auto& [size, progress] : cases) {
      const Bytes data = test::SampleText(size, 7);
      auto d = Decode(Method::kExplode, Implode(data, form), OptionsFor(form, size));
      ASSERT_EQ(d.rc, 0) << FormName(form) << ", " << size;
      EXPECT_EQ(d.progress, progress) << FormName(form) << ", " << size;
    }
  }
}

// Literals ahead of the same text move its codes across the end of the
// first input buffer, 9 bits (or one literal code) per literal.
TEST(Explode, EverySplitPointOfTheInputBuffer) {
  const Bytes text = test::SampleText(24000, 47);
  for (const Form& form : {Form{false, false}, Form{true, true}}) {
    const auto body = Tokenize(text, form);
    std::vector<Token> tokens;
    for (std::size_t k = 0; k < 600; ++k) {
      tokens.clear();
      Bytes expected;
      for (std::size_t i = 0; i < k; ++i) {
        tokens.push_back({true, static_cast<std::uint8_t>('A' + i % 26)});
        expected.push_back(static_cast<std::uint8_t>('A' + i % 26));
      }
      tokens.insert(tokens.end(), body.begin(), body.end());
      expected.insert(expected.end(), text.begin(), text.end());
      Bytes stream = ImplodeStream(tokens, form, TreesFor(body, form));
      ASSERT_GT(stream.size(), kInputBufferSize + 200);
      auto d = Decode(Method::kExplode, stream, OptionsFor(form, expected.size()));
      ASSERT_EQ(d.rc, 0) << FormName(form) << ", " << k << " literals ahead";
      ASSERT_TRUE(d.output == expected) << FormName(form) << ", " << k << " literals ahead";
    }
  }
}

TEST(Explode, MatchesBeforeTheStartGiveZeroBytes) {
  for (const Form& form : AllForms()) {
    const unsigned m = form.min_match();
    // A match wholly before the start, a literal, a run from it, and a
    // match that begins 3 bytes before the start and runs on into the output.
    const unsigned produced = (m + 2) + 1 + m + 2;
    std::vector<Token> tokens = {{false, 0, m + 2, 10}, {true, 'x'}, {false, 0, m, 1},
                                 {true, 'a'}, {true, 'b'}, {false, 0, m + 5, produced + 3}};
    Bytes expected(m + 2, 0);
    expected.push_back('x');
    expected.insert(expected.end(), m, 'x');
    expected.push_back('a');
    expected.push_back('b');
    for (unsigned i = 0; i < m + 5; ++i) expected.push_back(i < 3 ? 0 : expected[i - 3]);
    auto d = Decode(Method::kExplode, ImplodeStream(tokens, form, TreesFor(tokens, form)),
                    OptionsFor(form, expected.size()));
    ASSERT_EQ(d.rc, 0) << FormName(form);
    EXPECT_TRUE(d.output == expected) << FormName(form);
  }
}

// Trees with codes of every length up to 16 bits, each symbol used again
// and again: codes too long for the first lookup, pairs of short literal
// codes, length code 63 with its extra bits, distances before the start.
TEST(Explode, EveryCodeLengthUpTo16BitsInEveryTree) {
  auto skewed = [](std::size_t symbols) {
    std::vector<std::uint32_t> frequencies(symbols);
    for (std::size_t i = 0; i < symbols; ++i) frequencies[i] = 1u << (31 - std::min<std::size_t>(i, 31));
    return test::CodeLengthsFor(frequencies, 16);
  };
  const Trees trees{skewed(256), skewed(64), skewed(64)};
  for (const auto* lengths : {&trees.literal, &trees.length, &trees.distance})
    ASSERT_EQ(*std::max_element(lengths->begin(), lengths->end()), 16);
  for (const Form& form : AllForms()) {
    std::vector<Token> tokens;
    Bytes expected;
    for (unsigned k = 0; k < 6000; ++k) {
      // Short literal codes come in runs, long ones and matches cycle
      // through every symbol.
      for (unsigned r = 0; r < k % 5; ++r) tokens.push_back({true, static_cast<std::uint8_t>(r)});
      tokens.push_back({true, static_cast<std::uint8_t>(k * 7)});
      const unsigned code = k % 64;
      const unsigned length = form.min_match() + code + (code == 63 ? (k / 64) % 256 : 0);
      tokens.push_back({false, 0, length, 1 + (k * 2731) % form.window()});
    }
    for (const Token& t : tokens) {
      if (t.literal) {
        expected.push_back(t.byte);
        continue;
      }
      for (unsigned i = 0; i < t.length; ++i)
        expected.push_back(expected.size() >= t.distance ? expected[expected.size() - t.distance] : 0);
    }
    auto d = Decode(Method::kExplode, ImplodeStream(tokens, form, trees), OptionsFor(form, expected.size()));
    ASSERT_EQ(d.rc, 0) << FormName(form);
    EXPECT_TRUE(d.output == expected) << FormName(form);
  }
}

// Mostly long matches at a few distances: length code 63, with its 8 extra
// bits, gets one of the shortest codes, so that a whole match with every
// extra value fits one lookup.
TEST(Explode, LongMatchesWithShortCodes) {
  std::uint32_t seed = 1;
  auto noise = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<std::uint8_t>(seed >> 24);
  };
  Bytes data;
  for (int i = 0; i < 200; ++i) data.push_back(noise());
  for (unsigned k = 0; data.size() < 150000; ++k) {
    const std::size_t distance = 1 + (k * 37) % 200;
    const unsigned length = 60 + (k * 53) % 262;
    for (unsigned i = 0; i < length; ++i) data.push_back(data[data.size() - distance]);
    data.push_back(noise());
  }
  for (const Form& form : AllForms()) {
    const auto tokens = Tokenize(data, form);
    std::vector<bool> extra_seen(256);
    for (const Token& t : tokens)
      if (!t.literal && t.length >= form.min_match() + 63) extra_seen[t.length - form.min_match() - 63] = true;
    ASSERT_EQ(std::count(extra_seen.begin(), extra_seen.end(), true), 256) << FormName(form);
    auto d = Decode(Method::kExplode, ImplodeStream(tokens, form, TreesFor(tokens, form)), OptionsFor(form, data.size()));
    ASSERT_EQ(d.rc, 0) << FormName(form);
    EXPECT_TRUE(d.output == data) << FormName(form);
  }
}

// Decoding stops at the size even where the stream goes on, at every place
// inside a run of literals (two of them a lookup with the literal tree's
// short codes).
TEST(Explode, StopsAtTheSizeWhereTheStreamGoesOn) {
  std::vector<Token> tokens;
  Bytes data;
  for (unsigned i = 0; i < 3000; ++i) {
    const std::uint8_t byte = (i * 7 % 5) < 3 ? 'a' : 'b';
    tokens.push_back({true, byte});
    data.push_back(byte);
  }
  for (const Form& form : AllForms()) {
    const Bytes stream = ImplodeStream(tokens, form, TreesFor(tokens, form));
    for (std::size_t size = 2000; size < 2016; ++size) {
      auto d = Decode(Method::kExplode, stream, OptionsFor(form, size));
      ASSERT_EQ(d.rc, 0) << FormName(form) << ", " << size;
      EXPECT_TRUE(d.output == Bytes(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(size)))
          << FormName(form) << ", " << size;
    }
  }
}

// Above 200000 compressed bytes the distance lookup is 8 bits wide; the
// stream decodes the same either way.
TEST(Explode, CompressedSizeJustAbove200000) {
  // Noise takes 9 bits a byte as raw literals; a stretch repeated at the
  // end adds matches.
  Bytes data(177900);
  std::uint32_t state = 99;
  for (auto& b : data) {
    state = state * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(state >> 24);
  }
  data.insert(data.end(), data.end() - 3000, data.end() - 2000);
  const Form form{false, true};
  Bytes stream = Implode(data, form);
  // Above 200000, and within the 49 input buffers that a compressed size of
  // 200000 lets the decoder read.
  ASSERT_GT(stream.size(), 200000u);
  ASSERT_LE(stream.size(), 49 * kInputBufferSize);
  DecodeOptions options = OptionsFor(form, data.size());
  auto wide = Decode(Method::kExplode, stream, options);
  ASSERT_EQ(wide.rc, 0);
  EXPECT_TRUE(wide.output == data);
  options.compressed_size = 200000;  // the same bytes read with the 7-bit lookup
  auto narrow = Decode(Method::kExplode, stream, options);
  ASSERT_EQ(narrow.rc, 0);
  EXPECT_TRUE(narrow.output == data);
}

struct TreeCase {
  const char* name;
  std::uint16_t flags;
  Bytes head;  // the tree descriptions
};

TEST(Explode, MalformedTreeDescriptions) {
  auto tree = [](std::vector<std::pair<unsigned, unsigned>> runs) {  // (count, length)
    Bytes b = {static_cast<std::uint8_t>(runs.size() - 1)};
    for (auto [count, length] : runs) b.push_back(static_cast<std::uint8_t>((count - 1) << 4 | (length - 1)));
    return b;
  };
  auto join = [](Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const Bytes good = tree({{16, 6}, {16, 6}, {16, 6}, {16, 6}});  // 64 codes of 6 bits
  const Bytes too_many = tree({{16, 6}, {16, 6}, {16, 6}, {16, 6}, {1, 6}});
  const Bytes too_few = tree({{16, 6}, {16, 6}, {16, 6}, {15, 6}});
  const Bytes incomplete = tree({{16, 7}, {16, 7}, {16, 7}, {16, 7}});
  const Bytes over_subscribed = tree({{16, 5}, {16, 5}, {16, 5}, {16, 5}});
  Bytes literal_good;
  for (int i = 0; i < 16; ++i) literal_good.push_back(0xF7);  // 16 codes of 8 bits, 16 times
  literal_good.insert(literal_good.begin(), 15);
  Bytes literal_short = literal_good;
  literal_short.back() = 0xE7;  // one code missing

  const std::vector<TreeCase> cases = {
      {"length tree with too many lengths", 0, join(too_many, good)},
      {"length tree with too few lengths", 0, join(too_few, good)},
      {"incomplete distance tree", 0, join(good, incomplete)},
      {"over-subscribed distance tree", 0, join(good, over_subscribed)},
      {"literal tree with too few lengths", kLiteralTree, join(join(literal_short, good), good)},
  };
  for (const TreeCase& c : cases) {
    DecodeOptions o;
    o.flags = c.flags;
    o.uncompressed_size = 10;
    EXPECT_EQ(Decode(Method::kExplode, join(c.head, Bytes(64, 0xFF)), o).rc, kMalformed) << c.name;
  }
  // The well-formed trees with the same bits after them decode.
  DecodeOptions o;
  o.uncompressed_size = 10;
  EXPECT_EQ(Decode(Method::kExplode, join(join(good, good), Bytes(64, 0xFF)), o).rc, kOk);
  o.flags = kLiteralTree;
  EXPECT_EQ(Decode(Method::kExplode, join(join(literal_good, good), join(good, Bytes(64, 0xFF))), o).rc, kOk);
}

TEST(Explode, InputEndingBeforeTheSizeFails) {
  const Form form{true, false};
  const Bytes data = test::SampleText(20000, 59);
  const Bytes full = Implode(data, form);
  for (std::size_t cut : {0ul, 1ul, 50ul, full.size() / 2, full.size() - 1}) {
    Bytes part(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut));
    // Where the archive file ends with the data, the input runs out.
    DecodeOptions options = OptionsFor(form, data.size());
    options.trailer.clear();
    auto rc = Decode(Method::kExplode, part, options).rc;
    EXPECT_TRUE(rc == kCannotRead || rc == kMalformed) << "cut at " << cut << " rc " << rc;
    // Where other bytes follow, up to 2 of them may be decoded as data:
    // then the output is wrong, which the CRC check finds.
    auto d = Decode(Method::kExplode, part, OptionsFor(form, data.size()));
    EXPECT_TRUE(d.rc == kCannotRead || d.rc == kMalformed || d.output != data) << "cut at " << cut;
  }
  // A size that was never known is not reached either.
  DecodeOptions unknown = OptionsFor(form, 0);
  unknown.uncompressed_size = kUnknownSize;
  EXPECT_EQ(Decode(Method::kExplode, full, unknown).rc, kCannotRead);
}

TEST(Explode, FailedWritesGiveMinusTwo) {
  const Form form{true, true};
  const Bytes data = test::SampleText(50000, 61);
  DecodeOptions o = OptionsFor(form, data.size());
  o.fail_writes = true;
  EXPECT_EQ(Decode(Method::kExplode, Implode(data, form), o).rc, kCannotWrite);
}

}  // namespace
}  // namespace qv::archive
