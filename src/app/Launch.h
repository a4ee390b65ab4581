#pragma once
// What the player does with a start's request, its own or a later start's.

#include "app/CommandLine.h"

namespace kes {

class Form1;
class Player;

// Plays, enqueues or loads what the request names; a request naming nothing changes
// nothing.
void openLaunchRequest(Player& player, const LaunchRequest& request);
// Brings the main window to the front, as when a later start hands over.
void raiseMainWindow(Form1& f1);

} // namespace kes
