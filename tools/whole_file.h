// Whole files read and written at once by qvtool's export and pack
// --from-utf8; failures are ToolErrors naming the file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace qv::tools {

std::string ReadWholeFile(const std::filesystem::path& path);
// Creates or replaces the file (and the folders on its way).
void WriteWholeFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
void WriteWholeFile(const std::filesystem::path& path, std::string_view text);

}  // namespace qv::tools
