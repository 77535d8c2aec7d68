// Child processes through /bin/sh with timeout(1), output into files.
#include "tool_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

// Runs command-line programs for the tests and hands back what they did. Run builds one shell
// command, waits for it and reads two capture files into a RunResult; RunQvtool and UnzipMember
// are thin layers over it. StartQvtool bypasses the shell and returns at once, so its caller gets
// the process id of the program itself and has to wait for it. The path functions give an empty
// string when nothing exists at the configured path, which the tests take as the sign to skip.
extern char** environ;

namespace qv::test {
namespace {

namespace fs = std::filesystem;
constexpr int kTimeLimitSeconds = 120;

std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      // Nothing can be escaped inside single quotes, so the quoting is closed, an escaped quote
      // added and the quoting opened again: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

RunResult Run(const std::string& program, const std::vector<std::string>& args, const fs::path& runtime_dir) {
  // The names differ only by process id, so runs within one process must follow one another.
  const fs::path out = fs::temp_directory_path() / ("qv-run-" + std::to_string(::getpid()) + ".out");
  const fs::path err = fs::temp_directory_path() / ("qv-run-" + std::to_string(::getpid()) + ".err");
  std::string command;
  if (!runtime_dir.empty()) command += "XDG_RUNTIME_DIR=" + Quoted(runtime_dir.string()) + " ";
  // timeout(1) exits with 124 when the limit passes, so a hung program shows as that status and
  // not as -1.
  command += "timeout " + std::to_string(kTimeLimitSeconds) + " " + Quoted(program);
  for (const std::string& arg : args) command += " " + Quoted(arg);
  command += " </dev/null >" + Quoted(out.string()) + " 2>" + Quoted(err.string());
  const int status = std::system(command.c_str());
  RunResult result;
  if (status != -1 && WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  result.out = Slurp(out);
  result.err = Slurp(err);
  fs::remove(out);
  fs::remove(err);
  return result;
}

RunResult RunQvtool(const std::vector<std::string>& args, const fs::path& runtime_dir) {
  return Run(QVTOOL_PATH, args, runtime_dir);
}

pid_t StartQvtool(const std::vector<std::string>& args) {
  std::vector<std::string> all = {QVTOOL_PATH};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into the strings of `all`, which must stay unchanged until the spawn.
  for (std::string& arg : all) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  for (const int fd : {0, 1, 2}) posix_spawn_file_actions_addopen(&files, fd, "/dev/null", O_RDWR, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  // A blocked signal would stay blocked in the child, so the mask is emptied too.
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  // posix_spawn returns its error and may leave pid unspecified, hence the second -1.
  if (posix_spawn(&pid, argv[0], &files, &attributes, argv.data(), environ) != 0) pid = -1;
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&files);
  return pid;
}

std::string ZipPath() {
  const std::string path = QV_ZIP_PATH;
  return !path.empty() && fs::exists(path) ? path : "";
}

std::string UnzipPath() {
  const std::string path = QV_UNZIP_PATH;
  return !path.empty() && fs::exists(path) ? path : "";
}

std::string BsdtarPath() {
  const std::string path = QV_BSDTAR_PATH;
  return !path.empty() && fs::exists(path) ? path : "";
}

std::string SevenZipPath() {
  const std::string path = QV_7Z_PATH;
  return !path.empty() && fs::exists(path) ? path : "";
}

std::vector<std::uint8_t> UnzipMember(const fs::path& archive, const std::string& member) {
  const std::string out = Run(UnzipPath(), {"-p", archive.string(), member}).out;
  return std::vector<std::uint8_t>(out.begin(), out.end());
}

}  // namespace qv::test
