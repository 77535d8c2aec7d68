// Work on several threads, results taken in order: items 0..count-1 run on
// a few worker threads and are handed to the calling thread one by one in
// index order, whatever order they finished in. An item marked in order is
// a barrier: the calling thread runs it itself once every earlier item has
// been handed over, and no later item starts before it has been. Workers
// run at most `window` items beyond the one the caller waits for, so a
// caller keeps the results of items in a ring of `window` slots (item i in
// slot i % window, free again once item i has been taken).
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

namespace qv::host_zip {

struct OrderedWork {
  std::vector<bool> in_order;  // one entry an item
  // The order workers start items in (empty: index order): a permutation
  // that leaves every in-order item in its place and moves the others only
  // within runs of at most `window` items between them. Items are taken in
  // index order all the same.
  std::vector<std::size_t> start_order;
  // Runs an item: `worker` is 0..workers-1 on a worker thread, `workers`
  // on the calling thread (for a barrier).
  std::function<void(std::size_t item, unsigned worker)> run;
  // On the calling thread, in index order, once `run` has returned.
  std::function<void(std::size_t item)> take;
  // On the calling thread, now and then (every few hundredths of a second)
  // while it waits for `item`; may be unset.
  std::function<void(std::size_t item)> waiting;
};

// Returns when every item has been taken. An exception from `run` is
// thrown here at its item's turn (the items after it are not taken).
void RunOrdered(const OrderedWork& work, unsigned workers, std::size_t window);

}  // namespace qv::host_zip
