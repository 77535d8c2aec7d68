// The SHA-256 of a whole file, read as it stands now (through links).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>

namespace qv::tools {

using Sha256 = std::array<std::uint8_t, 32>;

// Throws ToolError naming `path` when it cannot be opened or read.
Sha256 Sha256OfFile(const std::filesystem::path& path);

}  // namespace qv::tools
