// SHA-256 digests: of a whole file, read as it stands now (through links),
// or of bytes in memory; and a digest as the 64 hex digits people compare.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace qv::tools {

using Sha256 = std::array<std::uint8_t, 32>;

// Throws ToolError naming `path` when it cannot be opened or read.
Sha256 Sha256OfFile(const std::filesystem::path& path);
Sha256 Sha256Of(std::span<const std::uint8_t> bytes);
std::string Sha256Hex(const Sha256& digest);  // lower case

}  // namespace qv::tools
