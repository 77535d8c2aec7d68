// Option parsing shared by the commands.
#include "qvtool/commands/command_line.h"

#include <algorithm>

#include "qvtool/shared/tool_error.h"

namespace qv::tools {
namespace {

const OptionSpec* Find(std::span<const OptionSpec> known, std::string_view name) {
  auto it = std::find_if(known.begin(), known.end(), [&](const OptionSpec& o) { return o.name == name; });
  return it == known.end() ? nullptr : &*it;
}

// Whether `arg` (at least two bytes, the first '-') is options of `known`:
// "--", help, a known long option, or letters that are all known short
// options up to one that takes what follows.
bool IsOptionArgument(const std::string& arg, std::span<const OptionSpec> known) {
  if (arg == "--" || arg == "--help" || arg == "-h") return true;
  if (arg.starts_with("--")) {
    const std::size_t equals = arg.find('=');
    const OptionSpec* spec = Find(known, std::string_view(arg).substr(0, equals));
    return spec != nullptr && (spec->takes_value || equals == std::string::npos);
  }
  for (std::size_t k = 1; k < arg.size(); ++k) {
    const OptionSpec* spec = Find(known, std::string("-") + arg[k]);
    if (spec == nullptr) return false;
    if (spec->takes_value || spec->takes_rest) return true;
  }
  return true;
}

}  // namespace

bool CommandLine::Has(std::string_view name) const {
  return std::any_of(options.begin(), options.end(), [&](const auto& o) { return o.first == name; });
}

CommandLine ParseCommandLine(std::span<const std::string> args, std::span<const OptionSpec> known, OperandRule rule) {
  CommandLine line;
  bool options_ended = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool among_patterns = rule == OperandRule::kArchiveThenPatterns && !line.operands.empty();
    if (options_ended || arg.size() < 2 || arg[0] != '-' || (among_patterns && !IsOptionArgument(arg, known))) {
      line.operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      line.help = true;
      continue;
    }
    if (arg.starts_with("--")) {
      const std::size_t equals = arg.find('=');
      const std::string name = arg.substr(0, equals);
      const OptionSpec* spec = Find(known, name);
      if (!spec) throw UsageError("unknown option " + name);
      if (!spec->takes_value) {
        if (equals != std::string::npos) throw UsageError(name + " takes no value");
        line.options.emplace_back(name, "");
      } else if (equals != std::string::npos) {
        line.options.emplace_back(name, arg.substr(equals + 1));
      } else if (i + 1 < args.size()) {
        line.options.emplace_back(name, args[++i]);
      } else {
        throw UsageError(name + " needs a value");
      }
      continue;
    }
    for (std::size_t k = 1; k < arg.size(); ++k) {
      const std::string name = std::string("-") + arg[k];
      const OptionSpec* spec = Find(known, name);
      if (!spec) throw UsageError("unknown option " + name);
      if (spec->takes_rest) {
        if (k + 1 < arg.size()) throw UsageError(name + " takes the arguments after it: it ends a group (" + arg + ")");
        if (i + 1 >= args.size()) throw UsageError(name + " needs at least one PATTERN");
        for (++i; i < args.size(); ++i) line.options.emplace_back(name, args[i]);
        break;
      }
      if (!spec->takes_value) {
        line.options.emplace_back(name, "");
      } else if (k + 1 < arg.size()) {
        line.options.emplace_back(name, arg.substr(k + 1));
        break;
      } else if (i + 1 < args.size()) {
        line.options.emplace_back(name, args[++i]);
      } else {
        throw UsageError(name + " needs a value");
      }
    }
  }
  return line;
}

}  // namespace qv::tools
