// Fuzz target: pack --from-utf8's reading of a UTF-8 source, and the way
// back. Any input is either refused (a ToolError naming the place) or turned
// into code page 437 bytes that the way back and forth again keeps as they are.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "qvtool/shared/tool_error.h"
#include "qvtool/pack/utf8_source.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const std::vector<std::uint8_t> cp437 = qv::tools::Utf8SourceToCp437(text, "fuzz");
    if (qv::tools::Utf8SourceToCp437(qv::tools::Cp437ToUtf8Source(cp437), "again") != cp437) std::abort();
  } catch (const qv::tools::ToolError&) {
  }
  return 0;
}
