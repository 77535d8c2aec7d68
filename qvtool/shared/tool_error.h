// The two ways a qvtool command fails: a usage error (exit status 2, with a
// pointer to --help) and a failure of the work itself (exit status 1); both
// carry the sentence shown after "qvtool: ".
#pragma once

#include <stdexcept>
#include <string>

namespace qv::tools {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ToolError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace qv::tools
