// Fuzz target: a deflated member decoded on three threads in small pieces
// against the same member on one thread: the same bytes to the sink, the
// same result and words, or it aborts. The first byte picks the piece
// size (64 to 15 619 bytes), the next three the declared size; the rest is
// the packed data, with the archive going on past it.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/files.h"
#include "qvtool/extract/member_decoder.h"
#include "tests/support/deflated_member.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/zip_builder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  static const qv::test::ScratchDir scratch(qv::test::ScratchDir::Enter::kNo);
  static const std::string path = (scratch.path() / "member.bin").string();
  const std::uint64_t piece = 64 + std::uint64_t{data[0]} * 61;
  const std::uint64_t declared = data[1] | std::uint64_t{data[2]} << 8 | std::uint64_t{data[3]} << 16;
  qv::test::Bytes file(data + 4, data + size);
  const std::uint64_t packed = file.size();
  file.resize(file.size() + 64, 0x50);
  qv::test::WriteFileBytes(path, file);
  auto opened = qv::platform::File::OpenRead(path);
  if (!opened.ok()) std::abort();

  // The CRC of what one thread gives, so that a CRC of the threads' own
  // that differs shows as a result that differs.
  const qv::test::DecodedMember first = qv::test::DecodeDeflatedData(opened.value, 0, packed, declared, 0, {});
  const std::uint32_t crc = qv::test::ZlibCrc32(first.bytes);
  const qv::test::DecodedMember one = qv::test::DecodeDeflatedData(opened.value, 0, packed, declared, crc, {});
  const qv::test::DecodedMember many = qv::test::DecodeDeflatedData(
      opened.value, 0, packed, declared, crc, {.threads = 3, .piece_bytes = piece, .least_packed = 0});
  if (many.result.status != one.result.status || many.result.detail != one.result.detail || many.bytes != one.bytes)
    std::abort();
  return 0;
}
