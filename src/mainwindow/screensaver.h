// The desktop screen saver while the program runs. Switching it "off"
// inhibits it for this program's window (xdg-screensaver suspend), so it
// comes back by itself when the program ends, however it ends; switching it
// "on" lifts the inhibition. Where the desktop offers no such tool nothing
// happens and both answer off.
#pragma once

#include <string>

namespace velmora {

bool IsScreenSaverActive();
// `windowId` is the native id of the main window.
bool SetScreenSaverActive(bool active, unsigned long long windowId);

// The tool used, or "" when there is none (tests may point it elsewhere).
std::string ScreenSaverTool();
void SetScreenSaverTool(const std::string& program);
void ResetScreenSaverTool();

}  // namespace velmora
