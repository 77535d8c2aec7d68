// qvtool, the archivist's tool: list, extract, pack and scramble issues.
#pragma once

namespace qv::tools {

// The whole program: the command named by argv[1] with its arguments; the
// exit status (usage errors 2, failures 1).
int QvtoolMain(int argc, char** argv);

}  // namespace qv::tools
