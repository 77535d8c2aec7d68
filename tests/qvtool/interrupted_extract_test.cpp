// qvtool extract stopped by Ctrl-C (SIGINT) or SIGTERM in the middle of a
// big member: the partial file, or the temporary that was to replace the
// user's file, is removed, the user's file stays as it was, and the exit
// status is the signal's. The real qvtool, on one thread and on several.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/scratch_dir.h"
#include "tests/support/zip_builder.h"
#include "tool_runner.h"

namespace qv::tools {
namespace {

namespace fs = std::filesystem;

// A deflated member of `size` zero bytes, deflated a piece at a time, so
// that the test never holds its data.
void AddZeros(test::ZipBuilder& zip, const std::string& name, std::uint32_t size) {
  z_stream stream{};
  ASSERT_EQ(deflateInit2(&stream, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
  const test::Bytes zeros(1 << 20, 0);
  test::Bytes packed;
  std::uint8_t out[1 << 16];
  uLong crc = crc32(0, nullptr, 0);
  for (std::uint32_t left = size; ;) {
    const std::uint32_t piece = std::min<std::uint32_t>(left, static_cast<std::uint32_t>(zeros.size()));
    crc = crc32(crc, zeros.data(), piece);
    left -= piece;
    stream.next_in = const_cast<Bytef*>(zeros.data());
    stream.avail_in = piece;
    const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    int status = Z_OK;
    do {
      stream.next_out = out;
      stream.avail_out = sizeof out;
      status = deflate(&stream, flush);
      packed.insert(packed.end(), out, out + (sizeof out - stream.avail_out));
    } while (stream.avail_out == 0);
    if (status == Z_STREAM_END) break;
  }
  deflateEnd(&stream);
  test::ZipMember& m = zip.AddPacked(name, 8, packed, {});
  m.crc = static_cast<std::uint32_t>(crc);
  m.local_size = m.central_size = size;
}

// The entries of `folder`: name -> bytes (at most the first 32).
std::map<std::string, std::string> Entries(const fs::path& folder) {
  std::map<std::string, std::string> entries;
  for (const auto& e : fs::directory_iterator(folder)) {
    const test::Bytes bytes = test::ReadFileBytes(e.path());
    entries[e.path().filename()] = std::string(bytes.begin(), bytes.begin() + std::min<std::size_t>(bytes.size(), 32));
  }
  return entries;
}

TEST(InterruptedExtractTest, ASignalRemovesThePartialFileOrTheTemporary) {
  test::ScratchDir scratch;
  test::ZipBuilder zip;
  zip.Add("small.txt", "small");
  AddZeros(zip, "big.bin", 1u << 28);
  zip.WriteTo("big.zip");
  struct Row {
    int signal;
    bool over_users_file;
    const char* threads;
  };
  const Row rows[] = {{SIGINT, false, "1"}, {SIGTERM, true, "1"}, {SIGINT, true, "4"}, {SIGTERM, false, "4"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(strsignal(row.signal)) + (row.over_users_file ? ", over the user's file" : "") +
                 ", -T " + row.threads);
    fs::remove_all("dest");
    fs::create_directory("dest");
    if (row.over_users_file) test::WriteFileBytes("dest/big.bin", test::ToBytes("the user's"));
    const pid_t pid = test::StartQvtool({"extract", "-q", "-T", row.threads, "-d", "dest", "big.zip"});
    ASSERT_GT(pid, 0);
    // Until the file being written is there.
    const auto being_written = [&] {
      for (const auto& e : fs::directory_iterator("dest")) {
        const std::string name = e.path().filename();
        if (row.over_users_file ? name.starts_with(".qvtool-") : name == "big.bin") return true;
      }
      return false;
    };
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!being_written() && std::chrono::steady_clock::now() < give_up)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    ASSERT_EQ(::kill(pid, row.signal), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == row.signal) << status;
    // small.txt, written beside big.bin with several threads, may be
    // whole or not yet made.
    std::map<std::string, std::string> left = Entries("dest");
    if (left.contains("small.txt")) {
      EXPECT_EQ(left.extract("small.txt").mapped(), "small");
    }
    std::map<std::string, std::string> kept;
    if (row.over_users_file) kept["big.bin"] = "the user's";
    EXPECT_EQ(left, kept);
  }
}

}  // namespace
}  // namespace qv::tools
