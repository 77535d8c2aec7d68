// Xvfb started with -displayfd, so it picks a free display number and tells
// us when it accepts connections; killed and reaped at the end.
#include "tests/support/x_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

extern char** environ;

namespace qv::test {

namespace {

constexpr int kStartTimeoutMs = 10000;

bool OnPath(const char* tool) {
  std::string command = std::string("command -v ") + tool + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

}  // namespace

bool XDisplay::Start(std::string& why) {
  for (const char* tool : {"Xvfb", "xdotool", "xwininfo", "import"}) {
    if (!OnPath(tool)) {
      why = std::string(tool) + " is not installed";
      return false;
    }
  }
  int ready[2];
  if (pipe(ready) != 0) {
    why = "pipe failed";
    return false;
  }
  std::string fd_text = std::to_string(ready[1]);
  const char* argv[] = {"Xvfb", "-displayfd", fd_text.c_str(), "-screen", "0", "1920x1080x24",
                        "-nolisten", "tcp", "-wr", "-noreset", nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, ready[0]);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  int spawned = posix_spawnp(&server_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(ready[1]);
  if (spawned != 0) {
    close(ready[0]);
    server_ = -1;
    why = "Xvfb could not be started";
    return false;
  }
  // The display number arrives as a line on the pipe once the server is up.
  std::string number;
  pollfd waiting{ready[0], POLLIN, 0};
  while (number.find('\n') == std::string::npos && poll(&waiting, 1, kStartTimeoutMs) == 1) {
    char buffer[16];
    ssize_t got = read(ready[0], buffer, sizeof buffer);
    if (got <= 0) break;
    number.append(buffer, std::size_t(got));
  }
  close(ready[0]);
  if (number.find('\n') == std::string::npos) {
    why = "Xvfb did not come up";
    return false;
  }
  number.pop_back();
  display_ = ":" + number;
  setenv("DISPLAY", display_.c_str(), 1);
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("SDL_VIDEODRIVER");
  return true;
}

bool XDisplay::StartWindowManager() {
  if (!OnPath("evilwm")) return false;
  // Xvfb has only its built-in fonts.
  const char* argv[] = {"evilwm", "-fn", "fixed", nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  int spawned = posix_spawnp(&window_manager_, "evilwm", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    window_manager_ = -1;
    return false;
  }
  // It has taken the root window once it answers for it.
  for (int attempt = 0; attempt < 50; ++attempt) {
    if (Run("xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'")) return true;
    usleep(100 * 1000);
  }
  return false;
}

XDisplay::~XDisplay() {
  if (window_manager_ > 0) {
    kill(window_manager_, SIGTERM);
    waitpid(window_manager_, nullptr, 0);
  }
  if (server_ > 0) {
    kill(server_, SIGTERM);
    waitpid(server_, nullptr, 0);
  }
}

bool XDisplay::Run(const std::string& command) const {
  std::string line = "DISPLAY=" + display_ + " " + command + " >/dev/null 2>&1";
  return std::system(line.c_str()) == 0;
}

bool XDisplay::WindowOrigin(const std::string& title, int& x, int& y) const {
  std::string command = "DISPLAY=" + display_ + " xwininfo -name '" + title + "' 2>/dev/null";
  FILE* info = popen(command.c_str(), "r");
  if (info == nullptr) return false;
  int found = 0;
  char line[256];
  while (std::fgets(line, sizeof line, info) != nullptr) {
    found += std::sscanf(line, " Absolute upper-left X: %d", &x) == 1;
    found += std::sscanf(line, " Absolute upper-left Y: %d", &y) == 1;
  }
  pclose(info);
  return found == 2;
}

std::optional<gfx::RgbPicture> XDisplay::Capture() const {
  const auto file = std::filesystem::temp_directory_path() / ("qv-shot-" + std::to_string(getpid()) + ".png");
  std::optional<gfx::RgbPicture> shot;
  if (Run("import -window root " + file.string())) shot = gfx::ReadPng(file);
  std::filesystem::remove(file);
  if (shot && (shot->width != kWidth || shot->height != kHeight)) shot.reset();
  return shot;
}

}  // namespace qv::test
