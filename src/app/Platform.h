#pragma once
// Which windowing platform to ask Qt for before the application object exists.

#include <QByteArray>

namespace kes {

// Docking the playlist window and keeping a window on top need the window places and
// stacking that X11 gives and Wayland does not: in a Wayland session without a choice
// of the user's, ask for X11 (XWayland) and fall back to Wayland. Empty: leave Qt be.
QByteArray platformRequest(const QByteArray& qtQpaPlatform, const QByteArray& sessionType,
                           const QByteArray& waylandDisplay);

// Where no session bus is advertised (no address, no $XDG_RUNTIME_DIR/bus), libdbus
// would spawn dbus-launch the moment Qt's accessibility bridge asks for a bus: at
// start-up, for nothing, since no assistive tool can be listening. Returns the address
// that says "none" in that case, empty otherwise.
QByteArray sessionBusAddress(const QByteArray& busAddress, const QByteArray& runtimeFolder,
                             bool (*exists)(const QByteArray& path));

// Applies both rules above to this process's environment.
void choosePlatform();

// glibc's heap settings for a long-running player; first thing in main, before any thread.
void tuneHeap();

} // namespace kes
