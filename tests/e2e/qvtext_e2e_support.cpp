// Support of the end-to-end checks of qvtext.
#include "qvtext_e2e_support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "archive/archive.h"
#include "common/data_file.h"
#include "platform/cp437.h"
#include "qvtext/text_file.h"
#include "scratch_dir.h"
#include "zip_builder.h"

// Derives expected texts from the sample data file with the reader's own unpacking, parsing and
// line reading, and runs other programs as shell commands or child processes. A pid from
// SpawnChild goes to WaitChild, which polls for the end and reaps the child, or to KillChild,
// which calls WaitChild between its two signals. Reaping uses up the status, so a pid yields it
// only once.
extern char** environ;

namespace qv::test::qvtext_e2e {

namespace fs = std::filesystem;

void PlaceSampleIssue(const fs::path& dir) {
  fs::copy_file(QV_SAMPLE_DATA_FILE, dir / "quenvora.dat", fs::copy_options::overwrite_existing);
}

namespace {

// Extracts one member of the built sample issue into the current directory
// with the reader's own archive reader (the sources are UTF-8; the issue
// holds the bytes the reader reads).
void ExtractSampleMember(const std::string& member) {
  qv::test::Bytes bytes = qv::test::ReadFileBytes(QV_SAMPLE_DATA_FILE);
  // Undoes the XOR in memory, so that sample.zip is a plain archive.
  common::XorBuffer(bytes, common::kScrambleKey);
  qv::test::WriteFileBytes("sample.zip", bytes);
  // As the reader does: the result is not looked at, the copy is.
  (void)archive::ExtractFromArchive("sample.zip", ".\\", member.c_str());
}

}  // namespace

qvtext::ContentsTable SampleContents() {
  const qv::test::ScratchDir scratch;
  ExtractSampleMember("stext.ss");
  qvtext::ContentsTable table;
  qvtext::ParseScript(qv::test::ReadFileBytes("stext.ss"), table);
  return table;
}

std::vector<std::string> SampleLines(const std::string& member, std::size_t capacity) {
  const qv::test::ScratchDir scratch;
  ExtractSampleMember(member);
  qvtext::TextFileReader reader(member);
  std::vector<std::string> lines;
  // Reading comes before the AtEnd test, so the result has at least one line.
  do {
    lines.push_back(platform::Cp437ToUtf8(reader.ReadLine(capacity)));
  } while (!reader.AtEnd());
  reader.Close();
  return lines;
}

fs::path MakeRuntimeDir(const fs::path& under) {
  const fs::path dir = under / "xdg";
  fs::create_directories(dir);
  // Replacing the mode gives 0700 whatever the umask was.
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace);
  return dir;
}

bool HaveProgram(const std::string& name) {
  int status = 0;
  Shell("command -v " + name + " >/dev/null 2>&1", &status);
  return status == 0;
}

std::string Shell(const std::string& command, int* status) {
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("popen failed: " + command);
  std::string output;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  // pclose gives a wait status, not the exit code: exit 3 arrives as 0x300 and is unpacked to 3.
  // Death by signal becomes -1.
  const int result = ::pclose(pipe);
  if (status != nullptr) *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
  return output;
}

pid_t SpawnChild(const ChildOptions& options) {
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    const std::string key = entry.substr(0, entry.find('='));
    // Overridden keys are left out here, so an inherited DISPLAY=:0 cannot stand beside the new
    // DISPLAY entry.
    if (options.environment.count(key) == 0) environment.push_back(entry);
  }
  for (const auto& [key, value] : options.environment) environment.push_back(key + "=" + value);
  std::vector<char*> argv;
  for (const std::string& a : options.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // Pointers are taken only once environment is complete, since a growing vector may move its
  // strings.
  std::vector<char*> envp;
  for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid == 0) {
    // Opened before chdir, so relative paths start from the parent's directory.
    const int in = ::open(options.input.c_str(), O_RDONLY);
    const int out = ::open(options.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // _exit keeps the child from flushing stdio buffers copied from the parent; 127 is also the
    // status when execve fails.
    if (in < 0 || out < 0 || ::chdir(options.directory.c_str()) != 0) ::_exit(127);
    ::dup2(in, STDIN_FILENO);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(out, STDERR_FILENO);
    ::setsid();  // no controlling terminal
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  return pid;
}

std::optional<int> WaitChild(pid_t pid, std::chrono::milliseconds deadline) {
  std::optional<int> exit_status;
  WaitUntil(
      [&] {
        int status = 0;
        // 0 means still running; a zero deadline still gets one probe.
        if (::waitpid(pid, &status, WNOHANG) != pid) return false;
        exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return true;
      },
      deadline);
  return exit_status;
}

void KillChild(pid_t pid) {
  // kill would take 0 as the caller's own process group and -1 as every process it may signal;
  // ChildGuard holds 0 after a successful Wait.
  if (pid <= 0) return;
  // SIGTERM first, so that an X server removes its lock and socket.
  ::kill(pid, SIGTERM);
  if (WaitChild(pid, std::chrono::seconds(5))) return;
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
}

std::string ReadText(const fs::path& path) {
  // An unopenable file reads as empty text.
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

}  // namespace qv::test::qvtext_e2e
