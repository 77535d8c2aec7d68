// The byte streams between an archive and a member's decoder: a ByteSource
// that reads the archive at 64-bit offsets, a ByteSink that takes decoded
// bytes (the caller counts and CRCs them), and the sequential, buffered
// Reader that the decoders pull compressed bytes from. A Reader over a
// member's range never reads past that range; the decryption layers are
// Readers over Readers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace qv::methods {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to out.size() bytes at `offset`; the count read, fewer only at
  // the end of the archive or on a read error.
  virtual std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) = 0;
};

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Takes the next decoded bytes; false when they could not be written.
  virtual bool Write(std::span<const std::uint8_t> bytes) = 0;
};

// A ByteSource over bytes in memory (tests, fuzz targets, small archives).
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override;

 private:
  std::span<const std::uint8_t> bytes_;
};

class Reader {
 public:
  virtual ~Reader() = default;
  // Reads up to out.size() bytes; fewer only at the end of the stream (or a
  // read error, which `truncated` then tells).
  virtual std::size_t Read(std::span<std::uint8_t> out) = 0;
  // True when the stream ended before the size it was opened with.
  virtual bool truncated() const = 0;
};

// Reads [offset, offset + size) of a source, 64 KiB at a time.
class RangeReader final : public Reader {
 public:
  RangeReader(ByteSource& source, std::uint64_t offset, std::uint64_t size);
  std::size_t Read(std::span<std::uint8_t> out) override;
  bool truncated() const override { return truncated_; }

 private:
  ByteSource& source_;
  std::uint64_t position_;  // next offset to fetch from the source
  std::uint64_t end_;
  std::vector<std::uint8_t> buffer_;
  std::size_t buffer_pos_ = 0;
  std::size_t buffer_end_ = 0;
  bool truncated_ = false;
};

// Reads exactly out.size() bytes unless the stream ends first; the count.
std::size_t ReadFully(Reader& reader, std::span<std::uint8_t> out);

}  // namespace qv::methods
