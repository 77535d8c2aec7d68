// An open archive as a source for qv_methods (reads at 64-bit offsets,
// without moving the file's position).
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <span>

#include "methods/byte_streams.h"

namespace qv::host_zip {

class FileSource final : public methods::ByteSource {
 public:
  explicit FileSource(int fd) : fd_(fd) {}
  std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override {
    std::size_t done = 0;
    while (done < out.size()) {
      const ssize_t got = ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      done += static_cast<std::size_t>(got);
    }
    return done;
  }

 private:
  int fd_;
};

}  // namespace qv::host_zip
