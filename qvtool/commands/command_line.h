// The arguments of one qvtool command: options (long "--name", "--name
// VALUE" or "--name=VALUE"; short "-x", several may share one dash) in any
// place among the operands, "--" ending the options.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::tools {

struct OptionSpec {
  std::string_view name;  // "--method" or "-j"
  bool takes_value = false;
};

struct CommandLine {
  std::vector<std::pair<std::string, std::string>> options;  // in the order given; value empty for flags
  std::vector<std::string> operands;
  bool help = false;  // --help or -h

  bool Has(std::string_view name) const;
};

// Throws UsageError for an unknown option or a missing value.
CommandLine ParseCommandLine(std::span<const std::string> args, std::span<const OptionSpec> known);

}  // namespace qv::tools
