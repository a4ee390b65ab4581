#pragma once
// What the player does for a later start besides opening its request.

namespace kes {

class Form1;

// Brings the main window to the front, as when a later start hands over.
void raiseMainWindow(Form1& f1);

} // namespace kes
