// A front end for the tests and the benchmarks, in a header of its own that
// no program includes.
#pragma once

#include <cstddef>
#include <functional>

#include "qvtext/front_end.h"

namespace qv::qvtext {

// No picture and no waiting: for tests and benchmarks. Counts the retraces
// it is asked to wait for; `on_retrace` sees the screen at every one.
class HeadlessFrontEnd : public FrontEnd {
 public:
  void Show(const TextScreen&) override {}
  void WaitRetrace(const TextScreen& screen) override {
    ++retraces_;
    if (on_retrace_) on_retrace_(screen);
  }
  std::size_t retraces() const { return retraces_; }
  void set_on_retrace(std::function<void(const TextScreen&)> on_retrace) { on_retrace_ = std::move(on_retrace); }

 private:
  std::size_t retraces_ = 0;
  std::function<void(const TextScreen&)> on_retrace_;
};

}  // namespace qv::qvtext
