// The scripted key source.
#include "qvtext/scripted_keys.h"

#include <stdexcept>

namespace qv::qvtext {

KeyPress ScriptedKeys::WaitKey() {
  if (on_read_) on_read_(reads_);
  ++reads_;
  if (keys_.empty()) throw std::runtime_error("scripted keys ran out");
  KeyPress key = keys_.front();
  keys_.pop_front();
  return key;
}

}  // namespace qv::qvtext
