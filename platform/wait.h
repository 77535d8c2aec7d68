// The programs' one way to let time pass. On a desktop the thread sleeps; in
// a web page the wait goes back to the browser (the program runs on the
// page's only thread), which shows what was drawn and takes input meanwhile.
#pragma once

#include <chrono>

namespace qv::platform {

void SleepUntil(std::chrono::steady_clock::time_point when);
void SleepFor(std::chrono::steady_clock::duration span);

}  // namespace qv::platform
