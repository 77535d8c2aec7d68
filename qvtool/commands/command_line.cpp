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

}  // namespace

bool CommandLine::Has(std::string_view name) const {
  return std::any_of(options.begin(), options.end(), [&](const auto& o) { return o.first == name; });
}

CommandLine ParseCommandLine(std::span<const std::string> args, std::span<const OptionSpec> known) {
  CommandLine line;
  bool options_ended = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options_ended || arg.size() < 2 || arg[0] != '-') {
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
      if (spec->takes_value) throw UsageError(name + " needs a value");  // no short option takes one
      line.options.emplace_back(name, "");
    }
  }
  return line;
}

}  // namespace qv::tools
