// Asking for a password on the controlling terminal without echo.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qv::methods {

// Writes `prompt` to the terminal, reads one line with echo off and puts
// the terminal back; nullopt when there is no terminal (or input ends
// before a line).
std::optional<std::string> PromptPassword(std::string_view prompt);

// The same over an open terminal descriptor (tests use a pseudo-terminal).
std::optional<std::string> PromptPasswordOn(int terminal_fd, std::string_view prompt);

}  // namespace qv::methods
