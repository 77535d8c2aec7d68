#include "export_checks.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tool_runner.h"

namespace qv::test {

std::string Which(const std::string& program) {
  const auto found = Run("/bin/sh", {"-c", "command -v " + program});
  std::string path = found.out;
  while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
  return found.exit_status == 0 ? path : "";
}

void ExpectEpubcheckPasses(const std::string& book) {
  const char* jar = "/usr/share/java/epubcheck.jar";
  if (Which("java").empty() || !std::filesystem::exists(jar)) GTEST_SKIP() << "epubcheck (and Java) not installed";
  const auto check = Run("java", {"-jar", jar, book});
  EXPECT_EQ(check.exit_status, 0) << check.out << check.err;
  EXPECT_NE(check.out.find("No errors or warnings detected"), std::string::npos) << check.out;
}

}  // namespace qv::test
