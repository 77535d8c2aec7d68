// qvtool extract --reader=kernel|qvtext: extraction exactly as a reader
// does it, through the readers' archive reader (built with the name
// capacity of the program this is linked into: qvtool's 259, or 79 in
// qvtool-qvtext-reader).
#pragma once

#include <string>

namespace qv::tools {

struct ReaderExtractRequest {
  std::string archive;
  std::string dir = ".";
  std::string pattern;  // one member pattern by the reader's rules ('/' or '\' between folders)
  bool flat = false;
  bool never_overwrite = false;
  bool quiet = false;
};

// The exit status: 0 when every matching member was extracted or skipped.
int RunReaderExtract(const ReaderExtractRequest& request);

}  // namespace qv::tools
