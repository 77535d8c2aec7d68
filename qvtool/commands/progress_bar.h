// The progress bar of a whole extraction on a terminal: one line redrawn
// in place, at most ten times a second, and cleared at the end:
//
//    45% [#########           ] 12.3 MiB of 27.0 MiB  5.1 MiB/s  0:03 left  pics/a.jpg
//
// FormatProgressBar is the whole look, a pure function; ProgressBar only
// decides when to redraw and writes to its stream.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace qv::tools {

struct ProgressState {
  std::uint64_t done = 0;   // bytes written so far
  std::uint64_t total = 0;  // bytes to write
  double seconds = 0;       // since the start
  std::string_view name;    // the member being written
};

// The bar in at most `width` - 1 columns (the last one of a terminal line
// is never written, so the line does not wrap): percentage, bar, bytes done
// of bytes to do, rate and time left (once half a second has passed), and
// as much of the name as fits (its end, after "...").
std::string FormatProgressBar(const ProgressState& state, int width);

// "512 B", "12.3 KiB", "5.0 MiB", "1.2 GiB".
std::string ByteCount(std::uint64_t bytes);

class ProgressBar {
 public:
  using Clock = std::chrono::steady_clock;
  ProgressBar(std::FILE* out, std::uint64_t total, int width);

  // Redraws when a tenth of a second has passed since the last drawing.
  void Update(std::uint64_t done, std::string_view name);
  // Takes the bar off its line (before a message, and at the end); the
  // next Update draws it again.
  void Clear();

 private:
  void Draw(std::uint64_t done, std::string_view name);

  std::FILE* out_;
  std::uint64_t total_;
  int width_;
  Clock::time_point start_ = Clock::now();
  Clock::time_point drawn_at_{};
  bool shown_ = false;
};

}  // namespace qv::tools
