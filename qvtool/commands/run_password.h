// The password of one qvtool run: the one -P gives, or else asked for on
// the terminal (without echo) when the first encrypted member needs one,
// and kept for the rest of the run. Without a terminal nothing is asked.
#pragma once

#include <optional>
#include <string>

#include "qvtool/extract/member_decoder.h"

namespace qv::tools {

class RunPassword {
 public:
  explicit RunPassword(std::optional<std::string> given) : password_(std::move(given)), asked_(password_.has_value()) {}
  RunPassword(const RunPassword&) = delete;
  RunPassword& operator=(const RunPassword&) = delete;

  // For the extraction: calls back into this object, which must outlive it.
  host_zip::PasswordSource Source();

 private:
  std::optional<std::string> password_;
  bool asked_;
};

}  // namespace qv::tools
