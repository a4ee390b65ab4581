#pragma once
// Windows that belong to the main window's taskbar entry: on X11 a utility window owned by
// another still gets an entry of its own from some taskbars (tint2, fluxbox's) unless it
// asks to be left out (_NET_WM_STATE_SKIP_TASKBAR). Such a window is hidden and shown again
// often (the playlist window), and a window manager still withdrawing it from its last
// showing can drop its states, on-top included, or the window itself: both are asked for
// again. Elsewhere nothing is done.

class QWidget;

namespace kes {

// From now on, each time the window is shown it asks to be left out of the taskbar, and to
// be mapped and kept on top (where it stays on top) while it is shown.
void leaveOutOfTaskbar(QWidget* window);

} // namespace kes
