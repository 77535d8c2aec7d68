// An input of a qvtool command known by what it is, the device and inode
// its path leads to (through links), not by its name: a hard link, a
// symlink or another spelling of the path lead to the same file. Every
// command that writes checks its outputs against its inputs so, before it
// writes (pack, scramble, export).
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>

#include "platform/files.h"

namespace qv::tools {

class InputIdentity {
 public:
  // Looks at the file now; an input that cannot be looked at matches no
  // output.
  explicit InputIdentity(std::filesystem::path input);
  // The file open in `opened`, whatever name it was found by; `input`
  // names it in messages.
  InputIdentity(const platform::File& opened, std::filesystem::path input);

  // Throws ToolError when `output` leads to this input's file: writing the
  // output there would destroy the input.
  void RefuseAsOutput(const std::filesystem::path& output) const;

 private:
  struct Identity {
    dev_t device;
    ino_t inode;
    bool operator==(const Identity&) const = default;
  };
  static std::optional<Identity> Of(const std::filesystem::path& path);

  std::filesystem::path path_;
  std::optional<Identity> identity_;
};

}  // namespace qv::tools
