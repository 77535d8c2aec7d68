/*
 * Looks programs up through the shell and runs them on what export wrote, with every process
 * started through Run. An empty path from Which means the program is not there, and the epubcheck
 * helper skips on it instead of failing.
 */
#include "export_checks.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

namespace qv::test {

std::string Which(const std::string& program) {
  const auto found = Run("/bin/sh", {"-c", "command -v " + program});
  std::string path = found.out;
  while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
  // The exit status decides, so output from a failed lookup is never taken for a path.
  return found.exit_status == 0 ? path : "";
}

RunResult RunHeadlessChromium(const std::string& chromium, const std::filesystem::path& profile,
                              const std::vector<std::string>& switches) {
  const std::string home = std::filesystem::absolute(profile).string();
  // env reads the leading NAME=value as an assignment, so HOME changes for the browser alone.
  std::vector<std::string> args = {"HOME=" + home, chromium, "--headless=new", "--disable-gpu", "--disable-quic",
                                   "--no-first-run", "--disable-background-networking", "--disable-component-update",
                                   "--disable-sync", "--user-data-dir=" + home, "--virtual-time-budget=10000"};
  // Position 2 is just past HOME and the program, so chromium gets the switch, not env.
  if (::geteuid() == 0) args.insert(args.begin() + 2, "--no-sandbox");  // chromium will not start as root without it
  args.insert(args.end(), switches.begin(), switches.end());
  return Run("/usr/bin/env", args);
}

// GTEST_SKIP returns from this helper only; the calling test runs on after it.
void ExpectEpubcheckPasses(const std::string& book) {
  const char* jar = "/usr/share/java/epubcheck.jar";
  if (Which("java").empty() || !std::filesystem::exists(jar)) GTEST_SKIP() << "epubcheck (and Java) not installed";
  const auto check = Run("java", {"-jar", jar, book});
  EXPECT_EQ(check.exit_status, 0) << check.out << check.err;
  EXPECT_NE(check.out.find("No errors or warnings detected"), std::string::npos) << check.out;
}

}  // namespace qv::test
