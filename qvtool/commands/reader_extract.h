// qvtool extract --reader=kernel|qvtext: extraction exactly as a reader
// does it, through that reader's build of the archive reader. The functions
// below are compiled from reader_extract.cpp once for each build (see
// archive/build.h), in a namespace of the same name: cap259, the graphical
// reader's (name capacity 259), and cap79, the text reader's (79).
#pragma once

#include <string>

#include "qvtool/shared/archive_input.h"

namespace qv::tools {

struct ReaderExtractRequest {
  std::string archive;
  std::string dir = ".";
  std::string pattern;  // one member pattern by the reader's rules ('/' or '\' between folders)
  bool flat = false;
  bool never_overwrite = false;
  bool quiet = false;
};

namespace cap259 {
// The exit status: 0 when every matching member was extracted or skipped.
int RunReaderExtract(const ReaderExtractRequest& request);
}  // namespace cap259

// The same through the text reader's build.
namespace cap79 {
int RunReaderExtract(const ReaderExtractRequest& request);
}  // namespace cap79

}  // namespace qv::tools
