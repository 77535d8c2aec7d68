// What the methods suites need around the decoders: the central directory
// of an archive made by another tool read into MemberCodings (a small
// reader of the tests' own, independent of the library under test), a sink
// that keeps the bytes, and running the peers (zip, 7z, python3, unzip).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "methods/member_decoder.h"

namespace qv::test {

using Bytes = std::vector<std::uint8_t>;

struct ArchiveEntry {
  std::string name;
  Bytes extra;  // the local header's extra field (MemberCoding::extra points here)
  methods::MemberCoding coding;
};

// Every entry of the archive's central directory (no ZIP64, no comment
// beyond 64 KiB); the codings' offsets are where each member's data starts.
std::vector<ArchiveEntry> ReadEntries(const Bytes& archive);
const ArchiveEntry& EntryNamed(const std::vector<ArchiveEntry>& entries, const std::string& name);

class BytesSink final : public methods::ByteSink {
 public:
  bool Write(std::span<const std::uint8_t> bytes) override {
    data.insert(data.end(), bytes.begin(), bytes.end());
    return true;
  }
  Bytes data;
};

struct Decoded {
  methods::DecodeResult result;
  Bytes data;
};
// DecodeMember on one entry of an archive in memory.
Decoded Decode(const Bytes& archive, const ArchiveEntry& entry, const std::optional<std::string>& password = std::nullopt);

// Runs a shell command line in the current directory; its exit status.
int Shell(const std::string& command);
// True when `program` is on PATH.
bool HaveProgram(const std::string& program);
// The standard output of a command line (a peer writing a member to it).
Bytes ShellOutput(const std::string& command);

}  // namespace qv::test
