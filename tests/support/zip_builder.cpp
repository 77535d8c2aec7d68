// ZIP archives for tests: local headers, data, descriptors, central
// directory and end record, laid out as APPNOTE describes them.
#include "zip_builder.h"

#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace qv::test {
namespace {

void Put16(Bytes& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(Bytes& out, std::uint32_t v) {
  Put16(out, v & 0xFFFFu);
  Put16(out, v >> 16);
}
void PutText(Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

constexpr std::uint32_t kLocalSignature = 0x04034B50;       // "PK" 3 4
constexpr std::uint32_t kCentralSignature = 0x02014B50;     // "PK" 1 2
constexpr std::uint32_t kEndSignature = 0x06054B50;         // "PK" 5 6
constexpr std::uint32_t kDescriptorSignature = 0x08074B50;  // "PK" 7 8

}  // namespace

Bytes ToBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

std::uint32_t ZlibCrc32(const Bytes& data) {
  return static_cast<std::uint32_t>(crc32(0L, data.data(), static_cast<uInt>(data.size())));
}

Bytes ZlibDeflate(const Bytes& data, int level, int strategy) {
  z_stream z{};
  // -15: raw deflate with a 32K window, as ZIP stores it.
  if (deflateInit2(&z, level, Z_DEFLATED, -15, 9, strategy) != Z_OK) throw std::runtime_error("deflateInit2");
  Bytes out(deflateBound(&z, static_cast<uLong>(data.size())) + 16);
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  int rc = deflate(&z, Z_FINISH);
  deflateEnd(&z);
  if (rc != Z_STREAM_END) throw std::runtime_error("deflate");
  out.resize(z.total_out);
  return out;
}

ZipMember& ZipBuilder::Add(std::string name, std::string_view data) { return Add(std::move(name), ToBytes(data)); }

ZipMember& ZipBuilder::Add(std::string name, const Bytes& data) { return AddPacked(std::move(name), 0, data, data); }

ZipMember& ZipBuilder::AddDeflated(std::string name, const Bytes& data, int level) {
  return AddPacked(std::move(name), 8, ZlibDeflate(data, level), data);
}

ZipMember& ZipBuilder::AddPacked(std::string name, std::uint16_t method, Bytes packed, Bytes data) {
  ZipMember& m = members.emplace_back();
  m.name = std::move(name);
  m.method = method;
  m.packed = std::move(packed);
  m.data = std::move(data);
  return m;
}

ZipMember& ZipBuilder::AddDirectory(std::string name) {
  ZipMember& m = AddPacked(std::move(name), 0, {}, {});
  m.external_attributes = 0x10;
  return m;
}

namespace {

constexpr std::uint32_t kZip64EndSignature = 0x06064B50;  // "PK" 6 6
constexpr std::uint32_t kLocatorSignature = 0x07064B50;   // "PK" 6 7
constexpr std::uint64_t kMarker32 = 0xFFFFFFFFu;
constexpr std::uint16_t kMarker16 = 0xFFFFu;

// The archive as it is written: the bytes of the current piece, and those
// of the pieces before it, which end where a hole starts.
struct PieceWriter {
  std::vector<ZipBuilder::Piece> pieces{1};
  Bytes& out() { return pieces.back().bytes; }
  std::uint64_t offset() const { return pieces.back().offset + pieces.back().bytes.size(); }
  void Skip(std::uint64_t hole) {
    if (hole > 0) pieces.push_back({offset() + hole, {}});
  }
};

// A 32-bit field: the value, or the marker where it goes to a ZIP64 field.
std::uint32_t Field32(std::uint64_t value, bool in_zip64) {
  return in_zip64 ? static_cast<std::uint32_t>(kMarker32) : static_cast<std::uint32_t>(value);
}

}  // namespace

std::vector<ZipBuilder::Piece> ZipBuilder::BuildPieces() const {
  PieceWriter w;
  w.out() = prefix;
  std::vector<std::uint64_t> offsets;
  for (const ZipMember& m : members) {
    const bool has_descriptor = m.descriptor != Descriptor::kNone;
    const std::uint16_t flags = static_cast<std::uint16_t>(m.flags | (has_descriptor ? 8u : 0u));
    const std::uint32_t crc = m.crc.value_or(ZlibCrc32(m.data));
    const std::uint64_t packed_size = m.packed.size() + m.hole;
    const std::uint64_t size = m.data.size() + m.hole;
    const bool wide = m.zip64 || packed_size >= kMarker32 || size >= kMarker32;
    const std::string& local_name = m.local_name.value_or(m.name);
    // A streaming writer leaves CRC and sizes 0 here and writes a descriptor.
    const std::uint64_t local_packed = has_descriptor ? 0 : packed_size, local_size = has_descriptor ? 0 : size;
    const std::string local_extra = (wide ? Zip64Extra({local_size, local_packed}) : "") + m.local_extra;
    offsets.push_back(w.offset());

    Bytes& out = w.out();
    Put32(out, m.local_signature.value_or(kLocalSignature));
    Put16(out, wide ? 45 : 20);  // version needed to extract: 4.5 for ZIP64, else 2.0
    Put16(out, m.local_flags.value_or(flags));
    Put16(out, m.local_method.value_or(m.method));
    Put32(out, m.dos_date_time);  // time low, date high
    Put32(out, m.local_crc.value_or(has_descriptor ? 0 : crc));
    Put32(out, m.local_packed_size.value_or(Field32(local_packed, wide)));
    Put32(out, m.local_size.value_or(Field32(local_size, wide)));
    Put16(out, static_cast<std::uint32_t>(local_name.size()));
    Put16(out, static_cast<std::uint32_t>(local_extra.size()));
    PutText(out, local_name);
    PutText(out, local_extra);
    out.insert(out.end(), m.packed.begin(), m.packed.end());
    w.Skip(m.hole);
    if (has_descriptor) {
      if (m.descriptor == Descriptor::kSigned) Put32(w.out(), kDescriptorSignature);
      Put32(w.out(), m.descriptor_crc.value_or(crc));
      PutLittle(w.out(), packed_size, wide ? 8 : 4);
      PutLittle(w.out(), size, wide ? 8 : 4);
    }
  }

  const std::uint64_t directory_start = w.offset();
  for (std::size_t i = 0; i < members.size(); ++i) {
    const ZipMember& m = members[i];
    const bool has_descriptor = m.descriptor != Descriptor::kNone;
    const std::uint16_t flags = static_cast<std::uint16_t>(m.flags | (has_descriptor ? 8u : 0u));
    const std::uint64_t packed_size = m.packed.size() + m.hole;
    const std::uint64_t size = m.data.size() + m.hole;
    const std::uint64_t header_offset = offsets[i];
    // In order: the size, the compressed size, the offset, each where it does not fit.
    const bool sizes_wide = m.zip64 || packed_size >= kMarker32 || size >= kMarker32;
    const bool offset_wide = m.zip64 || header_offset >= kMarker32;
    std::vector<std::uint64_t> values;
    if (sizes_wide) values = {size, packed_size};
    if (offset_wide) values.push_back(header_offset);
    const std::string central_extra = (values.empty() ? "" : Zip64Extra(values)) + m.central_extra;
    const std::uint32_t version = values.empty() ? 20 : 45;

    Bytes& out = w.out();
    Put32(out, m.central_signature.value_or(kCentralSignature));
    Put16(out, std::uint32_t{m.host_system} << 8 | version);  // version made by: host, 2.0 or 4.5
    Put16(out, version);                                      // version needed
    Put16(out, flags);
    Put16(out, m.central_method.value_or(m.method));
    Put32(out, m.dos_date_time);
    Put32(out, m.central_crc.value_or(m.crc.value_or(ZlibCrc32(m.data))));
    Put32(out, m.central_packed_size.value_or(Field32(packed_size, sizes_wide)));
    Put32(out, m.central_size.value_or(Field32(size, sizes_wide)));
    Put16(out, m.central_name_length.value_or(static_cast<std::uint16_t>(m.name.size())));
    Put16(out, static_cast<std::uint32_t>(central_extra.size()));
    Put16(out, static_cast<std::uint32_t>(m.central_comment.size()));
    Put16(out, 0);  // disk number start
    Put16(out, 0);  // internal attributes
    Put32(out, m.external_attributes);
    Put32(out, m.header_offset.value_or(Field32(header_offset, offset_wide)));
    PutText(out, m.name);
    PutText(out, central_extra);
    PutText(out, m.central_comment);
  }
  const std::uint64_t entries_size = w.offset() - directory_start;

  if (end_record) {
    const std::uint64_t count = entry_count.value_or(members.size());
    const std::uint64_t directory_at = directory_offset.value_or(directory_start);
    const std::uint64_t stated_size = directory_size.value_or(entries_size);
    const bool wide = zip64 || directory_at >= kMarker32 || stated_size >= kMarker32;
    Bytes& out = w.out();
    if (wide) {
      const std::uint64_t record_at = w.offset();
      Put32(out, kZip64EndSignature);
      PutLittle(out, 44, 8);  // the record's size after this field
      Put16(out, 45);         // version made by
      Put16(out, 45);         // version needed
      Put32(out, disk_number);
      Put32(out, disk_number);
      PutLittle(out, count, 8);  // entries on this disk
      PutLittle(out, count, 8);  // entries in all
      PutLittle(out, stated_size, 8);
      PutLittle(out, directory_at, 8);
      Put32(out, kLocatorSignature);
      Put32(out, disk_number);  // the disk of the ZIP64 end record
      PutLittle(out, record_at, 8);
      Put32(out, disk_number + 1u);  // disks in all
    }
    // Without ZIP64 a count beyond 65535 stands at the marker (or wraps, set so).
    const std::uint32_t count16 =
        wide ? kMarker16 : entry_count.value_or(static_cast<std::uint16_t>(std::min<std::uint64_t>(count, kMarker16)));
    Put32(out, kEndSignature);
    Put16(out, wide ? kMarker16 : disk_number);  // number of this disk
    Put16(out, wide ? kMarker16 : disk_number);  // disk where the directory starts
    Put16(out, count16);  // entries on this disk
    Put16(out, count16);  // entries in all
    Put32(out, Field32(stated_size, wide));
    Put32(out, Field32(directory_at, wide));
    Put16(out, comment_length.value_or(static_cast<std::uint16_t>(comment.size())));
  }
  PutText(w.out(), comment);
  return w.pieces;
}

Bytes ZipBuilder::Build() const {
  std::vector<Piece> pieces = BuildPieces();
  if (pieces.size() != 1) throw std::logic_error("an archive with a hole is written to a file only");
  return std::move(pieces.front().bytes);
}

void PutLittle(Bytes& out, std::uint64_t v, int bytes) {
  for (int k = 0; k < bytes; ++k) out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
}

std::string Zip64Extra(const std::vector<std::uint64_t>& values) {
  Bytes field;
  PutLittle(field, 1, 2);
  PutLittle(field, values.size() * 8, 2);
  for (const std::uint64_t v : values) PutLittle(field, v, 8);
  return std::string(field.begin(), field.end());
}

void ZipBuilder::WriteTo(const std::filesystem::path& path) const {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (const Piece& piece : BuildPieces()) {
    out.seekp(static_cast<std::streamoff>(piece.offset));  // past the end: a hole
    out.write(reinterpret_cast<const char*>(piece.bytes.data()), static_cast<std::streamsize>(piece.bytes.size()));
  }
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

Bytes ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ReadFileText(const std::filesystem::path& path) {
  const Bytes bytes = ReadFileBytes(path);
  return {bytes.begin(), bytes.end()};
}

void WriteFileBytes(const std::filesystem::path& path, const Bytes& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace qv::test
