// qvtool pack, scramble and export stopped by Ctrl-C (SIGINT) or SIGTERM
// while they write their output: the temporary is removed, what stood at
// OUT stays as it was, and the exit status is the signal's. The real
// qvtool, with inputs big enough to be stopped in the middle of the write.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/scratch_dir.h"
#include "tests/support/zip_builder.h"
#include "issue_members.h"
#include "tool_runner.h"

namespace qv::tools {
namespace {

namespace fs = std::filesystem;

constexpr char kTemporaryPrefix[] = ".qvtool-";

// Bytes no compressor makes smaller, so that pack takes its time over them.
test::Bytes Incompressible(std::size_t size) {
  test::Bytes bytes(size);
  std::uint64_t state = 0x9E3779B97F4A7C15u;
  for (std::uint8_t& b : bytes) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    b = static_cast<std::uint8_t>(state >> 24);
  }
  return bytes;
}

// A temporary in `folder` that holds at least `bytes`.
bool TemporaryIn(const fs::path& folder, std::uintmax_t bytes) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) {
    if (!e.path().filename().string().starts_with(kTemporaryPrefix)) continue;
    if (fs::file_size(e.path(), ec) >= bytes && !ec) return true;
  }
  return false;
}

std::vector<fs::path> TemporariesBelow(const fs::path& folder) {
  std::vector<fs::path> found;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    if (e.path().filename().string().starts_with(kTemporaryPrefix)) found.push_back(e.path());
  }
  return found;
}

TEST(InterruptedOutputsTest, ASignalRemovesTheTemporaryAndKeepsWhatStoodAtOut) {
  test::ScratchDir scratch;
  fs::create_directory("work");
  fs::create_directory("work/src");
  test::WriteFileBytes("work/src/big.bin", Incompressible(std::size_t{48} << 20));
  test::WriteFileBytes("work/sparse.bin", {});
  fs::resize_file("work/sparse.bin", std::uintmax_t{512} << 20);  // holes: read at once
  // The sample issue with a big picture (the decoder stops at its end
  // marker; the export copies it whole).
  test::ZipBuilder zip;
  for (auto& [name, bytes] : test::IssueMembers(QV_SAMPLE_DATA_FILE)) {
    if (name == "kep1.jpg") bytes.resize(bytes.size() + (std::size_t{128} << 20), 0);
    zip.Add(name, bytes);
  }
  zip.WriteTo("work/big.zip");
  fs::current_path("work");

  struct Row {
    std::vector<std::string> args;
    const char* out;      // a file of the user's stands there, else nothing ("")
    const char* watched;  // the folder the temporary is made in
    std::uintmax_t bytes;  // held by the temporary when the signal comes
    int signal;
  };
  const Row rows[] = {
      {{"pack", "--zip", "src", "out.zip"}, "out.zip", ".", 0, SIGINT},
      {{"pack", "src", "out.dat"}, "", ".", 0, SIGTERM},
      {{"scramble", "sparse.bin", "out.bin"}, "out.bin", ".", 0, SIGTERM},
      {{"export", "big.zip", "site"}, "", "site/media", 1 << 20, SIGINT},
      {{"export", "--format", "epub", "big.zip", "book.epub"}, "book.epub", ".", 0, SIGTERM},
  };
  for (const Row& row : rows) {
    std::string command;
    for (const std::string& arg : row.args) command += arg + " ";
    SCOPED_TRACE(command + strsignal(row.signal));
    fs::remove_all("site");
    if (*row.out) test::WriteFileBytes(row.out, test::ToBytes("the user's"));
    const pid_t pid = test::StartQvtool(row.args);
    ASSERT_GT(pid, 0);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!TemporaryIn(row.watched, row.bytes) && std::chrono::steady_clock::now() < give_up)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    ASSERT_EQ(::kill(pid, row.signal), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == row.signal) << status;
    const std::vector<fs::path> left = TemporariesBelow(".");
    EXPECT_EQ(left, std::vector<fs::path>{});
    for (const fs::path& temporary : left) fs::remove(temporary);  // the next row waits for its own
    if (*row.out) {
      EXPECT_EQ(test::ReadFileBytes(row.out), test::ToBytes("the user's"));
      fs::remove(row.out);
    }
    EXPECT_FALSE(fs::exists("out.dat"));
  }
}

}  // namespace
}  // namespace qv::tools
