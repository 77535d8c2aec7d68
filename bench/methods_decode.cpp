// The peer-comparison driver of bench/methods.sh: decodes the first member
// of an archive through qv_methods to standard output, as `7z x -so` does.
//   methods_decode ARCHIVE [PASSWORD]
// The member is found by the local-header walk; exit status 0 when it
// decoded whole and its CRC matches (a WinZip AE-2 member has none: its
// authentication code is checked instead, and no CRC is computed).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <optional>
#include <string>

#include "methods/encryption.h"
#include "methods/local_header_walk.h"
#include "methods/member_decoder.h"

namespace {

class FileSource final : public qv::methods::ByteSource {
 public:
  explicit FileSource(int fd) : fd_(fd) {}
  std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override {
    std::size_t done = 0;
    while (done < out.size()) {
      const ssize_t n = pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    return done;
  }

 private:
  int fd_;
};

class StdoutSink final : public qv::methods::ByteSink {
 public:
  explicit StdoutSink(bool with_crc) : with_crc_(with_crc) {}
  bool Write(std::span<const std::uint8_t> bytes) override {
    if (with_crc_) crc = static_cast<std::uint32_t>(crc32(crc, bytes.data(), static_cast<uInt>(bytes.size())));
    return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size();
  }
  std::uint32_t crc = 0;

 private:
  bool with_crc_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: methods_decode ARCHIVE [PASSWORD]\n");
    return 2;
  }
  const int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  FileSource source(fd);
  const auto walk = qv::methods::WalkLocalHeaders(source, static_cast<std::uint64_t>(st.st_size));
  if (walk.members.empty() || !walk.members[0].whole) {
    std::fprintf(stderr, "methods_decode: no whole first member\n");
    return 1;
  }
  std::optional<std::string> password;
  if (argc == 3) password = argv[2];
  const qv::methods::MemberCoding coding = qv::methods::CodingOf(walk.members[0]);
  const auto aes = qv::methods::FindWinZipAesField(coding.extra);
  StdoutSink sink(!(coding.method == 99 && aes && aes->version == 2));
  const auto result = qv::methods::DecodeMember(coding, source, sink, password);
  std::fflush(stdout);
  if (!result.ok()) {
    std::fprintf(stderr, "methods_decode: %s\n", qv::methods::DecodeWords(result).c_str());
    return 1;
  }
  if (result.crc_applies && sink.crc != walk.members[0].crc) {
    std::fprintf(stderr, "methods_decode: CRC mismatch\n");
    return 1;
  }
  return 0;
}
