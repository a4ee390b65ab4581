#pragma once
// What the player does with a start's request, its own or a later start's.

#include "app/CommandLine.h"

namespace kes {

// Plays, enqueues or loads what the request names; a request naming nothing changes
// nothing. The windows must exist.
void openLaunchRequest(const LaunchRequest& request);
// Brings the main window to the front, as when a later start hands over.
void raiseMainWindow();

} // namespace kes
