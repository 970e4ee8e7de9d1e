// File work of a merge done beside the window thread, which lets pending
// events run meanwhile, so the merge's window repaints and the station
// timers keep running through a long copy, read or flush.
#pragma once

#include <functional>

namespace velmora {

// Runs `work` on a thread of its own and returns when it is done; until
// then the calling (window) thread lets pending events run every few
// milliseconds and calls `eachRound` after each round. `work` touches files
// only: no window, no message, no shared state of the program.
void RunBesideEvents(const std::function<void()>& work, const std::function<void()>& eachRound = {});

}  // namespace velmora
