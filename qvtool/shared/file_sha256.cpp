// SHA-256 through OpenSSL's digest; a file is read in 256 KiB blocks.
#include "qvtool/shared/file_sha256.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "qvtool/extract/host_error_words.h"
#include "qvtool/shared/tool_error.h"

namespace qv::tools {
namespace {

struct DigestDeleter {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// Closes the descriptor on every way out of Sha256OfFile, the throws included. It is built only
// after open has succeeded, so `fd` is never negative here.
struct Descriptor {
  int fd;
  ~Descriptor() { ::close(fd); }
};

}  // namespace

Sha256 Sha256OfFile(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw ToolError("cannot open " + path.string() + ": " + host_zip::HostErrorWords(errno));
  const Descriptor file{fd};
  const std::unique_ptr<EVP_MD_CTX, DigestDeleter> context(EVP_MD_CTX_new());
  // A null context is tested first, as the call after it needs one; the unique_ptr frees the
  // context when this throws.
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
    throw ToolError("cannot compute the SHA-256 of " + path.string());
  }
  std::vector<std::uint8_t> block(256 * 1024);
  for (;;) {
    const ssize_t got = ::read(file.fd, block.data(), block.size());
    // A signal came before any byte was read, so the same read is tried again and the digest
    // misses nothing.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw ToolError("cannot read " + path.string() + ": " + host_zip::HostErrorWords(errno));
    // Zero means the end of the file. A read shorter than the block is no end: its `got` bytes are
    // added and the loop goes on.
    if (got == 0) break;
    EVP_DigestUpdate(context.get(), block.data(), static_cast<std::size_t>(got));
  }
  Sha256 digest{};
  unsigned int size = 0;
  if (EVP_DigestFinal_ex(context.get(), digest.data(), &size) != 1 || size != digest.size()) {
    throw ToolError("cannot compute the SHA-256 of " + path.string());
  }
  return digest;
}

Sha256 Sha256Of(std::span<const std::uint8_t> bytes) {
  Sha256 digest{};
  unsigned int size = 0;
  // One call does the work here, as the bytes are all in memory; an empty span gives the digest of
  // no bytes.
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, EVP_sha256(), nullptr) != 1 ||
      size != digest.size()) {
    throw ToolError("cannot compute a SHA-256 digest");
  }
  return digest;
}

std::string Sha256Hex(const Sha256& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const std::uint8_t byte : digest) {
    // The high half comes first, and each byte gives two digits, leading zero included: 0x0A gives
    // "0a".
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
  }
  return hex;
}

}  // namespace qv::tools
