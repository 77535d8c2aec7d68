// One sentence per result code of the archive reader.
#include "qvtool/shared/result_words.h"

#include "archive/archive.h"

namespace qv::tools {

// The words depend on the code alone, but for an unsupported compression method, where `method` is
// read too. The number is added at the end for every code.
std::string ResultWords(std::int32_t code, std::uint16_t method) {
  std::string words;
  switch (code) {
    case archive::kCrcMismatch: words = "CRC mismatch: the extracted data is damaged"; break;
    case archive::kCannotWrite:
      words = "cannot create or write the output file (or its name leaves the target folder)";
      break;
    case archive::kCannotRead: words = "the archive cannot be read there or ends early"; break;
    case archive::kMalformed: words = "damaged local header or compressed data"; break;
    // Method 14 is told by its number alone; one below 9 also gets its name in brackets. The test
    // keeps the index within the names.
    case archive::kUnsupportedMethod:
      // The readers' table names methods 0 to 8 ("skipped" for 9 is no name).
      words = "compression method " + std::to_string(method) +
              (method < 9 ? std::string(" (") + archive::MethodNames[method] + ")" : std::string()) +
              " is not supported";
      break;
    case archive::kEncrypted: words = "the member is encrypted"; break;
    case archive::kEndRecordTooEarly: words = "the end record lies too near the start of the file"; break;
    // RequireDirectory takes this code for a directory that could be walked and does not throw on
    // it.
    case archive::kNoMoreEntries: words = "no central directory entry"; break;
    case archive::kNoDirectory: words = "no central directory found (not a whole ZIP archive)"; break;
    case archive::kNotAnArchive: words = "not a ZIP archive"; break;
    case archive::kAbandoned:
      words = "the archive data cannot be read there or is damaged (unreadable, cut short or malformed)";
      break;
    case archive::kEmptyArgument: words = "empty archive name or target folder"; break;
    // A code without a case of its own can still be told by the number in the brackets.
    default: words = "failed"; break;
  }
  return words + " (" + std::to_string(code) + ")";
}

}  // namespace qv::tools
