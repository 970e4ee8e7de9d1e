/*
 * Titles the scheduler's message boxes from the shared state at each call, so a TitleText that
 * changes later shows in the next box.
 */
#include "scheduler/scheduler_box.h"

#include "core/state.h"

namespace velmora {

const std::string& SchedulerTitle() {
    static const std::string fallback = "Velmora";
    return G().TitleText.empty() ? fallback : G().TitleText;
}

void SchedulerBox(const std::string& text, host::Icon icon) {
    host::Ask(text, SchedulerTitle(), host::Buttons::Ok, icon);
}

}  // namespace velmora
