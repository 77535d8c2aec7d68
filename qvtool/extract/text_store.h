// Texts kept for the life of a model (the archive's names and comments,
// the plan's paths): appended to blocks that never move, so a view of a
// kept text stays valid while more are kept and when the store is moved.
// A few bytes a text, where a std::string costs 32 and a heap block.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace qv::host_zip {

class TextStore {
 public:
  // A copy of `text`, followed by a NUL (for the few texts read as C
  // strings), valid as long as the store.
  std::string_view Keep(std::string_view text);

 private:
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* free_ = nullptr;  // the unused end of the last shared block
  std::size_t left_ = 0;
};

}  // namespace qv::host_zip
