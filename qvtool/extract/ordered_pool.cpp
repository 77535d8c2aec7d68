// One mutex guards the counters and the done flags; workers sleep on one
// condition, the caller on another. A worker finishing the item the caller
// waits for wakes it; the caller moving on frees one slot and wakes one
// sleeping worker, past a barrier all of them. Nobody is woken who is not
// asleep: with many cores, waking every worker at every step costs more
// than the members do.
#include "qvtool/extract/ordered_pool.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace qv::host_zip {
namespace {

class Pool {
 public:
  Pool(const OrderedWork& work, std::size_t window)
      : work_(work), window_(window), done_(window, false), failures_(window) {}

  void Work(unsigned worker) {
    std::unique_lock lock(mutex_);
    for (;;) {
      while (!stop_ && !Runnable()) {
        ++sleeping_workers_;
        wake_workers_.wait(lock);
        --sleeping_workers_;
      }
      if (stop_) return;
      const std::size_t item = Started(next_run_++);
      lock.unlock();
      std::exception_ptr failure;
      try {
        work_.run(item, worker);
      } catch (...) {
        failure = std::current_exception();
      }
      lock.lock();
      failures_[item % window_] = failure;
      done_[item % window_] = true;
      if (item == next_take_ && caller_sleeps_) wake_caller_.notify_one();
    }
  }

  void Take(unsigned caller) {
    const std::size_t count = work_.in_order.size();
    for (std::size_t item = 0; item < count; ++item) {
      if (work_.in_order[item]) {
        // Every earlier item has been taken, and the workers wait at this one.
        work_.run(item, caller);
        work_.take(item);
        Advance(item + 1, true);
        continue;
      }
      WaitFor(item);
      work_.take(item);
      Advance(item + 1, false);
    }
  }

  void Stop() {
    {
      const std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_workers_.notify_all();
  }

 private:
  // The item started `position`th.
  std::size_t Started(std::size_t position) const {
    return work_.start_order.empty() ? position : work_.start_order[position];
  }

  bool Runnable() const {
    if (next_run_ >= work_.in_order.size()) return false;
    const std::size_t item = Started(next_run_);
    return item < next_take_ + window_ && !work_.in_order[item];
  }

  void WaitFor(std::size_t item) {
    std::unique_lock lock(mutex_);
    while (!done_[item % window_]) {
      if (work_.waiting) {
        lock.unlock();
        work_.waiting(item);
        lock.lock();
        if (done_[item % window_]) break;
      }
      caller_sleeps_ = true;
      if (work_.waiting) {
        wake_caller_.wait_for(lock, std::chrono::milliseconds(40));
      } else {
        wake_caller_.wait(lock);
      }
      caller_sleeps_ = false;
    }
    done_[item % window_] = false;
    if (const std::exception_ptr failure = std::move(failures_[item % window_])) std::rethrow_exception(failure);
  }

  void Advance(std::size_t next, bool past_barrier) {
    unsigned sleeping = 0;
    {
      const std::lock_guard lock(mutex_);
      next_take_ = next;
      if (past_barrier) next_run_ = next;
      sleeping = sleeping_workers_;
    }
    if (sleeping == 0) return;
    if (past_barrier) {
      wake_workers_.notify_all();
    } else {
      wake_workers_.notify_one();
    }
  }

  const OrderedWork& work_;
  const std::size_t window_;
  std::mutex mutex_;
  std::condition_variable wake_workers_;
  std::condition_variable wake_caller_;
  std::size_t next_run_ = 0;   // the place in the start order of the next item to start
  std::size_t next_take_ = 0;  // the item the caller hands over next
  bool stop_ = false;
  unsigned sleeping_workers_ = 0;
  bool caller_sleeps_ = false;
  std::vector<bool> done_;     // a slot's item has run
  std::vector<std::exception_ptr> failures_;
};

// Stops the workers (and lets the threads be joined) however Take ends.
class StopOnExit {
 public:
  explicit StopOnExit(Pool& pool) : pool_(pool) {}
  StopOnExit(const StopOnExit&) = delete;
  StopOnExit& operator=(const StopOnExit&) = delete;
  ~StopOnExit() { pool_.Stop(); }

 private:
  Pool& pool_;
};

}  // namespace

void RunOrdered(const OrderedWork& work, unsigned workers, std::size_t window) {
  Pool pool(work, window);
  std::vector<std::jthread> threads;  // joined after the stop below
  const StopOnExit stop(pool);
  threads.reserve(workers);
  for (unsigned w = 0; w < workers; ++w) threads.emplace_back([&pool, w] { pool.Work(w); });
  pool.Take(workers);
}

}  // namespace qv::host_zip
