// What every program of the project answers to --version, and the one
// addition to the readers' command lines: `--version` or `--help` given as
// the one and only argument is answered on stdout and ends the program with
// exit status 0; every other command line reaches the program unchanged
// (`kernel -skin --version` still names a skin archive).
#pragma once

#include <string>
#include <string_view>

namespace qv::common {

// "PROGRAM (QuEnVoRa) VERSION\n" with the project's version.
std::string VersionText(std::string_view program);

// True when the command line is exactly `PROGRAM --version` or
// `PROGRAM --help`, after printing VersionText(program) or `help`.
bool AnswerVersionOrHelp(int argc, const char* const* argv, std::string_view program, std::string_view help);

}  // namespace qv::common
