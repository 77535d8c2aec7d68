// The real tools the export's tests check its output with, found where they
// are installed.
#pragma once

#include <string>

namespace qv::test {

// The path of `program` on PATH; empty when there is none.
std::string Which(const std::string& program);

// epubcheck finds neither an error nor a warning in `book`; the test is
// skipped, saying so, where epubcheck or Java is not installed.
void ExpectEpubcheckPasses(const std::string& book);

}  // namespace qv::test
