/*
 * Spreads the indices below `count` over threads that share one atomic counter, the calling thread
 * among them. A call that throws fills only its own index's slot, and the other indices still run.
 * The slots are read once the helpers have ended.
 */
#include "qvtool/shared/on_cores.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <vector>

#include "qvtool/extract/extractor.h"

namespace qv::tools {

void ForEachOnCores(std::size_t count, std::size_t per_thread, const std::function<void(std::size_t)>& work) {
  // With count 100 and per_thread 30 three threads are wanted: two helpers and the caller.
  const std::size_t threads = std::clamp<std::size_t>(count / std::max<std::size_t>(per_thread, 1), 1,
                                                      host_zip::UsableCores());
  std::atomic<std::size_t> next = 0;
  std::vector<std::exception_ptr> failures(count);
  const auto take = [&] {
    for (std::size_t i = next++; i < count; i = next++) {
      try {
        work(i);
      } catch (...) {
        failures[i] = std::current_exception();
      }
    }
  };
  {
    // The end of this block joins the helpers, so nothing writes to `failures` when it is read
    // below.
    std::vector<std::jthread> helpers;
    for (std::size_t t = 1; t < threads; ++t) helpers.emplace_back(take);
    take();
  }
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
}

}  // namespace qv::tools
