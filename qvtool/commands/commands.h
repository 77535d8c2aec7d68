// The commands of qvtool. Each takes the arguments after its name and
// returns the exit status: 0 done, 1 failed, 2 usage error (thrown as
// UsageError); each has a usage text for --help.
#pragma once

#include <span>
#include <string>

namespace qv::tools {

int RunList(std::span<const std::string> args);
int RunExtract(std::span<const std::string> args);
int RunTest(std::span<const std::string> args);
int RunPack(std::span<const std::string> args);
int RunScramble(std::span<const std::string> args);
int RunExport(std::span<const std::string> args);
int RunLint(std::span<const std::string> args);

extern const char kListUsage[];
extern const char kExtractUsage[];
extern const char kTestUsage[];
extern const char kPackUsage[];
extern const char kScrambleUsage[];
extern const char kExportUsage[];
extern const char kLintUsage[];

}  // namespace qv::tools
