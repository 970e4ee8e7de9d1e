// The scheduler's message boxes: its windows and its mail speak under the
// program's title.
#pragma once

#include <string>

#include "platform/host.h"

namespace velmora {

// TitleText, or "Velmora" while that is empty.
const std::string& SchedulerTitle();

// A message with an OK button under that title.
void SchedulerBox(const std::string& text, host::Icon icon = host::Icon::None);

}  // namespace velmora
