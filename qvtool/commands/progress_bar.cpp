#include "qvtool/commands/progress_bar.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>

namespace qv::tools {
namespace {

constexpr int kBarWidth = 20;
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);
constexpr double kRateAfterSeconds = 0.5;

std::string Duration(double seconds) {
  const auto s = static_cast<std::uint64_t>(std::llround(seconds));
  char text[32];
  if (s >= 3600) {
    std::snprintf(text, sizeof text, "%" PRIu64 ":%02" PRIu64 ":%02" PRIu64, s / 3600, s / 60 % 60, s % 60);
  } else {
    std::snprintf(text, sizeof text, "%" PRIu64 ":%02" PRIu64, s / 60, s % 60);
  }
  return text;
}

// Columns of UTF-8 text, a character a column.
std::size_t Columns(std::string_view text) {
  std::size_t n = 0;
  for (const char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

// The last `columns` characters of `text`.
std::string_view Tail(std::string_view text, std::size_t columns) {
  std::size_t at = text.size();
  for (std::size_t n = 0; at > 0;) {
    --at;
    if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80 && ++n == columns) break;
  }
  return text.substr(at);
}

}  // namespace

std::string ByteCount(std::uint64_t bytes) {
  static const char* const kUnits[] = {"KiB", "MiB", "GiB", "TiB"};
  char text[32];
  if (bytes < 1024) {
    std::snprintf(text, sizeof text, "%" PRIu64 " B", bytes);
    return text;
  }
  double value = static_cast<double>(bytes) / 1024;
  int unit = 0;
  while (value >= 1024 && unit < 3) {
    value /= 1024;
    ++unit;
  }
  std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
  return text;
}

std::string FormatProgressBar(const ProgressState& state, int width) {
  const std::uint64_t done = std::min(state.done, state.total);
  const int percent = state.total == 0 ? 100 : static_cast<int>(done * 100 / state.total);
  const int filled = percent * kBarWidth / 100;
  char head[48];
  std::snprintf(head, sizeof head, "%3d%% [", percent);
  std::string line = head;
  line.append(static_cast<std::size_t>(filled), '#').append(static_cast<std::size_t>(kBarWidth - filled), ' ');
  line += "] " + ByteCount(done) + " of " + ByteCount(state.total);
  if (state.seconds >= kRateAfterSeconds) {
    const double rate = static_cast<double>(done) / state.seconds;
    line += "  " + ByteCount(static_cast<std::uint64_t>(rate)) + "/s";
    if (rate > 0) line += "  " + Duration(static_cast<double>(state.total - done) / rate) + " left";
  }
  const std::size_t room = width > 1 ? static_cast<std::size_t>(width - 1) : 0;
  if (Columns(line) > room) return line.substr(0, room);  // all ASCII
  const std::size_t left = room - Columns(line);
  if (!state.name.empty() && left >= 2 + 8) {  // a name is worth showing from 8 columns
    line += "  ";
    if (Columns(state.name) <= left - 2) {
      line += state.name;
    } else {
      line += "...";
      line += Tail(state.name, left - 5);
    }
  }
  return line;
}

ProgressBar::ProgressBar(std::FILE* out, std::uint64_t total, int width) : out_(out), total_(total), width_(width) {}

void ProgressBar::Update(std::uint64_t done, std::string_view name) {
  const Clock::time_point now = Clock::now();
  if (shown_ && now - drawn_at_ < kRedrawEvery) return;
  drawn_at_ = now;
  Draw(done, name);
}

void ProgressBar::Draw(std::uint64_t done, std::string_view name) {
  const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
  const std::string line = FormatProgressBar({done, total_, seconds, name}, width_);
  std::fprintf(out_, "\r%s\033[K", line.c_str());
  std::fflush(out_);
  shown_ = true;
}

void ProgressBar::Clear() {
  if (!shown_) return;
  std::fputs("\r\033[K", out_);
  std::fflush(out_);
  shown_ = false;
}

}  // namespace qv::tools
