// An article's lines laid out for a screen of any width, as the e-book
// shows them: prose reflows, and what is drawn in columns keeps them.
//
// The lines between blank lines (only spaces) make a run. A run is prose,
// one paragraph whose lines join with a space, when none of its lines
// keeps columns and none but the first starts with a space (a first line
// may be indented or centred; a list, a hanging indent or a signature
// pushed to the right is not prose). A line keeps its columns when it
// holds a box-drawing or block character (code page 437 0xB0-0xDF), a run
// of three or more spaces between characters (alignment), or fewer letters
// than other characters (rules, score lines, code, tracker rows). Any other
// run is kept as it stands, in the magazine's font, at a size at which its
// widest line takes the width of 16 letters of text (a narrow screen's).
#pragma once

#include <span>
#include <string>

namespace qv::tools {

// The XHTML of code page 437 `lines`: <p> paragraphs and <pre class="fixed">
// blocks.
std::string ReflowedLines(std::span<const std::string> lines);

}  // namespace qv::tools
