#include "app/Platform.h"

#include <QtGlobal>
#include <sys/stat.h>

namespace kes {

QByteArray platformRequest(const QByteArray& qtQpaPlatform, const QByteArray& sessionType,
                           const QByteArray& waylandDisplay) {
    if (!qtQpaPlatform.isEmpty()) return {};
    if (sessionType != "wayland" && waylandDisplay.isEmpty()) return {};
    return QByteArrayLiteral("xcb;wayland");
}

QByteArray sessionBusAddress(const QByteArray& busAddress, const QByteArray& runtimeFolder,
                             bool (*exists)(const QByteArray& path)) {
    if (!busAddress.isEmpty()) return {};
    if (!runtimeFolder.isEmpty() && exists(runtimeFolder + "/bus")) return {};
    // An address libdbus cannot use: the connection fails at once, quietly.
    return QByteArrayLiteral("disabled:");
}

void choosePlatform() {
    const QByteArray platform = platformRequest(
        qgetenv("QT_QPA_PLATFORM"), qgetenv("XDG_SESSION_TYPE"), qgetenv("WAYLAND_DISPLAY"));
    if (!platform.isEmpty()) qputenv("QT_QPA_PLATFORM", platform);
    const QByteArray bus =
        sessionBusAddress(qgetenv("DBUS_SESSION_BUS_ADDRESS"), qgetenv("XDG_RUNTIME_DIR"),
                          [](const QByteArray& path) {
                              struct stat st {};
                              return ::stat(path.constData(), &st) == 0;
                          });
    if (!bus.isEmpty()) qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
}

} // namespace kes
