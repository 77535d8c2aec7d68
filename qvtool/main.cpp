// qvtool: list, extract, pack, scramble, export and lint issues of the magazine.
#include "platform/runtime_error.h"
#include "qvtool/commands/qvtool.h"

int main(int argc, char** argv) {
  return qv::platform::RunProgram([&] { return qv::tools::QvtoolMain(argc, argv); });
}
