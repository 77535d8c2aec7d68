// Fuzz target: extraction of every member of an archive made of arbitrary
// bytes into a scratch folder, which is emptied again afterwards. Beyond
// the sanitizers' findings, a file or folder appearing anywhere but below
// the target is a crash: no stored name may leave it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "archive/archive.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/zip_builder.h"

namespace {

void Report(std::int32_t, qv::archive::ExtractReport&) {}

// True when the scratch folder holds only the input, the target and an
// empty drive C:.
bool NothingEscaped(const std::filesystem::path& scratch) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(scratch, ec)) {
    const auto name = entry.path().filename();
    if (name != "in.zip" && name != "out" && name != "c") return false;
  }
  return std::filesystem::is_empty(scratch / "c", ec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The extraction runs inside the scratch folder; the working directory
  // comes back after each input, for the corpus paths.
  static const qv::test::ScratchDir scratch(qv::test::ScratchDir::Enter::kNo);
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(scratch.path());
  using namespace qv::archive;
  qv::test::WriteFileBytes("in.zip", std::vector<std::uint8_t>(data, data + size));
  SetContinueAfterFailure(true);
  // Any result will do; what is checked is that nothing lands outside.
  (void)ExtractFromArchiveWith("in.zip", "out", "", &Report, nullptr);
  SetFlatExtraction(true);
  (void)ExtractFromArchiveWith("in.zip", "out", "*.*", &Report, nullptr);
  ResetArchiveReader();
  if (!NothingEscaped(scratch.path())) std::abort();
  std::error_code ec;
  std::filesystem::remove_all(scratch.path() / "out", ec);
  std::filesystem::current_path(previous);
  return 0;
}
