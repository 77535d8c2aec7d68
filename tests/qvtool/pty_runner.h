// Running the built qvtool on a pseudo-terminal, as a user at a terminal
// runs it: standard input, output and error are the terminal; `input` is
// typed in before it starts (the terminal keeps it line by line until read,
// "\x04" at a line's start is the end of input). What the terminal shows
// comes back as one text (its "\n" turned into "\r\n", the typing echoed).
#pragma once

#include <string>
#include <vector>

#include "tool_runner.h"

namespace qv::test {

// `columns` wide; `out` holds all it showed, `err` stays empty.
RunResult RunQvtoolOnPty(const std::vector<std::string>& args, const std::string& input, int columns = 100);

}  // namespace qv::test
