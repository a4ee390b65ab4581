#pragma once
// Windows that belong to the main window's taskbar entry: on X11 a utility window owned by
// another still gets an entry of its own from some taskbars (tint2, fluxbox's) unless it
// asks to be left out (_NET_WM_STATE_SKIP_TASKBAR). Elsewhere nothing is done.

class QWidget;

namespace kes {

// From now on, each time the window is shown it asks to be left out of the taskbar.
void leaveOutOfTaskbar(QWidget* window);

} // namespace kes
