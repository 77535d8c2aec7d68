// Asked once: a run with many encrypted members prompts a single time.
#include "qvtool/commands/run_password.h"

#include <cstdio>

#include "methods/password_prompt.h"

namespace qv::tools {

host_zip::PasswordSource RunPassword::Source() {
  return [this]() -> std::optional<std::string> {
    if (!asked_) {
      asked_ = true;
      std::fflush(stdout);
      password_ = methods::PromptPassword("Password: ");
    }
    return password_;
  };
}

}  // namespace qv::tools
