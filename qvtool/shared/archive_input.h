// An archive named on qvtool's command line, made fit for qvtool's own
// extraction or for the readers' archive reader. A plain ZIP archive is
// read where it is (for qvtool: also one behind a prefix such as a
// self-extractor stub, which its model finds); a scrambled data file is
// descrambled into a private temporary file in this run's own
// directory on drive C:, with the key rule
// of the readers (the key under which the file starts "PK" 3 4, else our
// own). For the readers' reader, a plain archive whose name it would refuse
// by the name alone (no '.', ".exe" in it, longer than it keeps, a '\' in
// it) is reached through a private alias (a symlink) there. Whatever
// was made is removed again on destruction.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qv::tools {

// Who reads the archive: qvtool's own model, or a reader's archive reader,
// which takes archive names of up to `name_capacity` characters (the
// archive::kNameCapacity of its build).
struct ArchiveUse {
  bool reader = false;
  std::size_t name_capacity = 0;

  static constexpr ArchiveUse Host() { return {}; }
  static constexpr ArchiveUse Reader(std::size_t capacity) { return {true, capacity}; }
};

class ArchiveInput {
 public:
  // Throws ToolError when the file cannot be read or (for the reader) is
  // neither a ZIP archive nor a scrambled one.
  ArchiveInput(const std::string& user_path, ArchiveUse use);
  ArchiveInput(const ArchiveInput&) = delete;
  ArchiveInput& operator=(const ArchiveInput&) = delete;

  // The name to hand to the reader (ArchiveUse::Reader); absolute, so it
  // survives a change of the current directory.
  const std::string& reader_name() const { return reader_name_; }
  // The host path of the plain archive bytes (ArchiveUse::Host).
  const std::string& host_path() const { return host_path_; }
  bool scrambled() const { return scrambled_; }
  std::uint8_t key() const { return key_; }

 private:
  // Erased on destruction, also when the constructor fails half way.
  struct Temporary {
    std::string dos_name;  // empty when none
    ~Temporary();
  };

  Temporary temporary_;
  std::string reader_name_;
  std::string host_path_;
  bool scrambled_ = false;
  std::uint8_t key_ = 0;
};

}  // namespace qv::tools
