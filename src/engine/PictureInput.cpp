/*
 * Fetches the native Wayland objects behind a window from Qt's platform plugin and empties the
 * surface's input region, returning early when one is not available.
 */
#include "engine/PictureInput.h"

#include <QGuiApplication>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>
#include <wayland-client-protocol.h>

namespace kes {

void letPointerThrough(QWindow* window) {
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return;
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    if (!native || !window->handle()) return;
    auto* surface = static_cast<wl_surface*>(native->nativeResourceForWindow("surface", window));
    auto* compositor =
        static_cast<wl_compositor*>(native->nativeResourceForIntegration("compositor"));
    if (!surface || !compositor) return;
    // A region with nothing added is empty; a surface without one takes input everywhere.
    wl_region* none = wl_compositor_create_region(compositor);
    // The compositor copies the region, so it can be destroyed straight after this request.
    wl_surface_set_input_region(surface, none);
    wl_region_destroy(none);
}

} // namespace kes
