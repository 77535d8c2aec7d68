// What the end-to-end checks of qvtext share: the build's sample data file,
// child processes with
// deadlines, shell commands, and the sample texts as the screen shows them.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "qvtext/contents.h"

namespace qv::test::qvtext_e2e {

// Puts the build's sample data file into `dir` as quenvora.dat.
void PlaceSampleIssue(const std::filesystem::path& dir);
// The sample's contents table, as the reader parses stext.ss.
qvtext::ContentsTable SampleContents();
// Lines of a sample member as the screen shows them (UTF-8), read as the
// reader reads text files.
std::vector<std::string> SampleLines(const std::string& member, std::size_t capacity);
// A private XDG_RUNTIME_DIR for a child, so its drive C: is its own.
std::filesystem::path MakeRuntimeDir(const std::filesystem::path& under);

bool HaveProgram(const std::string& name);
// The command's standard output; its exit status in *status.
std::string Shell(const std::string& command, int* status = nullptr);
// Polls `probe` every 50 ms until it returns true or the deadline passes.
template <class Probe>
bool WaitUntil(Probe probe, std::chrono::milliseconds deadline = std::chrono::seconds(20));

struct ChildOptions {
  std::vector<std::string> argv;
  std::map<std::string, std::string> environment;  // set in addition to ours
  std::filesystem::path directory;
  std::filesystem::path input = "/dev/null";
  std::filesystem::path output = "/dev/null";
};
pid_t SpawnChild(const ChildOptions& options);
// The exit status (128 + n for signal n), or nothing when the deadline passes.
std::optional<int> WaitChild(pid_t pid, std::chrono::milliseconds deadline);
// Ends the child: SIGTERM, and SIGKILL when it is still there 5 s later.
void KillChild(pid_t pid);

// Ends a child that is still running when the guard goes (a failed check
// returns early).
class ChildGuard {
 public:
  explicit ChildGuard(pid_t pid) : pid_(pid) {}
  ~ChildGuard() { KillChild(pid_); }
  ChildGuard(const ChildGuard&) = delete;
  ChildGuard& operator=(const ChildGuard&) = delete;
  // The exit status; the child is then no longer the guard's.
  std::optional<int> Wait(std::chrono::milliseconds deadline) {
    std::optional<int> status = WaitChild(pid_, deadline);
    if (status) pid_ = 0;
    return status;
  }

 private:
  pid_t pid_;
};

std::string ReadText(const std::filesystem::path& path);

template <class Probe>
bool WaitUntil(Probe probe, std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (std::chrono::steady_clock::now() < end) {
    if (probe()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return probe();
}

}  // namespace qv::test::qvtext_e2e
