// CRC-32 four ways: slicing-by-16 tables anywhere, carry-less
// multiplication folding on x86 CPUs that have PCLMULQDQ and SSE4.1, the
// same folding on 256-bit registers where VPCLMULQDQ and AVX2 are there too,
// and on 512-bit registers where AVX-512 (F, BW, VL) is, picked once at run
// time. The default build assumes none of these
// instruction sets: the folding functions alone are compiled for them,
// through target attributes.
#include "archive/crc32.h"

#include <array>
#include <cstring>

#include "archive/little_endian.h"

#if defined(__x86_64__) || defined(__i386__)
#define QV_CRC32_FOLDING 1
#include <immintrin.h>
#endif

namespace qv::archive::inline QV_ARCHIVE_BUILD {
namespace {

constexpr std::uint32_t kReflectedPolynomial = 0xEDB88320u;

// kTables[0] is the standard byte table; kTables[k][b] is the CRC of byte b
// followed by k zero bytes, so sixteen bytes can be taken in one step.
using SliceTables = std::array<std::array<std::uint32_t, 256>, 16>;
constexpr SliceTables MakeTables() {
  SliceTables t{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? kReflectedPolynomial ^ (c >> 1) : c >> 1;
    t[0][i] = c;
  }
  for (std::size_t k = 1; k < 16; ++k)
    for (std::size_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFFu];
  return t;
}
constexpr SliceTables kTables = MakeTables();

}  // namespace

std::uint32_t Crc32UpdateTables(std::uint32_t crc, const std::uint8_t* data, std::size_t size) {
  while (size >= 16) {
    std::uint64_t a = LoadLittle64(data) ^ crc;
    std::uint64_t b = LoadLittle64(data + 8);
    crc = kTables[15][a & 0xFF] ^ kTables[14][(a >> 8) & 0xFF] ^ kTables[13][(a >> 16) & 0xFF] ^
          kTables[12][(a >> 24) & 0xFF] ^ kTables[11][(a >> 32) & 0xFF] ^ kTables[10][(a >> 40) & 0xFF] ^
          kTables[9][(a >> 48) & 0xFF] ^ kTables[8][a >> 56] ^ kTables[7][b & 0xFF] ^ kTables[6][(b >> 8) & 0xFF] ^
          kTables[5][(b >> 16) & 0xFF] ^ kTables[4][(b >> 24) & 0xFF] ^ kTables[3][(b >> 32) & 0xFF] ^
          kTables[2][(b >> 40) & 0xFF] ^ kTables[1][(b >> 48) & 0xFF] ^ kTables[0][b >> 56];
    data += 16;
    size -= 16;
  }
  while (size-- > 0) crc = kTables[0][(crc ^ *data++) & 0xFFu] ^ (crc >> 8);
  return crc;
}

#ifdef QV_CRC32_FOLDING
namespace {

// The folding constants, derived as in Gopal et al., "Fast CRC Computation
// for Generic Polynomials Using PCLMULQDQ Instruction" (Intel, 2009), for the
// bit-reflected CRC: moving a 64-bit half n bits further along the message
// multiplies it by x^n mod P; reflected products land one bit low, hence the
// final shift by one.
constexpr std::uint64_t kPolynomial = 0x104C11DB7u;  // P(x), x^32 included

constexpr std::uint64_t Reflect(std::uint64_t v, unsigned bits) {
  std::uint64_t r = 0;
  for (unsigned i = 0; i < bits; ++i) r |= ((v >> i) & 1u) << (bits - 1 - i);
  return r;
}
constexpr std::uint64_t XPowerModP(unsigned n) {
  std::uint64_t r = 1;
  for (unsigned i = 0; i < n; ++i) {
    r <<= 1;
    if (r & (std::uint64_t{1} << 32)) r ^= kPolynomial;
  }
  return r;
}
constexpr std::uint64_t FoldConstant(unsigned n) { return Reflect(XPowerModP(n), 32) << 1; }
// floor(x^64 / P(x)), the Barrett constant of the last reduction, by long
// division, bringing in the dividend's bits from x^64 down to x^0.
constexpr std::uint64_t BarrettQuotient() {
  std::uint64_t q = 0;
  std::uint64_t rest = 0;
  for (int i = 64; i >= 0; --i) {
    rest = (rest << 1) | (i == 64 ? 1u : 0u);
    if (rest & (std::uint64_t{1} << 32)) {
      rest ^= kPolynomial;
      q |= std::uint64_t{1} << i;
    }
  }
  return q;
}

constexpr std::uint64_t kFold4096Low = FoldConstant(32 * 128 + 32);  // eight lanes of 512 bits
constexpr std::uint64_t kFold4096High = FoldConstant(32 * 128 - 32);
constexpr std::uint64_t kFold2048Low = FoldConstant(16 * 128 + 32);  // four lanes of 512 bits
constexpr std::uint64_t kFold2048High = FoldConstant(16 * 128 - 32);
constexpr std::uint64_t kFold1024Low = FoldConstant(8 * 128 + 32);  // four lanes of 256 bits
constexpr std::uint64_t kFold1024High = FoldConstant(8 * 128 - 32);
constexpr std::uint64_t kFold256Low = FoldConstant(2 * 128 + 32);    // one lane of 256 bits
constexpr std::uint64_t kFold256High = FoldConstant(2 * 128 - 32);
constexpr std::uint64_t kFold512Low = FoldConstant(4 * 128 + 32);   // four lanes of 128 bits
constexpr std::uint64_t kFold512High = FoldConstant(4 * 128 - 32);
constexpr std::uint64_t kFold128Low = FoldConstant(128 + 32);       // one lane
constexpr std::uint64_t kFold128High = FoldConstant(128 - 32);
constexpr std::uint64_t kFold64 = FoldConstant(64);
constexpr std::uint64_t kBarrettMu = Reflect(BarrettQuotient(), 33);
constexpr std::uint64_t kBarrettPoly = Reflect(kPolynomial, 33);
// The values the paper and every implementation of it publish.
static_assert(kFold512Low == 0x154442bd4u && kFold512High == 0x1c6e41596u);
static_assert(kFold128Low == 0x1751997d0u && kFold128High == 0x0ccaa009eu);
static_assert(kFold64 == 0x163cd6124u && kBarrettMu == 0x1f7011641u && kBarrettPoly == 0x1db710641u);

#define QV_FOLDING_TARGET __attribute__((target("pclmul,sse4.1")))

// x·(k_low, k_high) folded onto `next`: the low half times k_low plus the
// high half times k_high, both carried 128 bits forward.
QV_FOLDING_TARGET inline __m128i Fold(__m128i x, __m128i k, __m128i next) {
  __m128i low = _mm_clmulepi64_si128(x, k, 0x00);
  __m128i high = _mm_clmulepi64_si128(x, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

QV_FOLDING_TARGET inline __m128i Load128(const std::uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// The last step of both foldings: the remaining whole 16-byte blocks folded
// onto x, the 128 bits reduced to the CRC, and the last bytes by table.
QV_FOLDING_TARGET std::uint32_t FinishFolding(__m128i x, const std::uint8_t* data, std::size_t size) {
  const __m128i k128 = _mm_set_epi64x(static_cast<long long>(kFold128High), static_cast<long long>(kFold128Low));
  while (size >= 16) {
    x = Fold(x, k128, Load128(data));
    data += 16;
    size -= 16;
  }

  // 128 bits to 64: the low half times x^96 mod P onto the high half.
  const __m128i low32_mask = _mm_setr_epi32(-1, 0, -1, 0);
  x = _mm_xor_si128(_mm_srli_si128(x, 8), _mm_clmulepi64_si128(x, k128, 0x10));
  // 64 bits to 32 bits ahead of the remainder: the low word times x^64 mod P.
  const __m128i k64 = _mm_set_epi64x(0, static_cast<long long>(kFold64));
  x = _mm_xor_si128(_mm_srli_si128(x, 4), _mm_clmulepi64_si128(_mm_and_si128(x, low32_mask), k64, 0x00));
  // Barrett reduction modulo P: quotient estimate by mu, then subtract q·P.
  const __m128i barrett = _mm_set_epi64x(static_cast<long long>(kBarrettMu), static_cast<long long>(kBarrettPoly));
  __m128i q = _mm_clmulepi64_si128(_mm_and_si128(x, low32_mask), barrett, 0x10);
  q = _mm_clmulepi64_si128(_mm_and_si128(q, low32_mask), barrett, 0x00);
  const auto crc = static_cast<std::uint32_t>(_mm_extract_epi32(_mm_xor_si128(x, q), 1));

  return Crc32UpdateTables(crc, data, size);
}

#define QV_WIDE_FOLDING_TARGET __attribute__((target("vpclmulqdq,avx2,pclmul,sse4.1")))

// Fold on 256-bit registers: two 128-bit lanes at once.
QV_WIDE_FOLDING_TARGET inline __m256i Fold256(__m256i x, __m256i k, __m256i next) {
  __m256i low = _mm256_clmulepi64_epi128(x, k, 0x00);
  __m256i high = _mm256_clmulepi64_epi128(x, k, 0x11);
  return _mm256_xor_si256(_mm256_xor_si256(low, high), next);
}

QV_WIDE_FOLDING_TARGET inline __m256i Load256(const std::uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

QV_WIDE_FOLDING_TARGET inline __m256i FoldConstants256(std::uint64_t low, std::uint64_t high) {
  return _mm256_set_epi64x(static_cast<long long>(high), static_cast<long long>(low), static_cast<long long>(high),
                           static_cast<long long>(low));
}

#define QV_FOLDING512_TARGET \
  __attribute__((target("vpclmulqdq,avx512f,avx512bw,avx512vl,avx2,pclmul,sse4.1")))

// Fold on 512-bit registers: four 128-bit lanes at once, the three terms
// added by one ternary logic operation (0x96: a ^ b ^ c).
QV_FOLDING512_TARGET inline __m512i Fold512(__m512i x, __m512i k, __m512i next) {
  const __m512i low = _mm512_clmulepi64_epi128(x, k, 0x00);
  const __m512i high = _mm512_clmulepi64_epi128(x, k, 0x11);
  return _mm512_ternarylogic_epi64(low, high, next, 0x96);
}

QV_FOLDING512_TARGET inline __m512i Load512(const std::uint8_t* p) { return _mm512_loadu_si512(p); }

QV_FOLDING512_TARGET inline __m512i FoldConstants512(std::uint64_t low, std::uint64_t high) {
  const auto h = static_cast<long long>(high);
  const auto l = static_cast<long long>(low);
  return _mm512_set_epi64(h, l, h, l, h, l, h, l);
}

}  // namespace

bool Crc32FoldingAvailable() {
  static const bool available = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  return available;
}

bool Crc32WideFoldingAvailable() {
  static const bool available = Crc32FoldingAvailable() && __builtin_cpu_supports("vpclmulqdq") &&
                                __builtin_cpu_supports("avx2");
  return available;
}

bool Crc32Folding512Available() {
  static const bool available = Crc32WideFoldingAvailable() && __builtin_cpu_supports("avx512f") &&
                                __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
  return available;
}

QV_FOLDING512_TARGET std::uint32_t Crc32UpdateFolding512(std::uint32_t crc, const std::uint8_t* data,
                                                         std::size_t size) {
  if (size < 512) return Crc32UpdateWideFolding(crc, data, size);

  // Eight lanes of 512 bits where there is room for them (the running CRC
  // added to the first four bytes), four otherwise: eight chains of
  // multiplications keep the multiplier busy while each waits on its last.
  __m512i z0 = _mm512_xor_si512(Load512(data), _mm512_zextsi128_si512(_mm_cvtsi32_si128(static_cast<int>(crc))));
  __m512i z1 = Load512(data + 64);
  __m512i z2 = Load512(data + 128);
  __m512i z3 = Load512(data + 192);
  data += 256;
  size -= 256;

  const __m512i k2048 = FoldConstants512(kFold2048Low, kFold2048High);
  if (size >= 512) {
    __m512i z4 = Load512(data);
    __m512i z5 = Load512(data + 64);
    __m512i z6 = Load512(data + 128);
    __m512i z7 = Load512(data + 192);
    data += 256;
    size -= 256;
    const __m512i k4096 = FoldConstants512(kFold4096Low, kFold4096High);
    while (size >= 512) {
      z0 = Fold512(z0, k4096, Load512(data));
      z1 = Fold512(z1, k4096, Load512(data + 64));
      z2 = Fold512(z2, k4096, Load512(data + 128));
      z3 = Fold512(z3, k4096, Load512(data + 192));
      z4 = Fold512(z4, k4096, Load512(data + 256));
      z5 = Fold512(z5, k4096, Load512(data + 320));
      z6 = Fold512(z6, k4096, Load512(data + 384));
      z7 = Fold512(z7, k4096, Load512(data + 448));
      data += 512;
      size -= 512;
    }
    z0 = Fold512(z0, k2048, z4);
    z1 = Fold512(z1, k2048, z5);
    z2 = Fold512(z2, k2048, z6);
    z3 = Fold512(z3, k2048, z7);
  }
  while (size >= 256) {
    z0 = Fold512(z0, k2048, Load512(data));
    z1 = Fold512(z1, k2048, Load512(data + 64));
    z2 = Fold512(z2, k2048, Load512(data + 128));
    z3 = Fold512(z3, k2048, Load512(data + 192));
    data += 256;
    size -= 256;
  }

  // The four lanes into one, the remaining whole 64-byte blocks, then the
  // two halves of the register into 256 bits, and those into 128.
  const __m512i k512 = FoldConstants512(kFold512Low, kFold512High);
  __m512i z = Fold512(z0, k512, z1);
  z = Fold512(z, k512, z2);
  z = Fold512(z, k512, z3);
  while (size >= 64) {
    z = Fold512(z, k512, Load512(data));
    data += 64;
    size -= 64;
  }
  const __m256i k256 = FoldConstants256(kFold256Low, kFold256High);
  // (Extracted under a full mask: the plain casts leave GCC warning of
  // undefined lanes.)
  const __m256i zero = _mm256_setzero_si256();
  const __m256i y = Fold256(_mm512_mask_extracti64x4_epi64(zero, 0xF, z, 0), k256,
                            _mm512_mask_extracti64x4_epi64(zero, 0xF, z, 1));
  const __m128i k128 = _mm_set_epi64x(static_cast<long long>(kFold128High), static_cast<long long>(kFold128Low));
  const __m128i x = Fold(_mm256_castsi256_si128(y), k128, _mm256_extracti128_si256(y, 1));
  return FinishFolding(x, data, size);
}

QV_WIDE_FOLDING_TARGET std::uint32_t Crc32UpdateWideFolding(std::uint32_t crc, const std::uint8_t* data,
                                                            std::size_t size) {
  if (size < 256) return Crc32UpdateFolding(crc, data, size);

  // Four lanes of 256 bits, the running CRC added to the first four bytes.
  __m256i y0 = _mm256_xor_si256(Load256(data), _mm256_set_epi32(0, 0, 0, 0, 0, 0, 0, static_cast<int>(crc)));
  __m256i y1 = Load256(data + 32);
  __m256i y2 = Load256(data + 64);
  __m256i y3 = Load256(data + 96);
  data += 128;
  size -= 128;

  const __m256i k1024 = FoldConstants256(kFold1024Low, kFold1024High);
  while (size >= 128) {
    y0 = Fold256(y0, k1024, Load256(data));
    y1 = Fold256(y1, k1024, Load256(data + 32));
    y2 = Fold256(y2, k1024, Load256(data + 64));
    y3 = Fold256(y3, k1024, Load256(data + 96));
    data += 128;
    size -= 128;
  }

  // The four lanes into one, the remaining whole 32-byte blocks, then the
  // two halves of the register into 128 bits.
  const __m256i k256 = FoldConstants256(kFold256Low, kFold256High);
  __m256i y = Fold256(y0, k256, y1);
  y = Fold256(y, k256, y2);
  y = Fold256(y, k256, y3);
  while (size >= 32) {
    y = Fold256(y, k256, Load256(data));
    data += 32;
    size -= 32;
  }
  const __m128i k128 = _mm_set_epi64x(static_cast<long long>(kFold128High), static_cast<long long>(kFold128Low));
  const __m128i x = Fold(_mm256_castsi256_si128(y), k128, _mm256_extracti128_si256(y, 1));
  return FinishFolding(x, data, size);
}

QV_FOLDING_TARGET std::uint32_t Crc32UpdateFolding(std::uint32_t crc, const std::uint8_t* data, std::size_t size) {
  if (size < 64) return Crc32UpdateTables(crc, data, size);

  // Four lanes of 128 bits, the running CRC added to the first four bytes.
  __m128i x0 = _mm_xor_si128(Load128(data), _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i x1 = Load128(data + 16);
  __m128i x2 = Load128(data + 32);
  __m128i x3 = Load128(data + 48);
  data += 64;
  size -= 64;

  const __m128i k512 = _mm_set_epi64x(static_cast<long long>(kFold512High), static_cast<long long>(kFold512Low));
  while (size >= 64) {
    x0 = Fold(x0, k512, Load128(data));
    x1 = Fold(x1, k512, Load128(data + 16));
    x2 = Fold(x2, k512, Load128(data + 32));
    x3 = Fold(x3, k512, Load128(data + 48));
    data += 64;
    size -= 64;
  }

  // The four lanes into one, then the remaining whole 16-byte blocks.
  const __m128i k128 = _mm_set_epi64x(static_cast<long long>(kFold128High), static_cast<long long>(kFold128Low));
  __m128i x = Fold(x0, k128, x1);
  x = Fold(x, k128, x2);
  x = Fold(x, k128, x3);
  return FinishFolding(x, data, size);
}

std::uint32_t Crc32Update(std::uint32_t crc, const std::uint8_t* data, std::size_t size) {
  if (Crc32Folding512Available()) return Crc32UpdateFolding512(crc, data, size);
  if (Crc32WideFoldingAvailable()) return Crc32UpdateWideFolding(crc, data, size);
  return Crc32FoldingAvailable() ? Crc32UpdateFolding(crc, data, size) : Crc32UpdateTables(crc, data, size);
}

#else

bool Crc32FoldingAvailable() { return false; }
bool Crc32WideFoldingAvailable() { return false; }
bool Crc32Folding512Available() { return false; }
std::uint32_t Crc32UpdateFolding512(std::uint32_t crc, const std::uint8_t* data, std::size_t size) {
  return Crc32UpdateTables(crc, data, size);
}
std::uint32_t Crc32UpdateFolding(std::uint32_t crc, const std::uint8_t* data, std::size_t size) {
  return Crc32UpdateTables(crc, data, size);
}
std::uint32_t Crc32UpdateWideFolding(std::uint32_t crc, const std::uint8_t* data, std::size_t size) {
  return Crc32UpdateTables(crc, data, size);
}
std::uint32_t Crc32Update(std::uint32_t crc, const std::uint8_t* data, std::size_t size) {
  return Crc32UpdateTables(crc, data, size);
}

#endif

}  // namespace qv::archive
