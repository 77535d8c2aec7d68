// Fuzz target: qvtool's extraction on one thread (fuzz/host_zip_run.h), every
// member of at most 1 MiB written.
#include "fuzz/host_zip_run.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qv::fuzz::ExtractWithQvtool(data, size, 1, std::uint64_t{1} << 20);
  return 0;
}
