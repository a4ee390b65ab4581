#include "app/Platform.h"

#include <QtGlobal>

namespace kes {

QByteArray platformRequest(const QByteArray& qtQpaPlatform, const QByteArray& sessionType,
                           const QByteArray& waylandDisplay) {
    if (!qtQpaPlatform.isEmpty()) return {};
    if (sessionType != "wayland" && waylandDisplay.isEmpty()) return {};
    return QByteArrayLiteral("xcb;wayland");
}

void choosePlatform() {
    const QByteArray platform = platformRequest(
        qgetenv("QT_QPA_PLATFORM"), qgetenv("XDG_SESSION_TYPE"), qgetenv("WAYLAND_DISPLAY"));
    if (!platform.isEmpty()) qputenv("QT_QPA_PLATFORM", platform);
}

} // namespace kes
