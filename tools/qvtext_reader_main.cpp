// qvtool-qvtext-reader: `qvtool extract --reader=qvtext`, run by qvtool.
// The text reader's archive reader (name capacity 79) defines the same
// names as the graphical reader's, which qvtool links, so it lives in a
// program of its own beside qvtool. Arguments, as qvtool passes them:
//   [-j] [-n] [-q] -d DIR -- ARCHIVE [PATTERN]
#include <cstdio>
#include <string>
#include <string_view>

#include "tools/reader_extract.h"
#include "tools/tool_error.h"

int main(int argc, char** argv) {
  using namespace qv::tools;
  ReaderExtractRequest request;
  int i = 1;
  for (; i < argc && std::string_view(argv[i]) != "--"; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "-j") {
      request.flat = true;
    } else if (arg == "-n") {
      request.never_overwrite = true;
    } else if (arg == "-q") {
      request.quiet = true;
    } else if (arg == "-d" && i + 1 < argc) {
      request.dir = argv[++i];
    } else {
      std::fprintf(stderr, "qvtool-qvtext-reader: run by qvtool extract --reader=qvtext\n");
      return kExitUsage;
    }
  }
  if (i + 1 >= argc || argc - i > 3) {
    std::fprintf(stderr, "qvtool-qvtext-reader: run by qvtool extract --reader=qvtext\n");
    return kExitUsage;
  }
  request.archive = argv[i + 1];
  if (i + 2 < argc) request.pattern = argv[i + 2];
  try {
    return RunReaderExtract(request);
  } catch (const ToolError& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "qvtool: %s\n", e.what());
    return kExitFailure;
  }
}
