// The method dispatch. Unencrypted stored, shrunk, imploded and deflated
// data goes through the project's decoders on the readers' MemberIo (its
// output turned to the sink, its size limit the declared size); encrypted
// data of those methods too, with qv_methods' decrypted stream as MemberIo's
// input. Everything else is qv_methods' DecodeMember.
#include "qvtool/extract/member_decoder.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

#include "archive/archive.h"
#include "archive/crc32.h"
#include "archive/member_io.h"
#include "archive/zip/method_names.h"
#include "methods/encryption.h"
#include "methods/member_decoder.h"
#include "qvtool/extract/file_source.h"
#include "qvtool/extract/host_error_words.h"
#include "qvtool/extract/parallel_inflate.h"

namespace qv::host_zip {
namespace {

constexpr std::uint16_t kStored = 0, kShrunk = 1, kImploded = 6, kDeflated = 8, kDeflate64 = 9;
constexpr std::uint16_t kWinZipAes = 99;

bool ArchiveLibraryMethod(std::uint16_t method) {
  return method == kStored || method == kShrunk || method == kImploded || method == kDeflated || method == kDeflate64;
}

// The method of the data under any WinZip AES layer.
std::uint16_t RealMethod(std::uint16_t method, std::span<const std::uint8_t> extra) {
  if (method != kWinZipAes) return method;
  const auto field = methods::FindWinZipAesField(extra);
  return field ? field->real_method : method;
}

// What the decoders gave the sink, for the size and CRC checks.
struct Decoded {
  DecodeResult result;
  std::uint64_t bytes = 0;
  std::uint32_t crc = 0;  // CRC-32 of those bytes
};

// Why the archive gave fewer bytes than the member's packed data holds:
// the file is shorter now than that data's end, or it could not be read.
DecodeStatus ShortReadStatus(const CompressedInput& input) {
  const platform::DosResult<std::int64_t> size = input.archive->Size();
  if (!size.ok()) return DecodeStatus::kReadFailed;
  const auto file_size = static_cast<std::uint64_t>(size.value);
  return input.offset > file_size || input.size > file_size - input.offset ? DecodeStatus::kArchiveCut
                                                                            : DecodeStatus::kReadFailed;
}

bool ToSink(void* context, const std::uint8_t* data, std::size_t size) {
  return static_cast<OutputSink*>(context)->Write(std::span<const std::uint8_t>(data, size));
}

std::size_t FromReader(void* context, std::uint8_t* data, std::size_t size) {
  return static_cast<methods::Reader*>(context)->Read(std::span<std::uint8_t>(data, size));
}

Decoded CopyStored(const CompressedInput& input, std::uint64_t declared_size, OutputSink& sink) {
  Decoded decoded;
  std::uint32_t crc = 0xFFFFFFFFu;
  const auto block = std::make_unique<std::uint8_t[]>(archive::kWindowSize);
  const std::uint64_t wanted = std::min(input.size, declared_size);
  if (input.archive->Seek(static_cast<std::int64_t>(input.offset)) != platform::DosError::kNone)
    return {{.status = ShortReadStatus(input)}};
  while (decoded.bytes < wanted) {
    const auto chunk = static_cast<std::size_t>(std::min<std::uint64_t>(wanted - decoded.bytes, archive::kWindowSize));
    const auto got = input.archive->Read(std::span<std::uint8_t>(block.get(), chunk));
    if (!got.ok() || got.value != chunk) {
      decoded.result.status = ShortReadStatus(input);
      return decoded;
    }
    crc = archive::Crc32Update(crc, block.get(), chunk);
    if (!sink.Write(std::span<const std::uint8_t>(block.get(), chunk))) {
      decoded.result.status = DecodeStatus::kWriteFailed;
      return decoded;
    }
    decoded.bytes += chunk;
  }
  decoded.crc = ~crc;
  if (input.size > declared_size) decoded.result.status = DecodeStatus::kTooMuchData;
  return decoded;
}

// Shrink, implode, deflate or Deflate64 from the archive, or from `plain`
// (decrypted), on the calling thread.
Decoded RunDecoder(const CompressedInput& input, std::uint16_t method, methods::Reader* plain,
                   std::uint64_t declared_size, OutputSink& sink) {
  // Every decoder gets the larger input block that only qvtool uses,
  // deflated data the larger window too. The block is zeroed whole: once
  // the input ends, the decoders read it again as it stands. So is the
  // window of shrunk and imploded data (the shrink tables are laid out in
  // it). Of Inflate's larger window only the end is read before it is
  // written: a distance beyond the bytes decoded so far reaches back from
  // the window's end, at most the format's window (32 or 64 KiB), and
  // finds zeros there; the rest is written before it is read, and zeroing
  // all 256 KiB would cost small members more than their decoding does.
  const bool deflated = method == kDeflated || method == kDeflate64;
  const std::size_t window_size = deflated ? archive::kLargeInflateWindowSize : archive::kWindowSize;
  const std::size_t reach_before_start =
      !deflated ? window_size : method == kDeflate64 ? archive::kDeflate64WindowSize : archive::kWindowSize;
  constexpr std::size_t input_size = archive::kLargeInputBlockSize;
  const auto window = std::make_unique_for_overwrite<std::uint8_t[]>(window_size + input_size);
  std::memset(window.get() + window_size - reach_before_start, 0, reach_before_start + input_size);
  archive::MemberIo io;
  io.window = window.get();
  if (deflated) io.inflate_window_size = window_size;
  io.input_block = window.get() + window_size;
  io.input_block_size = input_size;
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  io.compressed_size = static_cast<std::int64_t>(std::min(input.size, kMax));
  io.uncompressed_size = static_cast<std::int64_t>(std::min(declared_size, kMax));
  io.output_limit = io.uncompressed_size;
  io.flags = input.flags;
  io.shrink_output_block = archive::kWindowSize;
  io.block_writer = &ToSink;
  io.block_context = &sink;
  if (plain) {
    io.block_reader = &FromReader;
    io.block_reader_context = plain;
  } else {
    io.archive = input.archive;
    if (input.archive->Seek(static_cast<std::int64_t>(input.offset)) != platform::DosError::kNone)
      return {{.status = ShortReadStatus(input)}};
  }
  archive::ArchiveResult rc = archive::kUnsupportedMethod;
  switch (method) {
    case kShrunk: rc = archive::Unshrink(io); break;
    case kImploded: rc = archive::Explode(io); break;
    case kDeflated: rc = archive::Inflate(io); break;
    case kDeflate64: rc = archive::Inflate64(io); break;
    default: break;
  }
  Decoded decoded;
  decoded.bytes = static_cast<std::uint64_t>(io.bytes_written);
  decoded.crc = ~io.crc;
  DecodeResult& result = decoded.result;
  if (io.over_limit) {
    result.status = DecodeStatus::kTooMuchData;
  } else if (rc == archive::kCannotWrite) {
    result.status = DecodeStatus::kWriteFailed;
  } else if (plain ? plain->truncated() : rc == archive::kCannotRead && io.compressed_read < io.compressed_size) {
    result.status = ShortReadStatus(input);
  } else if (rc == archive::kCannotRead) {
    // Every packed byte was there and the stream wanted more.
    result.status = DecodeStatus::kDamaged;
    result.detail = "its stream ends early: it needs more than the member's packed size";
  } else if (rc != archive::kOk) {
    result.status = rc == archive::kUnsupportedMethod ? DecodeStatus::kUnsupportedMethod : DecodeStatus::kDamaged;
  }
  return decoded;
}

// Passes on what follows the first `skip` bytes.
class SkippingSink final : public OutputSink {
 public:
  SkippingSink(OutputSink& inner, std::uint64_t skip) : inner_(inner), skip_(skip) {}
  bool Write(std::span<const std::uint8_t> bytes) override {
    const auto skipped = static_cast<std::size_t>(std::min<std::uint64_t>(skip_, bytes.size()));
    skip_ -= skipped;
    bytes = bytes.subspan(skipped);
    if (bytes.empty() || inner_.Write(bytes)) return true;
    error_number = inner_.error_number;
    return false;
  }

