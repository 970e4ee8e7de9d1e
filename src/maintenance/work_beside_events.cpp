/*
 * Keeps the calling thread handling events while a worker thread does the work.
 */
#include "maintenance/work_beside_events.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/host.h"

namespace velmora {

void RunBesideEvents(const std::function<void()>& work, const std::function<void()>& eachRound) {
    // Atomic because the worker writes it while this thread reads it.
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done = true;
    });
    while (!done) {
        host::DoEvents();
        if (eachRound) eachRound();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Destroying an unjoined std::thread would terminate the program.
    worker.join();
}

}  // namespace velmora
