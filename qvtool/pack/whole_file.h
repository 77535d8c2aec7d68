// Whole files read and written at once by pack --from-utf8, which writes
// only into a scratch folder of its own (qvtool/shared/scratch_folder.h), and
// read by export for the issue's own file that the web site offers; files for
// the user go through qvtool/shared/output_file.h. Failures are ToolErrors naming
// the file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace qv::tools {

std::string ReadWholeFile(const std::filesystem::path& path);
// Creates or replaces the file (and the folders on its way).
void WriteWholeFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

}  // namespace qv::tools
