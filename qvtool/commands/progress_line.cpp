// Redraws only when the percentage changes, so a member of many blocks
// costs a hundred short writes at most.
#include "qvtool/commands/progress_line.h"

#include <algorithm>

namespace qv::tools {
namespace {
constexpr int kBarWidth = 30;
}

std::string MemberText(const std::string& action, const std::string& name) {
  std::string padded = action.size() < 12 ? std::string(12 - action.size(), ' ') + action : action;
  return padded + ": " + name;
}

void ProgressLine::Start(std::string label, std::int64_t total_bytes) {
  label_ = std::move(label);
  total_ = std::max<std::int64_t>(total_bytes, 1);
  done_ = 0;
  drawn_percent_ = -1;
  active_ = true;
  Draw();
}

void ProgressLine::Advance(std::int64_t bytes) {
  if (!active_) return;
  done_ += bytes;
  Draw();
}

void ProgressLine::Draw() {
  const int percent = static_cast<int>(std::min<std::int64_t>(done_ * 100 / total_, 100));
  if (percent == drawn_percent_) return;
  drawn_percent_ = percent;
  const int filled = percent * kBarWidth / 100;
  std::fprintf(out_, "\r%s  [%s%s] %3d%%", label_.c_str(), std::string(static_cast<std::size_t>(filled), '#').c_str(),
               std::string(static_cast<std::size_t>(kBarWidth - filled), ' ').c_str(), percent);
  std::fflush(out_);
}

void ProgressLine::Finish(const std::string& text) {
  // "\033[K" clears what the bar leaves beyond the final text.
  if (active_) {
    std::fprintf(out_, "\r%s\033[K\n", text.c_str());
  } else {
    std::fprintf(out_, "%s\n", text.c_str());
  }
  active_ = false;
}

}  // namespace qv::tools
