// Work on the usable cores for parts of export and lint that do not depend
// on one another (the pages' markup, the e-book's deflating, the pictures'
// decoding): each index given to one call, the results left where the calls
// put them, so that what is written from them is the same as from one call
// after the other.
#pragma once

#include <cstddef>
#include <functional>

namespace qv::tools {

// Calls work(i) once for each i below `count`, on as many threads as there
// are `per_thread` indices (at least one, at most one a usable core). When
// calls throw, the exception of the lowest index is rethrown once all ended.
void ForEachOnCores(std::size_t count, std::size_t per_thread, const std::function<void(std::size_t)>& work);

}  // namespace qv::tools
