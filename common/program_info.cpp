#include "common/program_info.h"

#include <cstdio>

namespace qv::common {

std::string VersionText(std::string_view program) {
  return std::string(program) + " (QuEnVoRa) " QV_VERSION "\n";
}

bool AnswerVersionOrHelp(int argc, const char* const* argv, std::string_view program, std::string_view help) {
  if (argc != 2) return false;
  const std::string_view argument = argv[1];
  if (argument == "--version") {
    std::fputs(VersionText(program).c_str(), stdout);
    return true;
  }
  if (argument == "--help") {
    std::fwrite(help.data(), 1, help.size(), stdout);
    return true;
  }
  return false;
}

}  // namespace qv::common