 private:
  OutputSink& inner_;
  std::uint64_t skip_;
};

// True when the archive holds two bytes past the member's packed data: the
// one-thread decoder may look that far ahead at the stream's end, and
// meets the end of the file there only in an archive cut short.
bool HoldsLookahead(const CompressedInput& input) {
  const platform::DosResult<std::int64_t> size = input.archive->Size();
  return size.ok() && input.offset <= static_cast<std::uint64_t>(size.value) &&
         static_cast<std::uint64_t>(size.value) - input.offset >= input.size + 2;
}

// A deflated member on several threads where `split` has it so; what they
// leave undecided (damaged data, a size lie) is the one thread's to decide,
// its output past what the threads gave.
Decoded DecodeDeflated(const CompressedInput& input, std::uint64_t declared_size, OutputSink& sink,
                       const InflateSplit& split) {
  if (!InflatesOnThreads(split, input.size) || !HoldsLookahead(input))
    return RunDecoder(input, kDeflated, nullptr, declared_size, sink);
  const PackedSource source{input.archive->fd(), input.offset, input.size};
  const ParallelInflate threads = InflateOnThreads(source, declared_size, sink, split);
  switch (threads.outcome) {
    case ParallelInflate::Outcome::kDone: return {{}, threads.bytes, threads.crc};
    case ParallelInflate::Outcome::kWriteFailed: return {{.status = DecodeStatus::kWriteFailed}};
    case ParallelInflate::Outcome::kUndecided: break;
  }
  SkippingSink rest(sink, threads.given);
  return RunDecoder(input, kDeflated, nullptr, declared_size, rest);
}

// Counts and CRCs what qv_methods decodes on its way to the sink.
class CountingSink final : public methods::ByteSink {
 public:
  explicit CountingSink(OutputSink& sink) : sink_(sink) {}
  bool Write(std::span<const std::uint8_t> bytes) override {
    crc_ = archive::Crc32Update(crc_, bytes.data(), bytes.size());
    bytes_ += bytes.size();
    return sink_.Write(bytes);
  }
  std::uint64_t bytes() const { return bytes_; }
  std::uint32_t crc() const { return ~crc_; }

