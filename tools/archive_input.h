// An archive named on qvtool's command line, made fit for the archive
// reader. A plain ZIP archive (first bytes "PK" 3 4) is read where it is; a
// scrambled data file is descrambled into a private temporary file in this
// run's own directory on drive C:, with the key rule of the readers (the
// key under which the file starts "PK" 3 4, else our own). A plain archive
// whose name the reader would refuse by the name alone (no '.', ".exe" in
// it, longer than the reader keeps, a '\' in it) is reached through a
// private alias (a symlink) there. Whatever was made is removed again on
// destruction.
#pragma once

#include <cstdint>
#include <string>

namespace qv::tools {

class ArchiveInput {
 public:
  // Throws ToolError when the file cannot be read or is neither a ZIP
  // archive nor a scrambled one.
  explicit ArchiveInput(const std::string& user_path);
  ArchiveInput(const ArchiveInput&) = delete;
  ArchiveInput& operator=(const ArchiveInput&) = delete;

  // The name to hand to the reader; absolute, so it survives a change of
  // the current directory.
  const std::string& reader_name() const { return reader_name_; }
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
  bool scrambled_ = false;
  std::uint8_t key_ = 0;
};

// Throws ToolError naming the reader's result when the archive's central
// directory cannot be walked (a listing that finds no member says nothing
// of why).
void RequireDirectory(const ArchiveInput& input, const std::string& shown_name);

}  // namespace qv::tools
