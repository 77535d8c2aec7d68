// The ZIP CRC-32 (reflected polynomial 0xEDB88320), started at 0xFFFFFFFF
// and complemented at the end by the caller.
//
// Crc32Update picks, once, the fastest way this CPU offers: carry-less
// multiplication folding on 512-bit registers (VPCLMULQDQ with AVX-512), on
// 256-bit ones (VPCLMULQDQ with AVX2) or on 128-bit ones (PCLMULQDQ with
// SSE4.1) where present, else
// slicing-by-16 over the standard 256-entry table and fifteen derived ones. Every
// way gives the standard values; they are exposed so tests and benchmarks can
// hold them side by side.
#pragma once

#include <cstddef>
#include <cstdint>

#include "archive/build.h"

namespace qv::archive::inline QV_ARCHIVE_BUILD {

// Adds `size` bytes to a running (uncomplemented) CRC.
std::uint32_t Crc32Update(std::uint32_t crc, const std::uint8_t* data, std::size_t size);

// The portable way: sixteen table lookups per sixteen bytes.
std::uint32_t Crc32UpdateTables(std::uint32_t crc, const std::uint8_t* data, std::size_t size);

// True when this CPU has PCLMULQDQ and SSE4.1.
bool Crc32FoldingAvailable();
// The folding way; call only when Crc32FoldingAvailable().
std::uint32_t Crc32UpdateFolding(std::uint32_t crc, const std::uint8_t* data, std::size_t size);

// True when this CPU has VPCLMULQDQ and AVX2 besides.
bool Crc32WideFoldingAvailable();
// The folding way on 256-bit registers; call only when
// Crc32WideFoldingAvailable().
std::uint32_t Crc32UpdateWideFolding(std::uint32_t crc, const std::uint8_t* data, std::size_t size);

// True when this CPU has AVX-512 F, BW and VL besides.
bool Crc32Folding512Available();
// The folding way on 512-bit registers; call only when
// Crc32Folding512Available().
std::uint32_t Crc32UpdateFolding512(std::uint32_t crc, const std::uint8_t* data, std::size_t size);

}  // namespace qv::archive
