// What the graphical reader's pager does to an article's text besides
// showing it, for lint's findings and export's warnings: the bytes and lines
// past its limits left out, lines cut at 255 characters, line ends of LF
// alone taken for characters (the lines they end joined into one), the text
// after the last CR dropped. Each at the line of the article it concerns, in
// words that read as a sentence: PROBLEM; EFFECT. The text reader's pager
// cuts and joins lines too, said in the same words.
#pragma once

#include <string>
#include <vector>

#include "common/article_text.h"

namespace qv::tools {

struct PagerChange {
  long line = 0;        // the article's line, from 1; 0 for the whole article
  std::string problem;  // "2 lines are longer than 255 characters (the first is here)"
  std::string effect;   // "the reader shows the first 255 characters of each"
};

// In the order of the article; nothing for an article shown as it stands.
std::vector<PagerChange> PagerChanges(const common::ArticleLines& article);

// What both pagers do alike, in the same words: lines longer than the
// characters a line keeps, and lines that hold line ends of LF alone (which
// both take for a character).
PagerChange LinesCut(const common::LinesMet& lines, std::size_t capacity);
PagerChange LinesJoined(const common::LinesMet& lines);

}  // namespace qv::tools
