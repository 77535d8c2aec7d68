// Whether one member's output is written sooner by several threads, each
// with pwrite at its own offsets, than by one: 256 MiB in pieces of 512 KiB
// (the size of a deflated member's pieces on threads) to a new file in the
// folder given, with 1, 2, 4 and 8 writers; the best of 7 rounds each.
//   parallel_write FOLDER
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: parallel_write FOLDER\n");
    return 2;
  }
  const std::string path = std::string(argv[1]) + "/parallel_write.out";
  constexpr std::size_t kTotal = std::size_t{256} << 20;
  constexpr std::size_t kPiece = std::size_t{512} << 10;
  std::vector<char> bytes(kTotal);
  for (std::size_t i = 0; i < kTotal; ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
  for (const std::size_t writers : {1, 2, 4, 8}) {
    double best = 1e9;
    for (int round = 0; round < 7; ++round) {
      ::unlink(path.c_str());
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      if (fd < 0) {
        std::perror(path.c_str());
        return 1;
      }
      std::atomic<bool> failed = false;
      const auto start = std::chrono::steady_clock::now();
      std::vector<std::thread> threads;
      for (std::size_t w = 0; w < writers; ++w) {
        threads.emplace_back([&, w] {
          for (std::size_t at = w * kPiece; at < kTotal; at += kPiece * writers) {
            if (::pwrite(fd, bytes.data() + at, kPiece, static_cast<off_t>(at)) != static_cast<ssize_t>(kPiece))
              failed = true;
          }
        });
      }
      for (std::thread& thread : threads) thread.join();
      best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      ::close(fd);
      if (failed) {
        std::fprintf(stderr, "parallel_write: a write fell short\n");
        return 1;
      }
    }
    std::printf("%zu writers: %7.1f ms  %5.2f GB/s\n", writers, best * 1e3, static_cast<double>(kTotal) / best / 1e9);
  }
  ::unlink(path.c_str());
  return 0;
}
