// A run of the reader through its seams: a scratch directory, a headless
// front end, scripted keys, and the screen as it stood at every key read.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvtext/console.h"
#include "qvtext/headless_front_end.h"
#include "qvtext/scripted_keys.h"
#include "scratch_dir.h"

namespace qv::test {

inline constexpr qvtext::KeyPress kEnter = qvtext::KeyPress::Character(13);
inline constexpr qvtext::KeyPress kEsc = qvtext::KeyPress::Character(27);
inline constexpr qvtext::KeyPress kSpace = qvtext::KeyPress::Character(32);
inline constexpr qvtext::KeyPress kUp = qvtext::KeyPress::Extended(72);
inline constexpr qvtext::KeyPress kDown = qvtext::KeyPress::Extended(80);
inline constexpr qvtext::KeyPress kLeft = qvtext::KeyPress::Extended(75);
inline constexpr qvtext::KeyPress kRight = qvtext::KeyPress::Extended(77);
inline constexpr qvtext::KeyPress kPageUp = qvtext::KeyPress::Extended(73);
inline constexpr qvtext::KeyPress kPageDown = qvtext::KeyPress::Extended(81);

class ReaderRun : public ::testing::Test {
 protected:
  ReaderRun() {
    keys.set_on_read([this](std::size_t) { shots.push_back(console.screen); });
  }
  void Press(std::initializer_list<qvtext::KeyPress> presses) {
    for (const qvtext::KeyPress& key : presses) keys.Add(key);
  }
  void PressTimes(qvtext::KeyPress key, int times) {
    for (int i = 0; i < times; ++i) keys.Add(key);
  }

  ScratchDir scratch;
  qvtext::HeadlessFrontEnd front_end;
  qvtext::ScriptedKeys keys;
  qvtext::Console console{front_end, keys};
  std::vector<qvtext::TextScreen> shots;  // the screen at key read i
};

// Characters x to x+length-1 of row y.
std::string TextAt(const qvtext::TextScreen& screen, int x, int y, int length);
// The characters down column x from row y.
std::string TextDown(const qvtext::TextScreen& screen, int x, int y, int length);
// True when every cell of columns x..x+length-1 of row y has `attribute`.
bool AttributesAre(const qvtext::TextScreen& screen, int x, int y, int length, std::uint8_t attribute);
// Rows y1..y2 as text, trailing spaces dropped, joined by '|'.
std::string Rows(const qvtext::TextScreen& screen, int y1, int y2);

}  // namespace qv::test
