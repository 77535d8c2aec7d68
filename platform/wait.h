// The programs' one way to let time pass. On a desktop the thread sleeps; in
// a web page the wait goes back to the browser (the program runs on the
// page's only thread), which shows what was drawn and takes input meanwhile.
#pragma once

#include <chrono>

namespace qv::platform {

void SleepUntil(std::chrono::steady_clock::time_point when);
void SleepFor(std::chrono::steady_clock::duration span);

// Lets the host show the frame just presented before long work: a web
// page's browser paints only while the program waits, so there it waits a
// frame's time, unless it waited less than 100 ms ago (work that shows
// frames one after another pays at most a sixth of its time); a desktop
// window shows it at once, and nothing waits.
void LetHostShowFrame();

}  // namespace qv::platform
