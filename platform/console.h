// The text console of the start-up phase: code page 437 lines shown as UTF-8
// on standard output, a text colour, clearing (only where standard output is
// a terminal) and the one key read of a failure path (only where standard
// input is a terminal; elsewhere the wait ends at once); and the lines that
// name a cause on standard error.
#pragma once

#include <string_view>

namespace qv::platform {

void ClearConsole();
void WriteConsoleLine(std::string_view cp437);
void WriteConsole(std::string_view cp437);  // without the line break
// One of the 16 text colours; 7 (light grey) is the normal one.
void SetConsoleTextColour(int colour);
void WaitConsoleKey();

// One line on standard error, after the program's name and a colon: what
// went wrong with a file written for the user, which the screen does not
// say. UTF-8 text (a name of code page 437 bytes goes through Cp437ToUtf8).
void WriteErrorLine(std::string_view utf8);

}  // namespace qv::platform
