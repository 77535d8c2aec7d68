// qvtext: the text-mode reader of the magazine, on a terminal or in a window.
#include "qvtext/program.h"
#include "qvtext/window_front_end.h"

int main(int argc, char** argv) { return qv::qvtext::QvtextMain(argc, argv, qv::qvtext::OpenWindowFrontEnd); }
