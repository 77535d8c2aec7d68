// The tests' own central directory reader, the decode helper and the shell.
#include "tests/methods/archive_entries.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace qv::test {

namespace {

std::uint32_t Get16(const Bytes& b, std::size_t at) { return b.at(at) | std::uint32_t{b.at(at + 1)} << 8; }
std::uint32_t Get32(const Bytes& b, std::size_t at) { return Get16(b, at) | Get16(b, at + 2) << 16; }

}  // namespace

std::vector<ArchiveEntry> ReadEntries(const Bytes& zip) {
  if (zip.size() < 22) throw std::runtime_error("no end record");
  std::size_t end = zip.size() - 22;
  while (Get32(zip, end) != 0x06054b50) {
    if (end == 0) throw std::runtime_error("no end record");
    --end;
  }
  std::vector<ArchiveEntry> entries;
  std::size_t at = Get32(zip, end + 16);
  for (unsigned n = Get16(zip, end + 10); n > 0; --n) {
    if (Get32(zip, at) != 0x02014b50) throw std::runtime_error("bad central entry");
    ArchiveEntry e;
    const std::size_t name_length = Get16(zip, at + 28);
    e.name.assign(zip.begin() + static_cast<std::ptrdiff_t>(at + 46),
                  zip.begin() + static_cast<std::ptrdiff_t>(at + 46 + name_length));
    const std::size_t header = Get32(zip, at + 42);
    const std::size_t local_name = Get16(zip, header + 26);
    const std::size_t local_extra = Get16(zip, header + 28);
    e.extra.assign(zip.begin() + static_cast<std::ptrdiff_t>(header + 30 + local_name),
                   zip.begin() + static_cast<std::ptrdiff_t>(header + 30 + local_name + local_extra));
    e.coding.method = static_cast<std::uint16_t>(Get16(zip, at + 10));
    e.coding.flags = static_cast<std::uint16_t>(Get16(zip, header + 6));
    e.coding.dos_time = static_cast<std::uint16_t>(Get16(zip, header + 10));
    e.coding.crc = Get32(zip, at + 16);
    e.coding.compressed_size = Get32(zip, at + 20);
    e.coding.uncompressed_size = Get32(zip, at + 24);
    e.coding.data_offset = header + 30 + local_name + local_extra;
    entries.push_back(std::move(e));
    at += 46 + name_length + Get16(zip, at + 30) + Get16(zip, at + 32);
  }
  // The extra spans point into the entries' own vectors, now that they stay put.
  for (ArchiveEntry& e : entries) e.coding.extra = e.extra;
  return entries;
}

const ArchiveEntry& EntryNamed(const std::vector<ArchiveEntry>& entries, const std::string& name) {
  for (const ArchiveEntry& e : entries) {
    if (e.name == name) return e;
  }
  throw std::runtime_error("no member " + name);
}

Decoded Decode(const Bytes& archive, const ArchiveEntry& entry, const std::optional<std::string>& password) {
  methods::MemorySource source(archive);
  BytesSink sink;
  Decoded d;
  d.result = methods::DecodeMember(entry.coding, source, sink, password);
  d.data = std::move(sink.data);
  return d;
}

int Shell(const std::string& command) {
  const int status = std::system(("(" + command + ") >/dev/null 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool HaveProgram(const std::string& program) { return Shell("command -v " + program) == 0; }

Bytes ShellOutput(const std::string& command) {
  Bytes out;
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return out;
  std::uint8_t buffer[65536];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.insert(out.end(), buffer, buffer + n);
  pclose(pipe);
  return out;
}

}  // namespace qv::test
