// The real tools the export's tests check its output with, found where they
// are installed.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tool_runner.h"

namespace qv::test {

// The path of `program` on PATH; empty when there is none.
std::string Which(const std::string& program);

// Headless `chromium` with a profile of its own in `profile` (a download
// goes below it, not into the user's folder), its virtual time long enough
// for a page, its font and its frames to load, then `switches` (what to do
// with which page: "--dump-dom", URL, say).
RunResult RunHeadlessChromium(const std::string& chromium, const std::filesystem::path& profile,
                              const std::vector<std::string>& switches);

// epubcheck finds neither an error nor a warning in `book`; the test is
// skipped, saying so, where epubcheck or Java is not installed.
void ExpectEpubcheckPasses(const std::string& book);

}  // namespace qv::test
