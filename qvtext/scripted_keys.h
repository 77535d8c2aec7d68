// Keys from a list, for the tests and the benchmarks: a KeySource of their
// own file, which no program links.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <initializer_list>

#include "qvtext/keys.h"

namespace qv::qvtext {

// Keys from a list, for tests and benchmarks. Every key is typed at the
// moment it is read, so none is ever waiting for the drain. `on_read` runs
// before each key is handed out (a test takes its snapshot there); reading
// past the end throws std::runtime_error, so a script never hangs.
class ScriptedKeys : public KeySource {
 public:
  ScriptedKeys() = default;
  ScriptedKeys(std::initializer_list<KeyPress> keys) : keys_(keys) {}

  void Add(KeyPress key) { keys_.push_back(key); }
  void set_on_read(std::function<void(std::size_t read_index)> on_read) { on_read_ = std::move(on_read); }

  KeyPress WaitKey() override;
  void DiscardWaitingKeys() override {}

 private:
  std::deque<KeyPress> keys_;
  std::size_t reads_ = 0;
  std::function<void(std::size_t)> on_read_;
};

}  // namespace qv::qvtext
