// The progress bar of a long member on a terminal: one line redrawn in
// place ("  inflating: big.bin  [#######         ]  45%") until the member
// ends, then replaced by the member's final line.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace qv::tools {

// "  inflating: name", the action right-aligned as Info-ZIP unzip shows it:
// the line of a member once it is done.
std::string MemberText(const std::string& action, const std::string& name);

class ProgressLine {
 public:
  explicit ProgressLine(std::FILE* out) : out_(out) {}

  void Start(std::string label, std::int64_t total_bytes);
  void Advance(std::int64_t bytes);
  // Replaces the bar (if one was drawn) by `text` and ends the line.
  void Finish(const std::string& text);
  bool active() const { return active_; }

 private:
  void Draw();

  std::FILE* out_;
  std::string label_;
  std::int64_t total_ = 0;
  std::int64_t done_ = 0;
  int drawn_percent_ = -1;
  bool active_ = false;
};

}  // namespace qv::tools
