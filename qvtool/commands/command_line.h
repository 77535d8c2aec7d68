// The arguments of one qvtool command: options (long "--name", "--name
// VALUE" or "--name=VALUE"; short "-x", several may share one dash, one
// that takes a value the rest of its argument or the next) in any place
// among the operands, "--" ending the options. In the shape of unzip's
// command line (an ARCHIVE, then PATTERNs), an argument after the first
// operand that is no option of the command's is an operand too: "-name" is
// a pattern.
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
  // A short option that takes every argument after it, each given as this
  // option with that value (unzip's -x): the last letter of its group.
  bool takes_rest = false;
};

enum class OperandRule {
  kOptionsAnywhere,
  kArchiveThenPatterns,  // after the first operand, what is no option is an operand
};

struct CommandLine {
  std::vector<std::pair<std::string, std::string>> options;  // in the order given; value empty for flags
  std::vector<std::string> operands;
  bool help = false;  // --help or -h

  bool Has(std::string_view name) const;
};

// Throws UsageError for an unknown option or a missing value.
CommandLine ParseCommandLine(std::span<const std::string> args, std::span<const OptionSpec> known,
                             OperandRule rule = OperandRule::kOptionsAnywhere);

}  // namespace qv::tools
