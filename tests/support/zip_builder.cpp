// ZIP archives for tests: local headers, data, descriptors, central
// directory and end record, laid out as APPNOTE describes them.
#include "zip_builder.h"

#include <zlib.h>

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

Bytes ZipBuilder::Build() const {
  Bytes out = prefix;
  std::vector<std::uint32_t> offsets;
  for (const ZipMember& m : members) {
    const bool has_descriptor = m.descriptor != Descriptor::kNone;
    const std::uint16_t flags = static_cast<std::uint16_t>(m.flags | (has_descriptor ? 8u : 0u));
    const std::uint32_t crc = m.crc.value_or(ZlibCrc32(m.data));
    const auto packed_size = static_cast<std::uint32_t>(m.packed.size());
    const auto size = static_cast<std::uint32_t>(m.data.size());
    const std::string& local_name = m.local_name.value_or(m.name);
    offsets.push_back(static_cast<std::uint32_t>(out.size()));

    Put32(out, m.local_signature.value_or(kLocalSignature));
    Put16(out, 20);  // version needed to extract: 2.0
    Put16(out, m.local_flags.value_or(flags));
    Put16(out, m.local_method.value_or(m.method));
    Put32(out, m.dos_date_time);  // time low, date high
    // A streaming writer leaves CRC and sizes 0 here and writes a descriptor.
    Put32(out, m.local_crc.value_or(has_descriptor ? 0 : crc));
    Put32(out, m.local_packed_size.value_or(has_descriptor ? 0 : packed_size));
    Put32(out, m.local_size.value_or(has_descriptor ? 0 : size));
    Put16(out, static_cast<std::uint32_t>(local_name.size()));
    Put16(out, static_cast<std::uint32_t>(m.local_extra.size()));
    PutText(out, local_name);
    PutText(out, m.local_extra);
    out.insert(out.end(), m.packed.begin(), m.packed.end());
    if (has_descriptor) {
      if (m.descriptor == Descriptor::kSigned) Put32(out, kDescriptorSignature);
      Put32(out, m.descriptor_crc.value_or(crc));
      Put32(out, packed_size);
      Put32(out, size);
    }
  }

  const auto directory_start = static_cast<std::uint32_t>(out.size());
  for (std::size_t i = 0; i < members.size(); ++i) {
    const ZipMember& m = members[i];
    const bool has_descriptor = m.descriptor != Descriptor::kNone;
    const std::uint16_t flags = static_cast<std::uint16_t>(m.flags | (has_descriptor ? 8u : 0u));
    Put32(out, m.central_signature.value_or(kCentralSignature));
    Put16(out, std::uint32_t{m.host_system} << 8 | 20u);  // version made by: host, 2.0
    Put16(out, 20);                                       // version needed
    Put16(out, flags);
    Put16(out, m.central_method.value_or(m.method));
    Put32(out, m.dos_date_time);
    Put32(out, m.central_crc.value_or(m.crc.value_or(ZlibCrc32(m.data))));
    Put32(out, m.central_packed_size.value_or(static_cast<std::uint32_t>(m.packed.size())));
    Put32(out, m.central_size.value_or(static_cast<std::uint32_t>(m.data.size())));
    Put16(out, m.central_name_length.value_or(static_cast<std::uint16_t>(m.name.size())));
    Put16(out, static_cast<std::uint32_t>(m.central_extra.size()));
    Put16(out, static_cast<std::uint32_t>(m.central_comment.size()));
    Put16(out, 0);  // disk number start
    Put16(out, 0);  // internal attributes
    Put32(out, m.external_attributes);
    Put32(out, m.header_offset.value_or(offsets[i]));
    PutText(out, m.name);
    PutText(out, m.central_extra);
    PutText(out, m.central_comment);
  }
  const auto entries_size = static_cast<std::uint32_t>(out.size()) - directory_start;

  if (end_record) {
    const std::uint32_t count =
        entry_count.value_or(static_cast<std::uint16_t>(members.size() > 0xFFFF ? 0xFFFF : members.size()));
    Put32(out, kEndSignature);
    Put16(out, disk_number);  // number of this disk
    Put16(out, disk_number);  // disk where the directory starts
    Put16(out, count);  // entries on this disk
    Put16(out, count);  // entries in all
    Put32(out, directory_size.value_or(entries_size));
    Put32(out, directory_offset.value_or(directory_start));
    Put16(out, comment_length.value_or(static_cast<std::uint16_t>(comment.size())));
  }
  PutText(out, comment);
  return out;
}

void PutLittle(Bytes& out, std::uint64_t v, int bytes) {
  for (int k = 0; k < bytes; ++k) out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
}

Bytes Zip64EndRecords(const Zip64Tail& tail, std::uint64_t record_at) {
  Bytes out;
  PutLittle(out, 0x06064B50, 4);  // ZIP64 end record
  PutLittle(out, 44, 8);          // its size after this field
  PutLittle(out, 45, 2);
  PutLittle(out, 45, 2);
  PutLittle(out, 0, 4);
  PutLittle(out, 0, 4);
  PutLittle(out, tail.entries, 8);
  PutLittle(out, tail.entries, 8);
  PutLittle(out, tail.directory_size, 8);
  PutLittle(out, tail.directory_offset, 8);
  PutLittle(out, 0x07064B50, 4);  // locator
  PutLittle(out, 0, 4);
  PutLittle(out, record_at, 8);
  PutLittle(out, 1, 4);
  PutLittle(out, 0x06054B50, 4);  // end record, every field at its marker
  PutLittle(out, 0xFFFF, 2);
  PutLittle(out, 0xFFFF, 2);
  PutLittle(out, 0xFFFF, 2);
  PutLittle(out, 0xFFFF, 2);
  PutLittle(out, 0xFFFFFFFF, 4);
  PutLittle(out, 0xFFFFFFFF, 4);
  PutLittle(out, 0, 2);
  return out;
}

std::string Zip64Extra(const std::vector<std::uint64_t>& values) {
  Bytes field;
  PutLittle(field, 1, 2);
  PutLittle(field, values.size() * 8, 2);
  for (const std::uint64_t v : values) PutLittle(field, v, 8);
  return std::string(field.begin(), field.end());
}

void ZipBuilder::WriteTo(const std::filesystem::path& path) const { WriteFileBytes(path, Build()); }

Bytes ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::filesystem::path& path, const Bytes& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace qv::test
