// Test and pipe. A member that the plan refuses only for its name (it would
// leave the target folder, say) is still decoded: neither writes a file.
#include "qvtool/commands/member_streams.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace qv::tools {
namespace {

class NullSink final : public host_zip::OutputSink {
 public:
  bool Write(std::span<const std::uint8_t>) override { return true; }
};

class StandardOutputSink final : public host_zip::OutputSink {
 public:
  bool Write(std::span<const std::uint8_t> bytes) override {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t put = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        error_number = put < 0 ? errno : ENOSPC;
        return false;
      }
      done += static_cast<std::size_t>(put);
    }
    return true;
  }
};

// Why the member's data cannot be read at all (its headers), or "".
std::string HeaderProblem(const host_zip::Member& m) {
  if (!m.damage().empty()) return std::string(m.damage());
  if (m.overlapping) return "its data overlaps another member's or the directory (overlapped components: a zip bomb?)";
  return {};
}

}  // namespace

long StreamMembers(const StreamRequest& request, const host_zip::Archive& archive, platform::File& archive_file,
                   const host_zip::Plan& plan, const host_zip::PasswordSource& password) {
  const bool test = request.use == StreamUse::kTest;
  if (test && !request.quiet) std::printf("Archive:  %s\n", request.archive_name.c_str());
  NullSink nothing;
  StandardOutputSink standard_output;
  host_zip::OutputSink& sink = test ? static_cast<host_zip::OutputSink&>(nothing) : standard_output;
  long failed = 0;
  for (const host_zip::PlannedMember& item : plan.items) {
    const host_zip::Member& m = archive.members[item.member];
    const std::string name = std::string(item.shown()) + (m.is_folder() && !item.shown().ends_with('/') ? "/" : "");
    std::string problem = HeaderProblem(m);
    if (problem.empty() && !m.is_folder()) {
      const host_zip::DecodeResult decoded = host_zip::DecodeMember(m, archive_file, sink, password, {.threads = request.threads});
      if (!decoded.ok()) {
        problem = decoded.status == host_zip::DecodeStatus::kWriteFailed ? "cannot write to standard output"
                                                                         : host_zip::DecodeStatusWords(decoded);
      }
    } else if (problem.empty() && !test) {
      continue;  // a folder has no bytes to show
    }
    if (!problem.empty()) ++failed;
    if (test) {
      if (!request.quiet || !problem.empty())
        std::printf("    testing: %-22s %s\n", name.c_str(), problem.empty() ? "OK" : problem.c_str());
    } else if (!problem.empty()) {
      std::fprintf(stderr, "qvtool: %s: %s\n", name.c_str(), problem.c_str());
    }
  }
  if (test) {
    if (failed == 0 && !request.archive_damaged) {
      std::printf("No errors detected in compressed data of %s.\n", request.archive_name.c_str());
    } else {
      std::printf("At least one error was detected in %s.\n", request.archive_name.c_str());
    }
  }
  std::fflush(stdout);
  return failed;
}

}  // namespace qv::tools