 private:
  OutputSink& sink_;
  std::uint32_t crc_ = 0xFFFFFFFFu;
  std::uint64_t bytes_ = 0;
};

methods::MemberCoding CodingOf(const CompressedInput& input, std::uint64_t declared_size, std::uint32_t crc) {
  methods::MemberCoding coding;
  coding.method = input.method;
  coding.flags = input.flags;
  coding.data_offset = input.offset;
  coding.compressed_size = input.size;
  coding.uncompressed_size = declared_size;
  coding.crc = crc;
  coding.dos_time = input.dos_time;
  coding.extra = input.extra;
  return coding;
}

}  // namespace

bool MethodSupported(std::uint16_t method, std::span<const std::uint8_t> extra) {
  const std::uint16_t real = RealMethod(method, extra);
  return ArchiveLibraryMethod(real) || methods::MethodSupported(real);
}

std::string MethodWords(std::uint16_t method_or_aes, std::span<const std::uint8_t> extra) {
  return archive::zip::MethodWord(RealMethod(method_or_aes, extra));
}

std::string EncryptionWords(const Member& m) {
  switch (methods::EncryptionOf(m.flags, m.method, m.extra())) {
    case methods::Encryption::kNone: return "-";
    case methods::Encryption::kTraditional: return "ZipCrypto";
    case methods::Encryption::kStrong: return "strong";
    case methods::Encryption::kWinZipAes: {
      const auto field = methods::FindWinZipAesField(m.extra());
      return field ? "AES-" + std::to_string(64 + 64 * field->strength) : "AES";
    }
  }
  return "?";
}

DecodeResult DecodeMember(const CompressedInput& input, std::uint64_t declared_size, std::uint32_t expected_crc,
                          OutputSink& sink, const PasswordSource& password, const InflateSplit& split) {
  const methods::Encryption encryption = methods::EncryptionOf(input.flags, input.method, input.extra);
  const std::uint16_t method = RealMethod(input.method, input.extra);
  if (!MethodSupported(input.method, input.extra)) return {.status = DecodeStatus::kUnsupportedMethod, .method = input.method};
  if (encryption == methods::Encryption::kStrong)
    return {DecodeStatus::kUnsupportedEncryption, methods::EncryptionName(encryption)};

  Decoded decoded;
  bool crc_applies = true;
  if (encryption == methods::Encryption::kNone && ArchiveLibraryMethod(method)) {
    decoded = method == kStored     ? CopyStored(input, declared_size, sink)
              : method == kDeflated ? DecodeDeflated(input, declared_size, sink, split)
                                    : RunDecoder(input, method, nullptr, declared_size, sink);
  } else {
    const std::optional<std::string> given =
        encryption == methods::Encryption::kNone || !password ? std::nullopt : password();
    if (encryption != methods::Encryption::kNone && !given) return {.status = DecodeStatus::kNeedPassword};
    const methods::MemberCoding coding = CodingOf(input, declared_size, expected_crc);
    FileSource source(input.archive->fd());
    if (ArchiveLibraryMethod(method) && method != kStored) {
      methods::PlainData plain;
      if (DecodeResult opened = methods::OpenMemberData(coding, source, given, plain); !opened.ok()) return opened;
      decoded = RunDecoder(input, method, plain.reader.get(), declared_size, sink);
      if (decoded.result.ok()) decoded.result = plain.Finish();  // WinZip AES: the authentication code
      crc_applies = plain.crc_applies;
    } else {
      CountingSink counting(sink);
      decoded.result = methods::DecodeMember(coding, source, counting, given, input.threads);
      decoded.bytes = counting.bytes();
      decoded.crc = counting.crc();
      crc_applies = decoded.result.crc_applies;
    }
  }
  DecodeResult& result = decoded.result;
  if (result.ok()) {
    if (decoded.bytes != declared_size) {
      result.status = DecodeStatus::kTooLittleData;
    } else if (crc_applies && decoded.crc != expected_crc) {
      result.status = DecodeStatus::kCrcMismatch;
    }
  }
  if (result.status == DecodeStatus::kUnsupportedMethod) result.method = input.method;
  if (result.status == DecodeStatus::kWriteFailed) result.error_number = sink.error_number;
  result.crc_applies = crc_applies;
  result.password_in_doubt = encryption != methods::Encryption::kNone;
  return result;
}

namespace {

CompressedInput InputOf(const Member& m, platform::File& archive_file, unsigned threads = 1) {
  return {&archive_file, m.data_offset, m.compressed_size, m.method, m.flags,
          static_cast<std::uint16_t>(m.dos_date_time & 0xFFFF), m.extra(), threads};
}

}  // namespace

DecodeResult DecodeMember(const Member& m, platform::File& archive_file, OutputSink& sink,
                          const PasswordSource& password, const InflateSplit& split) {
  return DecodeMember(InputOf(m, archive_file, split.threads), m.uncompressed_size, m.crc32, sink, password, split);
}

DecodeResult CheckPassword(const Member& m, platform::File& archive_file, const PasswordSource& password) {
  const methods::Encryption encryption = methods::EncryptionOf(m.flags, m.method, m.extra());
  if (encryption == methods::Encryption::kNone) return {};
  if (encryption == methods::Encryption::kStrong)
    return {DecodeStatus::kUnsupportedEncryption, methods::EncryptionName(encryption)};
  const std::optional<std::string> given = password ? password() : std::nullopt;
  if (!given) return {.status = DecodeStatus::kNeedPassword};
  const CompressedInput input = InputOf(m, archive_file);
  const methods::MemberCoding coding = CodingOf(input, m.uncompressed_size, m.crc32);
  FileSource source(archive_file.fd());
  methods::PlainData plain;
  return methods::OpenMemberData(coding, source, given, plain);
}

std::string DecodeStatusWords(const DecodeResult& result) {
  const std::string more = result.detail.empty() ? "" : " (" + result.detail + ")";
  // Data that fails under a password that passed only the check bytes.
  const auto in_doubt = [](const std::string& how) { return "wrong password or damaged data (" + how + ")"; };
  switch (result.status) {
    case DecodeStatus::kOk: return "done";
    case DecodeStatus::kUnsupportedMethod: {
      const std::optional<std::string> name = archive::zip::KnownMethodName(result.method);
      return "unsupported: compression method " + std::to_string(result.method) + (name ? " (" + *name + ")" : "");
    }
    case DecodeStatus::kUnsupportedEncryption: return "unsupported: " + result.detail;
    case DecodeStatus::kNeedPassword: return "encrypted, and no password was given (-P PASSWORD)";
    case DecodeStatus::kWrongPassword: return "wrong password";
    case DecodeStatus::kDamaged:
      if (result.password_in_doubt) return in_doubt(result.detail.empty() ? "the compressed data does not decode" : result.detail);
      return "the compressed data is damaged" + more;
    case DecodeStatus::kArchiveCut: return "the archive ends inside the member's data";
    case DecodeStatus::kReadFailed: return "the archive cannot be read inside the member's data";
    case DecodeStatus::kWriteFailed: return "cannot write the file: " + HostErrorWords(result.error_number);
    case DecodeStatus::kTooMuchData: return "the data gives more bytes than its stated size (a size lie or a bomb)";
    case DecodeStatus::kTooLittleData:
      if (result.password_in_doubt) return in_doubt("fewer bytes than its stated size");
      return "the data gives fewer bytes than its stated size";
    case DecodeStatus::kCrcMismatch:
      if (result.password_in_doubt) return in_doubt("CRC mismatch");
      return "CRC mismatch: the extracted data is damaged";
  }
  return "failed";
}

}  // namespace qv::host_zip
