// The bytes of a file on their way out of an export: a copy of their own,
// or a view of bytes that stay as they are until the file is written (the
// export model's pictures and files), which spares the copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>

namespace qv::tools {

class OutputBytes {
 public:
  OutputBytes() = default;
  static OutputBytes Owned(std::string bytes) {
    OutputBytes out;
    out.owned_ = std::move(bytes);
    return out;
  }
  static OutputBytes Lasting(std::span<const std::uint8_t> bytes) {
    OutputBytes out;
    out.lasting_ = bytes;
    out.is_lasting_ = true;
    return out;
  }

  std::span<const std::uint8_t> bytes() const {
    if (is_lasting_) return lasting_;
    return {reinterpret_cast<const std::uint8_t*>(owned_.data()), owned_.size()};
  }
  // What the copy holds: 0 for a view.
  std::size_t copied_size() const { return owned_.size(); }

 private:
  std::string owned_;
  std::span<const std::uint8_t> lasting_;
  bool is_lasting_ = false;
};

}  // namespace qv::tools
