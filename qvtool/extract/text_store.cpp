// Blocks of 64 KiB; a text longer than a sixteenth of one gets a block of
// its own, so a block's unused end stays small.
#include "qvtool/extract/text_store.h"

#include <cstring>

namespace qv::host_zip {
namespace {

constexpr std::size_t kBlockBytes = 64 * 1024;
constexpr std::size_t kOwnBlockBytes = kBlockBytes / 16;

}  // namespace

std::string_view TextStore::Keep(std::string_view text) {
  const std::size_t bytes = text.size() + 1;
  char* at = nullptr;
  if (bytes > kOwnBlockBytes) {
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(bytes));
    at = blocks_.back().get();
  } else {
    if (bytes > left_) {
      blocks_.push_back(std::make_unique_for_overwrite<char[]>(kBlockBytes));
      free_ = blocks_.back().get();
      left_ = kBlockBytes;
    }
    at = free_;
    free_ += bytes;
    left_ -= bytes;
  }
  if (!text.empty()) std::memcpy(at, text.data(), text.size());
  at[text.size()] = '\0';
  return {at, text.size()};
}

}  // namespace qv::host_zip
