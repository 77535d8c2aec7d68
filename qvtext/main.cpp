// qvtext: the text-mode reader of the magazine, on a terminal or in a window.
#include "common/program_info.h"
#include "qvtext/program.h"
#include "qvtext/window_front_end.h"

namespace {

constexpr char kHelp[] =
    "usage: qvtext\n"
    "\n"
    "The text reader of the disk magazine QuEnVoRa #1: the 80x25 colour text\n"
    "screen, in the terminal (which needs 80 columns and 25 rows) or, with no\n"
    "terminal, in a window. It reads quenvora.dat from the current directory.\n"
    "\n"
    "  --help          this text (as the only argument)\n"
    "  --version       the version (as the only argument)\n"
    "\n"
    "Keys: the arrows to move, Enter to open, PgUp/PgDn and the arrows to turn\n"
    "pages, Esc to go back and to leave.\n"
    "The quenvora launcher opens an issue from anywhere; see quenvora(6).\n";

}  // namespace

int main(int argc, char** argv) {
  if (qv::common::AnswerVersionOrHelp(argc, argv, "qvtext", kHelp)) return 0;
  return qv::qvtext::QvtextMain(argc, argv, qv::qvtext::OpenWindowFrontEnd);
}
