// Running programs from the tools tests: the built qvtool and Info-ZIP's
// zip and unzip, each under a time limit, with its exit status and output
// caught.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qv::test {

struct RunResult {
  int exit_status = -1;  // -1: did not end normally
  std::string out;
  std::string err;
};

// Runs `program` with `args` in the current directory; drive C: of the
// child is `runtime_dir`/quenvora (through XDG_RUNTIME_DIR) when given.
RunResult Run(const std::string& program, const std::vector<std::string>& args,
              const std::filesystem::path& runtime_dir = {});
RunResult RunQvtool(const std::vector<std::string>& args, const std::filesystem::path& runtime_dir = {});

// Starts the built qvtool with `args` in the current directory, its output
// to /dev/null, SIGINT and SIGTERM at their default actions whatever this
// process has; its process id (-1 when it cannot start), for waitpid.
pid_t StartQvtool(const std::vector<std::string>& args);

std::string ZipPath();    // empty when Info-ZIP zip is not installed
std::string UnzipPath();  // empty when Info-ZIP unzip is not installed
std::string BsdtarPath();    // empty when bsdtar (libarchive-tools) is not installed
std::string SevenZipPath();  // empty when 7z (p7zip-full) is not installed

// The bytes `unzip -p archive member` writes (unzip must be present).
std::vector<std::uint8_t> UnzipMember(const std::filesystem::path& archive, const std::string& member);

}  // namespace qv::test
