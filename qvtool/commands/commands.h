// The commands of qvtool and the table qvtool dispatches on. Each takes the
// arguments after its name and returns the exit status: 0 done, 1 failed,
// 2 usage error (thrown as UsageError); each has a usage text for --help.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace qv::tools {

int RunList(std::span<const std::string> args);
int RunExtract(std::span<const std::string> args);
int RunTest(std::span<const std::string> args);
int RunPack(std::span<const std::string> args);
int RunScramble(std::span<const std::string> args);
int RunExport(std::span<const std::string> args);
int RunLint(std::span<const std::string> args);
int RunUnpack(std::span<const std::string> args);

extern const char kListUsage[];
extern const char kExtractUsage[];
extern const char kTestUsage[];
extern const char kPackUsage[];
extern const char kScrambleUsage[];
extern const char kLintUsage[];
extern const char kUnpackUsage[];

struct Command {
  std::string_view name;
  int (*run)(std::span<const std::string> args);
  std::string_view summary;  // its lines in qvtool's own usage
};

// Every command, in the order qvtool's usage names them.
inline constexpr Command kCommands[] = {
    {"list", RunList,
     "  list [-v] [-O CHARSET] ARCHIVE [PATTERN...]\n"
     "                                            the members, with sizes, method and date\n"},
    {"extract", RunExtract,
     "  extract [-d DIR] [-jnoqC] [-O CHARSET] ARCHIVE [PATTERN...] [-x PATTERN...]\n"
     "                                            members into a folder\n"},
    {"test", RunTest, "  test [-P PASSWORD] ARCHIVE [PATTERN...]   decode every member, check its CRC\n"},
    {"pack", RunPack,
     "  pack [--zip] [--method M] [--method-for GLOB=M] DIR OUT\n"
     "                                            a data file (or ZIP archive) from a folder\n"},
    {"unpack", RunUnpack,
     "  unpack [--to-utf8] [--overwrite] ISSUE DIR\n"
     "                                            the files pack makes the issue of again\n"},
    {"scramble", RunScramble, "  scramble [--key N|auto] IN OUT            XOR with the key, both ways\n"},
    {"export", RunExport,
     "  export [--format html|epub|text|reader] [--title T ...] ISSUE OUT\n"
     "                                            the issue as a web site, e-book, text or the\n"
     "                                            readers' own web page\n"},
    {"lint", RunLint, "  lint [--json] ISSUE                       what would trip either reader\n"},
};

}  // namespace qv::tools
