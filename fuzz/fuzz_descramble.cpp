// Fuzz target: DescrambleDataFile on an arbitrary quenvora.dat. Beyond the
// sanitizers' findings, it is a crash when c:\quenvora.tmp is not the input
// XORed byte for byte with the key it chose: the ScrambleKey, or the one
// under which the input starts as a ZIP archive does.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "common/data_file.h"
#include "fuzz/reader_fuzz.h"
#include "platform/files.h"
#include "tests/support/zip_builder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const qv::fuzz::InFolder in_folder;
  std::vector<std::uint8_t> expected(data, data + size);
  qv::test::WriteFileBytes(qv::common::kDataFileName, expected);
  qv::common::DescrambleDataFile();
  const std::uint8_t key =
      qv::common::KeyFromArchiveStart(std::span(data, std::min<std::size_t>(size, 4))).value_or(qv::common::kScrambleKey);
  qv::common::XorBuffer(expected, key);
  const auto archive = qv::platform::HostPath(qv::common::kDataArchiveName);
  if (!archive.ok() || qv::test::ReadFileBytes(archive.value) != expected) std::abort();
  return 0;
}
