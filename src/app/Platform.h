#pragma once
// Which windowing platform to ask Qt for before the application object exists.

#include <QByteArray>

namespace kes {

// Docking the playlist window and keeping a window on top need the window places and
// stacking that X11 gives and Wayland does not: in a Wayland session without a choice
// of the user's, ask for X11 (XWayland) and fall back to Wayland. Empty: leave Qt be.
QByteArray platformRequest(const QByteArray& qtQpaPlatform, const QByteArray& sessionType,
                           const QByteArray& waylandDisplay);

// Applies the rule above to this process's environment.
void choosePlatform();

} // namespace kes
