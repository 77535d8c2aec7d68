// The method dispatch over the project's decoders. They run on the readers'
// MemberIo, whose output is turned to the sink and whose size limit is the
// declared size; the stored method is a plain copy here.
#include "tools/host_zip/member_decoder.h"

#include <algorithm>
#include <limits>
#include <memory>

#include "archive/archive.h"
#include "archive/crc32.h"
#include "archive/member_io.h"

namespace qv::host_zip {
namespace {

constexpr std::uint16_t kStored = 0, kShrunk = 1, kImploded = 6, kDeflated = 8;

bool ToSink(void* context, const std::uint8_t* data, std::size_t size) {
  return static_cast<OutputSink*>(context)->Write(std::span<const std::uint8_t>(data, size));
}

DecodeResult CopyStored(const CompressedInput& input, std::uint64_t declared_size, OutputSink& sink) {
  DecodeResult result;
  std::uint32_t crc = 0xFFFFFFFFu;
  const auto block = std::make_unique<std::uint8_t[]>(archive::kWindowSize);
  const std::uint64_t wanted = std::min(input.size, declared_size);
  while (result.bytes < wanted) {
    const auto chunk = static_cast<std::size_t>(std::min<std::uint64_t>(wanted - result.bytes, archive::kWindowSize));
    const auto got = input.archive->Read(std::span<std::uint8_t>(block.get(), chunk));
    if (!got.ok() || got.value != chunk) {
      result.status = DecodeStatus::kTruncated;
      return result;
    }
    crc = archive::Crc32Update(crc, block.get(), chunk);
    if (!sink.Write(std::span<const std::uint8_t>(block.get(), chunk))) {
      result.status = DecodeStatus::kWriteFailed;
      return result;
    }
    result.bytes += chunk;
  }
  result.crc = ~crc;
  if (input.size > declared_size) result.status = DecodeStatus::kTooMuchData;
  return result;
}

DecodeResult RunDecoder(const CompressedInput& input, std::uint64_t declared_size, OutputSink& sink) {
  // Zeroed: the shrink tables are laid out in it.
  const auto window = std::make_unique<std::uint8_t[]>(archive::kWindowSize);
  archive::MemberIo io;
  io.archive = input.archive;
  io.window = window.get();
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  io.compressed_size = static_cast<std::int64_t>(std::min(input.size, kMax));
  io.uncompressed_size = static_cast<std::int64_t>(std::min(declared_size, kMax));
  io.output_limit = io.uncompressed_size;
  io.flags = input.flags;
  io.block_writer = &ToSink;
  io.block_context = &sink;
  archive::ArchiveResult rc = archive::kUnsupportedMethod;
  switch (input.method) {
    case kShrunk: rc = archive::Unshrink(io); break;
    case kImploded: rc = archive::Explode(io); break;
    case kDeflated: rc = archive::Inflate(io); break;
    default: break;
  }
  DecodeResult result;
  result.bytes = static_cast<std::uint64_t>(io.bytes_written);
  result.crc = ~io.crc;
  if (io.over_limit) {
    result.status = DecodeStatus::kTooMuchData;
  } else if (rc == archive::kCannotWrite) {
    result.status = DecodeStatus::kWriteFailed;
  } else if (rc == archive::kCannotRead) {
    result.status = DecodeStatus::kTruncated;
  } else if (rc != archive::kOk) {
    result.status = rc == archive::kUnsupportedMethod ? DecodeStatus::kUnsupportedMethod : DecodeStatus::kMalformed;
  }
  return result;
}

}  // namespace

bool MethodSupported(std::uint16_t method) {
  return method == kStored || method == kShrunk || method == kImploded || method == kDeflated;
}

DecodeResult DecodeMember(const CompressedInput& input, std::uint64_t declared_size, std::uint32_t expected_crc,
                          OutputSink& sink) {
  if (!MethodSupported(input.method)) return {DecodeStatus::kUnsupportedMethod, 0, 0};
  if (input.archive->Seek(static_cast<std::int64_t>(input.offset)) != platform::DosError::kNone)
    return {DecodeStatus::kTruncated, 0, 0};
  DecodeResult result =
      input.method == kStored ? CopyStored(input, declared_size, sink) : RunDecoder(input, declared_size, sink);
  if (result.status != DecodeStatus::kOk) return result;
  if (result.bytes != declared_size) {
    result.status = DecodeStatus::kSizeDiffers;
  } else if (result.crc != expected_crc) {
    result.status = DecodeStatus::kCrcMismatch;
  }
  return result;
}

std::string DecodeStatusWords(DecodeStatus status, std::uint16_t method) {
  switch (status) {
    case DecodeStatus::kOk: return "done";
    case DecodeStatus::kUnsupportedMethod:
      return "compression method " + (method < 10 ? std::string(archive::MethodNames[method]) : std::to_string(method)) +
             " is not supported";
    case DecodeStatus::kMalformed: return "the compressed data is damaged";
    case DecodeStatus::kTruncated: return "the archive ends inside the member's data";
    case DecodeStatus::kWriteFailed: return "cannot write the file";
    case DecodeStatus::kTooMuchData: return "the data gives more bytes than its stated size (a size lie or a bomb)";
    case DecodeStatus::kSizeDiffers: return "the data gives fewer bytes than its stated size";
    case DecodeStatus::kCrcMismatch: return "CRC mismatch: the extracted data is damaged";
  }
  return "failed";
}

}  // namespace qv::host_zip
