// Fuzz target: qvtool's extraction with four workers (fuzz/host_zip_run.h):
// the ordered pool, its barriers and the pipelined writer of members of
// 1 MiB or more (every member up to 2 MiB is written). scripts/run-fuzz
// runs it under ThreadSanitizer as well.
#include "fuzz/host_zip_run.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qv::fuzz::ExtractWithQvtool(data, size, 4, std::uint64_t{2} << 20);
  return 0;
}
