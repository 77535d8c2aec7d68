// The body of the decoder fuzz targets: the compressed bytes go into a file
// in a scratch folder (the working directory stays where it is, for the
// corpus paths), a MemberIo reads them as ExtractMember would and
// writes to /dev/null, so that output cannot pile up. Whatever the bytes,
// the decoder must return one of its documented results (a write to
// /dev/null never fails, so not -2).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "archive/member_io.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/zip_builder.h"

namespace qv::fuzz {

using DecoderFunction = archive::ArchiveResult (*)(archive::MemberIo&);

inline void DecodeMember(DecoderFunction decode, std::span<const std::uint8_t> stream, std::int64_t compressed_size,
                         std::int64_t uncompressed_size, std::uint16_t flags,
                         std::size_t window_size = archive::kWindowSize) {
  static const test::ScratchDir scratch(test::ScratchDir::Enter::kNo);
  static const std::string input = (scratch.path() / "in.bin").string();
  test::WriteFileBytes(input, test::Bytes(stream.begin(), stream.end()));
  auto in = platform::File::OpenRead(input);
  auto out = platform::File::Create("/dev/null");
  if (!in.ok() || !out.ok()) std::abort();
  std::vector<std::uint8_t> window(window_size, 0);
  archive::MemberIo io;
  io.archive = &in.value;
  io.output = &out.value;
  io.window = window.data();
  io.compressed_size = compressed_size;
  io.uncompressed_size = uncompressed_size;
  io.flags = flags;
  const archive::ArchiveResult rc = decode(io);
  if (rc != archive::kOk && rc != archive::kCannotRead && rc != archive::kMalformed &&
      rc != archive::kUnsupportedMethod) {
    std::abort();
  }
  // Reading on, as for a data descriptor, stays inside the buffers too.
  if (rc == archive::kOk) {
    io.DropToByteBoundary();
    io.GetBits(16);
    io.GetBits(16);
  }
}

}  // namespace qv::fuzz
